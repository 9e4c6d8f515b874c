/*
 * Sources sum into an input block, which is turned by fader, meter and one of two kinds of pitch
 * shifter into an output block that is added to the device one engine block later. addOutputTo()
 * has to run before processChunk() in a block, because processChunk() overwrites the output that
 * is still waiting. Requests from other threads arrive as atomic flags, consumed at the start of
 * the step they concern. The sample count kept by processChunk() tells addOutputTo() how much of
 * the output is valid.
 */
#include "TVSubGroupBus.h"

#include <cmath>

TVSubGroupBus::TVSubGroupBus()
{
    // These must exist before prepare(), which only initialises them; the phase-vocoder shifters
    // are created there.
    for (auto& shifter : delayShifters)
        shifter = std::make_unique<daisysp::PitchShifter>();

    prepare (defaultSampleRate, defaultBlockSize, false);
}

void TVSubGroupBus::prepare (float rate, int samplesPerBlock, bool phaseVocoderPitch)
{
    sampleRate = rate;
    blockSize = juce::jmax (0, samplesPerBlock);

    inputBuffer.setSize (2, blockSize);
    outputBuffer.setSize (2, blockSize);
    inputBuffer.clear();
    outputBuffer.clear();
    writeIndex = 0;
    producedSamples = 0;

    meter = LevelFollower (rate);
    currentLevel.store (0.0f, std::memory_order_relaxed);

    for (auto& shifter : delayShifters)
        shifter->Init (rate);
    constexpr int hop = DSF_PitchShifter::defaultFrameSize / DSF_PitchShifter::defaultOversampling;
    // The number of whole blocks in a hop, at least 1; a block size of 0 skips the division. With
    // blocks a quarter of the hop there are 4 grids, so vocoderGrid 5 gives 5 % 4 = 1, an offset
    // of one block.
    const auto grids = blockSize > 0 ? juce::jmax (1, hop / blockSize) : 1;
    const auto frameOffset = (vocoderGrid % grids) * blockSize;
    for (auto& shifter : fftShifters)
        shifter = std::make_unique<DSF_PitchShifter> (rate, blockSize, frameOffset);

    setPhaseVocoderPitch (phaseVocoderPitch);
}

void TVSubGroupBus::setPitchSemitones (float semitones) noexcept
{
    pitchSemitones.store (semitones, std::memory_order_relaxed);
    for (auto& shifter : delayShifters)
        shifter->SetTransposition (semitones);
}

void TVSubGroupBus::addBlock (const float* left, const float* right, int numSamples) noexcept
{
    // Samples beyond blockSize are dropped, as the buffers hold no more.
    const auto n = juce::jmin (numSamples, blockSize);
    if (n <= 0)
        return;

    juce::FloatVectorOperations::add (inputBuffer.getWritePointer (0), left, n);
    juce::FloatVectorOperations::add (inputBuffer.getWritePointer (1), right, n);
}

void TVSubGroupBus::addOutputTo (juce::AudioBuffer<float>& device, int startSample, int numSamples,
                                 int numDeviceOutputs, bool missingOutsTo12) noexcept
{
    // The plain load spares blocks without a request the costlier exchange, which takes the
    // request exactly once.
    if (outputClearRequested.load (std::memory_order_relaxed)
        && outputClearRequested.exchange (false, std::memory_order_acquire))
    {
        outputBuffer.clear();
        producedSamples = 0;
    }

    const auto n = juce::jmin (numSamples, producedSamples);
    // A block that processChunk() found silent is still marked cleared, so the device is not
    // touched.
    if (n <= 0 || outputBuffer.hasBeenCleared())
        return;

    const auto deviceChannels = device.getNumChannels();
    const int wanted[] { channel1.load (std::memory_order_relaxed), channel2.load (std::memory_order_relaxed) };

    for (int side = 0; side < 2; ++side)
    {
        const auto channel = wanted[side];
        // The unsigned cast turns a negative channel into a huge number, so one comparison rejects
        // it along with those too high.
        const bool exists = (unsigned) channel < (unsigned) numDeviceOutputs && channel < deviceChannels;
        const auto target = exists ? channel : (missingOutsTo12 ? side : -1);

        // A device buffer still marked clear takes a copy (gain 1).
        if (target >= 0 && target < deviceChannels)
            device.addFrom (target, startSample, outputBuffer, side, 0, n);
    }
}

void TVSubGroupBus::processChunk() noexcept
{
    // Limits the engine's count to what the buffers hold; a negative count becomes 0.
    const auto n = juce::jlimit (0, blockSize, writeIndex);
    writeIndex = 0;

    if (fadeInRequested.load (std::memory_order_relaxed) && fadeInRequested.exchange (false, std::memory_order_acquire))
        fader.reset();

    if (shifterResetRequested.load (std::memory_order_relaxed)
        && shifterResetRequested.exchange (false, std::memory_order_acquire))
    {
        meter.level = 0.0f;
        currentLevel.store (0.0f, std::memory_order_relaxed);
        shiftersHoldOldSound = true;
    }

    // Silence in, and the meter fallen to silence: the output is silence, and
    // the bus rests (the fader's smoothing goes on as over the samples).
    if (meter.level <= silenceFloor && inputBuffer.getMagnitude (0, n) <= silenceFloor
        && inputBuffer.getMagnitude (1, n) <= silenceFloor)
    {
        fader.skip (n);
        meter.level = 0.0f;
        currentLevel.store (0.0f, std::memory_order_relaxed);
        // clear() also sets the mark that lets addOutputTo() skip this block.
        outputBuffer.clear();
        producedSamples = n;
        inputBuffer.clear();
        return;
    }

    // A silent bus is not shifted: its shifters pick up where they stopped,
    // unless a reset came in between.
    const auto semitones = pitchSemitones.load (std::memory_order_relaxed);
    const bool shifting = semitones != 0.0f && ! pitchShiftDefeat.load (std::memory_order_relaxed);
    const bool phaseVocoder = fftPitchMode.load (std::memory_order_relaxed);

    if (shifting && shiftersHoldOldSound)
    {
        for (auto& shifter : delayShifters)
            shifter->Clear();
        for (auto& shifter : fftShifters)
            shifter->reset();
        shiftersHoldOldSound = false;
    }

    // This block is metered only in the loop below, so the level tested here is the one the
    // previous block ended with.
    if (phaseVocoder && shifting && currentLevel.load (std::memory_order_relaxed) > 0.001f)
    {
        // Twelve semitones double the frequency: +12 gives 2, -12 gives 0.5.
        const auto ratio = std::pow (2.0f, semitones / 12.0f);
        for (int channel = 0; channel < 2; ++channel)
        {
            auto* samples = inputBuffer.getWritePointer (channel);
            // Shifts in place, so the loop below reads the transposed samples from the same input
            // buffer.
            fftShifters[(size_t) channel]->kroPitchShift (ratio, samples, samples, n);
        }
    }

    const bool delayLineShift = ! phaseVocoder && shifting;
    const auto* inLeft = inputBuffer.getReadPointer (0);
    const auto* inRight = inputBuffer.getReadPointer (1);
    auto* outLeft = outputBuffer.getWritePointer (0);
    auto* outRight = outputBuffer.getWritePointer (1);

    for (int i = 0; i < n; ++i)
    {
        const auto gain = fader.nextGain();
        auto left = inLeft[i] * gain;
        auto right = inRight[i] * gain;
        // The meter follows the mean of both sides after the fader: 0.4 and 0.2 measure as 0.3.
        // Its result also decides, sample by sample, whether the delay-line shifters run.
        const auto level = meter.process (std::abs ((left + right) * 0.5f));

        if (delayLineShift && level > 0.001f)
        {
            left = delayShifters[0]->Process (left);
            right = delayShifters[1]->Process (right);
        }

        outLeft[i] = left;
        outRight[i] = right;
    }

    if (meter.level < silenceFloor)
        meter.level = 0.0f; // below any scale, and never a denormal
    currentLevel.store (meter.level, std::memory_order_relaxed);
    producedSamples = n;

    // addBlock() only adds, so anything left here would sound again in the next block.
    inputBuffer.clear();
}
