#pragma once

#include "dsp/TVStripChain.h"

#include <cstdint>
#include <vector>

/** Channel strips side by side in SIMD lanes: one vector instruction takes a
    step of the chain for a whole pack of strips, one strip in each lane (4
    with SSE, 8 with AVX2, 16 with AVX-512). The instruction set is chosen
    once, at the first call, for the processor the program runs on; one
    binary carries them all.

    Each lane does, frame by frame, what TVStripChain::processBlock() does for
    its strip, with the same operations in the same order (no fused
    multiply-adds), so its samples are the same to the bit, with one
    exception: the compressor's gain, (envelope / threshold) ^ (1/ratio - 1),
    comes from a short logarithm and exponential of its own in the lanes
    (fused multiply-adds where the processor has them) instead of the C
    library's power function, which makes it differ in its last bits, and
    the samples after it by about as much. Within one machine the lanes give the same
    samples whichever pack a strip lands in and whatever thread renders it.

    Settings are taken once per block, as processBlock() takes them. Audio
    thread or strip-pool thread; allocates nothing and takes no lock.
*/
namespace StripLanes
{
/** One strip of a pack: its chain and its block (left and right hold the
    source frames and receive the output; the sends go to their own
    channels). */
struct Strip
{
    TVStripChain* chain = nullptr;
    float* left = nullptr;
    float* right = nullptr;
    float* sendA = nullptr;
    float* sendB = nullptr;
};

/** How many strips one pack holds on this processor. */
int lanesPerPack() noexcept;

/** The instruction set the lanes run with here ("AVX3", "AVX2", "SSE4"...). */
const char* instructionSet() noexcept;

/** Runs numSamples of each strip through its chain, lanesPerPack() strips
    at a time. Flushes denormals while it runs. */
void process (const Strip* strips, int numStrips, int numSamples) noexcept;

//==============================================================================
/** The instruction sets built into this binary that this processor runs, best
    first (for tests, which run the lanes with each). */
std::vector<std::int64_t> instructionSetsHere();

/** The name of one of them. */
const char* instructionSetName (std::int64_t instructionSet) noexcept;

/** Makes the lanes run with the given instruction set from the next call on;
    0 goes back to the best one. Tests only; not while strips render. */
void useInstructionSetForTest (std::int64_t instructionSet);
} // namespace StripLanes
