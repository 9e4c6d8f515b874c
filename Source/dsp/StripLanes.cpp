// The strips' SIMD lanes. Highway compiles the kernel below once for each
// instruction set it knows (this file includes itself through
// foreach_target.h) and calls the best one the processor runs.
#include "dsp/StripLanes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <type_traits>
#include <utility>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/StripLanes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace StripLanesKernel
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<float>;
using V = hn::Vec<D>;
using M = hn::Mask<D>;
using ChainRun = TVStripChain::Run;

constexpr size_t maxLanes = hn::MaxLanes (D());
constexpr int maxBands = VrnEqualizerCore::maxBands;

// Frames turned from the strips' blocks into lanes at a time: small enough to
// stay in the first-level cache, long enough for the wavefront.
constexpr int chunkFrames = 64;

/** Runs the chain's stages over a chunk as a wavefront (see Wavefront.h,
    whose templates are built for the baseline instruction set and so cannot
    take the kernel's stages inline): step i moves stage k on to frame i - k,
    so the stages of one step do not wait for each other, and every stage
    still sees its frames in order. */
template <typename Step, int... k>
HWY_INLINE void RunStagesSkewed (int numFrames, Step& step, std::integer_sequence<int, k...>)
{
    constexpr int numStages = (int) sizeof...(k);
    for (int i = 0; i < numFrames + numStages - 1; ++i)
        ((i >= k && i - k < numFrames ? step (std::integral_constant<int, k> {}, i - k) : void()), ...);
}

/** One value of every strip's run in a vector; lanes without a strip get
    the given value. */
template <typename Get>
HWY_INLINE V gather (D d, const ChainRun* runs, size_t n, float unused, Get get)
{
    HWY_ALIGN float values[maxLanes];
    for (size_t s = 0; s < hn::Lanes (d); ++s)
        values[s] = s < n ? get (runs[s]) : unused;
    return hn::Load (d, values);
}

template <typename Get>
HWY_INLINE M gatherMask (D d, const ChainRun* runs, size_t n, Get get)
{
    return hn::Ne (gather (d, runs, n, 0.0f, [&] (const ChainRun& r) { return get (r) ? 1.0f : 0.0f; }), hn::Zero (d));
}

template <typename Put>
HWY_INLINE void scatter (D d, V v, ChainRun* runs, size_t n, Put put)
{
    HWY_ALIGN float values[maxLanes];
    hn::Store (v, d, values);
    for (size_t s = 0; s < n; ++s)
        put (runs[s], values[s]);
}

/** EnvelopeFollower::Run in lanes, with the same operations. */
struct Follower
{
    V envelope, input, attack, release;

    HWY_INLINE V follow (V x)
    {
        const auto c = hn::IfThenElse (hn::Gt (x, envelope), attack, release);
        envelope = hn::Add (hn::Mul (hn::Sub (envelope, x), c), x);
        input = x;
        return envelope;
    }
};

template <typename Pick>
HWY_INLINE Follower gatherFollower (D d, const ChainRun* runs, size_t n, Pick pick)
{
    return { gather (d, runs, n, 0.0f, [&] (const ChainRun& r) { return pick (r).envelope; }),
             gather (d, runs, n, 0.0f, [&] (const ChainRun& r) { return pick (r).input; }),
             gather (d, runs, n, 0.0f, [&] (const ChainRun& r) { return pick (r).attack; }),
             gather (d, runs, n, 0.0f, [&] (const ChainRun& r) { return pick (r).release; }) };
}

/** Hands a follower back: lanes outside keep get the state they started with. */
template <typename Pick>
HWY_INLINE void scatterFollower (D d, const Follower& now, const Follower& before, M keep, ChainRun* runs, size_t n,
                                 Pick pick)
{
    scatter (d, hn::IfThenElse (keep, now.envelope, before.envelope), runs, n,
             [&] (ChainRun& r, float v) { pick (r).envelope = v; });
    scatter (d, hn::IfThenElse (keep, now.input, before.input), runs, n, [&] (ChainRun& r, float v) { pick (r).input = v; });
}

/** One channel of an equaliser band in lanes: EqBandFilter::run(). */
struct BandFilter
{
    V g, G, s1, s2, hp;
    M flat; // at 0 dB, switched off or missing: the input passes untouched

    HWY_INLINE V run (V x)
    {
        const auto a = hn::Add (hn::Mul (g, s2), s1);
        const auto v = hn::Add (hn::Mul (hn::Sub (hn::Sub (x, a), s2), g), s2);
        s1 = hn::Add (hn::Mul (g, v), a);
        hp = hn::Sub (hn::Sub (x, s1), v);
        s2 = hn::Add (hn::Mul (hp, g), v);
        return hn::IfThenElse (flat, x, hn::Add (x, hn::Mul (G, s2)));
    }
};

/** The compressor's gain, x ^ p for x above 1 and p from -1 to 0, as
    2 ^ (p log2 x). The logarithm takes x apart into its exponent and a
    mantissa m between sqrt (1/2) and sqrt (2), whose logarithm comes from
    the series ln m = 2 (s + s^3/3 + s^5/5 + s^7/7), s = (m - 1) / (m + 1)
    (|s| < 0.172, so the terms left out stay below 3e-8); the power splits
    into 2 ^ j, j the nearest whole number, and 2 ^ r, |r| <= 1/2, from its
    Taylor series to the seventh power (error below 6e-9). Together about
    1e-7 relative for the x and p the compressor sees, a fraction of what
    float arithmetic keeps of p log2 x anyway, at about half the work of
    the general logarithm and exponential (no special values to handle:
    x is a level over a threshold). Other x give finite values that the
    caller does not use. */
HWY_INLINE V CompressorPower (D d, V x, V p)
{
    const hn::RebindToSigned<D> di;
    const auto one = hn::Set (d, 1.0f);

    // x = 2^k m.
    const auto sqrtHalfBits = hn::Set (di, 0x3f3504f3);
    const auto shifted = hn::Sub (hn::BitCast (di, x), sqrtHalfBits);
    const auto k = hn::ConvertTo (d, hn::ShiftRight<23> (shifted));
    const auto m = hn::BitCast (d, hn::Add (hn::And (shifted, hn::Set (di, 0x007fffff)), sqrtHalfBits));

    const auto s = hn::Div (hn::Sub (m, one), hn::Add (m, one));
    const auto z = hn::Mul (s, s);
    auto series = hn::MulAdd (z, hn::Set (d, 1.0f / 7.0f), hn::Set (d, 1.0f / 5.0f));
    series = hn::MulAdd (series, z, hn::Set (d, 1.0f / 3.0f));
    series = hn::MulAdd (series, z, one);
    const auto twoOverLn2 = hn::Set (d, 2.8853900817779268f); // 2 / ln 2
    const auto log2x = hn::MulAdd (hn::Mul (s, series), twoOverLn2, k);

    // 2^y = 2^j 2^r; y stays above the smallest normal power.
    const auto y = hn::Max (hn::Mul (p, log2x), hn::Set (d, -126.0f));
    const auto j = hn::Round (y);
    const auto t = hn::Mul (hn::Sub (y, j), hn::Set (d, 0.6931471805599453f)); // r ln 2
    auto taylor = hn::MulAdd (t, hn::Set (d, 1.0f / 5040.0f), hn::Set (d, 1.0f / 720.0f));
    taylor = hn::MulAdd (taylor, t, hn::Set (d, 1.0f / 120.0f));
    taylor = hn::MulAdd (taylor, t, hn::Set (d, 1.0f / 24.0f));
    taylor = hn::MulAdd (taylor, t, hn::Set (d, 1.0f / 6.0f));
    taylor = hn::MulAdd (taylor, t, hn::Set (d, 0.5f));
    taylor = hn::MulAdd (taylor, t, one);
    taylor = hn::MulAdd (taylor, t, one);

    const auto scale = hn::ShiftLeft<23> (hn::ConvertTo (di, j));
    return hn::BitCast (d, hn::Add (hn::BitCast (di, taylor), scale));
}

//==============================================================================
/** Up to Lanes() strips through their chains, numSamples frames. */
void ProcessPack (const StripLanes::Strip* strips, size_t n, int numSamples)
{
    const D d;
    const auto W = hn::Lanes (d);
    n = std::min (n, W);

    ChainRun runs[maxLanes];
    for (size_t s = 0; s < n; ++s)
        runs[s] = strips[s].chain->beginBlock();

    const auto one = hn::Set (d, 1.0f);
    const auto half = hn::Set (d, 0.5f);
    const auto detectorOffset = hn::Set (d, 1e-8f);

    // Dynamics.
    bool anyDynamics = false;
    for (size_t s = 0; s < n; ++s)
        anyDynamics = anyDynamics || runs[s].dynamics.active;

    const auto active = gatherMask (d, runs, n, [] (const ChainRun& r) { return r.dynamics.active; });
    const auto gateOn = gatherMask (d, runs, n, [] (const ChainRun& r) { return r.dynamics.gateOn; });
    const auto applyComp = hn::And (active, gatherMask (d, runs, n, [] (const ChainRun& r) { return r.dynamics.compOn; }));
    const auto gateThreshold = gather (d, runs, n, 0.0f, [] (const ChainRun& r) { return r.dynamics.gateThreshold; });
    const auto compThreshold = gather (d, runs, n, 1.0f, [] (const ChainRun& r) { return r.dynamics.compThreshold; });
    const auto compExponent = gather (d, runs, n, 0.0f, [] (const ChainRun& r) { return r.dynamics.compExponent; });
    const auto makeup = gather (d, runs, n, 1.0f, [] (const ChainRun& r) { return r.dynamics.makeup; });
    const auto limiterThreshold = gather (d, runs, n, 1.0f, [] (const ChainRun& r) { return r.dynamics.limiterThreshold; });

    const auto gateLevelBefore = gatherFollower (d, runs, n, [] (const ChainRun& r) -> const auto& { return r.dynamics.gateLevel; });
    const auto gateSmootherBefore = gatherFollower (d, runs, n, [] (const ChainRun& r) -> const auto& { return r.dynamics.gateSmoother; });
    const auto compLevelBefore = gatherFollower (d, runs, n, [] (const ChainRun& r) -> const auto& { return r.dynamics.compLevel; });
    const auto limiterLevelBefore = gatherFollower (d, runs, n, [] (const ChainRun& r) -> const auto& { return r.dynamics.limiterLevel; });
    auto gateLevel = gateLevelBefore, gateSmoother = gateSmootherBefore, compLevel = compLevelBefore,
         limiterLevel = limiterLevelBefore;
    auto output = gatherFollower (d, runs, n, [] (const ChainRun& r) -> const auto& { return r.dynamics.output; });
    auto gateGain = one, compGain = one, limiterGain = one;

    // Equaliser: a band runs when some strip has it switched on.
    BandFilter bands[maxBands][2];
    bool bandUsed[maxBands] {};
    for (int k = 0; k < maxBands; ++k)
    {
        const auto live = [k] (const ChainRun& r) { return r.equalizer.on && k < r.equalizer.numBands; };
        for (size_t s = 0; s < n; ++s)
            bandUsed[k] = bandUsed[k] || live (runs[s]);

        const auto liveMask = gatherMask (d, runs, n, live);
        for (size_t c = 0; c < 2; ++c)
        {
            const auto filter = [k, c] (const ChainRun& r) -> const auto& { return r.equalizer.bands[(size_t) k][c]; };
            auto& b = bands[k][c];
            b.g = gather (d, runs, n, 0.0f, [&] (const ChainRun& r) { return filter (r).g; });
            b.G = gather (d, runs, n, 0.0f, [&] (const ChainRun& r) { return filter (r).G; });
            b.s1 = gather (d, runs, n, 0.0f, [&] (const ChainRun& r) { return filter (r).s1; });
            b.s2 = gather (d, runs, n, 0.0f, [&] (const ChainRun& r) { return filter (r).s2; });
            b.hp = gather (d, runs, n, 0.0f, [&] (const ChainRun& r) { return filter (r).hp; });
            b.flat = hn::Or (hn::Eq (b.G, hn::Zero (d)), hn::Not (liveMask));
        }
    }

    // Output stage. The fader's target times its coefficient is the same
    // product for every frame.
    const auto faderStep = gather (d, runs, n, 0.0f,
                                   [] (const ChainRun& r) { return r.faderTarget * FaderGain::newCoefficient; });
    const auto faderHold = hn::Set (d, FaderGain::holdCoefficient);
    auto faderGain = gather (d, runs, n, 0.0f, [] (const ChainRun& r) { return r.faderGain; });
    const auto panLeft = gather (d, runs, n, 0.0f, [] (const ChainRun& r) { return r.panLeft; });
    const auto panRight = gather (d, runs, n, 0.0f, [] (const ChainRun& r) { return r.panRight; });
    const auto sendA = gather (d, runs, n, 0.0f, [] (const ChainRun& r) { return r.sendA; });
    const auto sendB = gather (d, runs, n, 0.0f, [] (const ChainRun& r) { return r.sendB; });
    auto meter = gather (d, runs, n, 0.0f, [] (const ChainRun& r) { return r.meterLevel; });
    const auto meterRelease = gather (d, runs, n, 0.0f, [] (const ChainRun& r) { return r.meterRelease; });
    auto lastSendA = hn::Zero (d), lastSendB = hn::Zero (d);

    // The chunk in lanes: frame t of strip s at [t * W + s].
    HWY_ALIGN float left[chunkFrames * maxLanes];
    HWY_ALIGN float right[chunkFrames * maxLanes];
    HWY_ALIGN float outA[chunkFrames * maxLanes];
    HWY_ALIGN float outB[chunkFrames * maxLanes];

    const auto monoLevel = [&] (V l, V r) { return hn::Add (hn::Abs (hn::Mul (hn::Add (l, r), half)), detectorOffset); };

    // Stages in chain order, each on its own frame of the wavefront.
    constexpr int firstBandStage = 4, outputStage = firstBandStage + maxBands;
    const auto step = [&] (auto stage, int t)
    {
        constexpr int k = decltype (stage)::value;
        auto* l = left + (size_t) t * W;
        auto* r = right + (size_t) t * W;

        if constexpr (k == 0) // gate
        {
            if (! anyDynamics)
                return;
            const auto x = hn::Load (d, l), y = hn::Load (d, r);
            const auto level = hn::IfThenElse (gateOn, gateLevel.follow (monoLevel (x, y)), one);
            const auto target = hn::IfThenElse (hn::Lt (gateThreshold, level), one, detectorOffset);
            gateGain = hn::IfThenElse (active, gateSmoother.follow (target), one);
            hn::Store (hn::Mul (x, gateGain), d, l);
            hn::Store (hn::Mul (y, gateGain), d, r);
        }
        else if constexpr (k == 1) // compressor
        {
            if (! anyDynamics)
                return;
            const auto x = hn::Load (d, l), y = hn::Load (d, r);
            const auto envelope = compLevel.follow (monoLevel (x, y));
            const auto power = CompressorPower (d, hn::Div (envelope, compThreshold), compExponent);
            compGain = hn::IfThenElse (hn::AndNot (hn::Ge (compThreshold, envelope), active), power, one);
            const auto factor = hn::IfThenElse (applyComp, hn::Mul (compGain, makeup), one);
            hn::Store (hn::Mul (x, factor), d, l);
            hn::Store (hn::Mul (y, factor), d, r);
        }
        else if constexpr (k == 2) // limiter
        {
            if (! anyDynamics)
                return;
            const auto x = hn::Load (d, l), y = hn::Load (d, r);
            const auto envelope = limiterLevel.follow (monoLevel (x, y));
            limiterGain = hn::IfThenElse (hn::AndNot (hn::Ge (limiterThreshold, envelope), active),
                                          hn::Div (limiterThreshold, envelope), one);
            hn::Store (hn::Mul (x, limiterGain), d, l);
            hn::Store (hn::Mul (y, limiterGain), d, r);
        }
        else if constexpr (k == 3) // the level after the dynamics
        {
            output.follow (monoLevel (hn::Load (d, l), hn::Load (d, r)));
        }
        else if constexpr (k < outputStage) // a band, left then right
        {
            constexpr int band = k - firstBandStage;
            if (! bandUsed[band])
                return;
            hn::Store (bands[band][0].run (hn::Load (d, l)), d, l);
            hn::Store (bands[band][1].run (hn::Load (d, r)), d, r);
        }
        else // fader, mono tap, pan, sends, meter
        {
            faderGain = hn::Add (faderStep, hn::Mul (faderGain, faderHold));
            const auto x = hn::Mul (hn::Load (d, l), faderGain);
            const auto y = hn::Mul (hn::Load (d, r), faderGain);
            const auto mono = hn::Mul (hn::Add (x, y), half);
            hn::Store (hn::Mul (x, panLeft), d, l);
            hn::Store (hn::Mul (y, panRight), d, r);
            lastSendA = hn::Mul (mono, sendA);
            lastSendB = hn::Mul (mono, sendB);
            hn::Store (lastSendA, d, outA + (size_t) t * W);
            hn::Store (lastSendB, d, outB + (size_t) t * W);
            const auto a = hn::Abs (mono);
            meter = hn::IfThenElse (hn::Gt (a, meter), a, hn::Add (a, hn::Mul (hn::Sub (meter, a), meterRelease)));
        }
    };

    for (int start = 0; start < numSamples; start += chunkFrames)
    {
        const auto len = std::min (chunkFrames, numSamples - start);

        // Into lanes, with the polarity (a product by +1 or -1 is exact).
        for (size_t s = 0; s < W; ++s)
        {
            if (s < n)
            {
                const auto polarity = runs[s].polarity;
                const auto* sourceLeft = strips[s].left + start;
                const auto* sourceRight = strips[s].right + start;
                for (int t = 0; t < len; ++t)
                {
                    left[(size_t) t * W + s] = sourceLeft[t] * polarity;
                    right[(size_t) t * W + s] = sourceRight[t] * polarity;
                }
            }
            else
            {
                for (int t = 0; t < len; ++t)
                    left[(size_t) t * W + s] = right[(size_t) t * W + s] = 0.0f;
            }
        }

        RunStagesSkewed (len, step, std::make_integer_sequence<int, outputStage + 1> {});

        for (size_t s = 0; s < n; ++s)
        {
            auto* destLeft = strips[s].left + start;
            auto* destRight = strips[s].right + start;
            auto* destA = strips[s].sendA + start;
            auto* destB = strips[s].sendB + start;
            for (int t = 0; t < len; ++t)
            {
                destLeft[t] = left[(size_t) t * W + s];
                destRight[t] = right[(size_t) t * W + s];
                destA[t] = outA[(size_t) t * W + s];
                destB[t] = outB[(size_t) t * W + s];
            }
        }
    }

    // Back into the runs: lanes whose section or gate is off keep the
    // followers they had, as the chain leaves them.
    using Dyn = VRD1_DSP::Run;
    scatterFollower (d, gateLevel, gateLevelBefore, hn::And (active, gateOn), runs, n,
                     [] (ChainRun& r) -> auto& { return r.dynamics.gateLevel; });
    scatterFollower (d, gateSmoother, gateSmootherBefore, active, runs, n,
                     [] (ChainRun& r) -> auto& { return r.dynamics.gateSmoother; });
    scatterFollower (d, compLevel, compLevelBefore, active, runs, n,
                     [] (ChainRun& r) -> auto& { return r.dynamics.compLevel; });
    scatterFollower (d, limiterLevel, limiterLevelBefore, active, runs, n,
                     [] (ChainRun& r) -> auto& { return r.dynamics.limiterLevel; });
    scatterFollower (d, output, output, hn::FirstN (d, W), runs, n, [] (ChainRun& r) -> auto& { return r.dynamics.output; });
    scatter (d, gateGain, runs, n, [] (ChainRun& r, float v) { r.dynamics.gateGain = v; });
    scatter (d, compGain, runs, n, [] (ChainRun& r, float v) { r.dynamics.compGain = v; });
    scatter (d, limiterGain, runs, n, [] (ChainRun& r, float v) { r.dynamics.limiterGain = v; });
    static_assert (std::is_same_v<decltype (runs[0].dynamics), Dyn>);

    for (int k = 0; k < maxBands; ++k)
    {
        for (size_t c = 0; c < 2; ++c)
        {
            const auto& b = bands[k][c];
            const auto filter = [k, c] (ChainRun& r) -> auto& { return r.equalizer.bands[(size_t) k][c]; };
            scatter (d, b.s1, runs, n, [&] (ChainRun& r, float v) { filter (r).s1 = v; });
            scatter (d, b.s2, runs, n, [&] (ChainRun& r, float v) { filter (r).s2 = v; });
            scatter (d, b.hp, runs, n, [&] (ChainRun& r, float v) { filter (r).hp = v; });
        }
    }

    scatter (d, faderGain, runs, n, [] (ChainRun& r, float v) { r.faderGain = v; });
    scatter (d, meter, runs, n, [] (ChainRun& r, float v) { r.meterLevel = v; });
    scatter (d, lastSendA, runs, n, [] (ChainRun& r, float v) { r.sendAOut = v; });
    scatter (d, lastSendB, runs, n, [] (ChainRun& r, float v) { r.sendBOut = v; });

    for (size_t s = 0; s < n; ++s)
        strips[s].chain->endBlock (runs[s]);
}

int LanesPerPack()
{
    return (int) hn::Lanes (D());
}

const char* InstructionSet()
{
    return hwy::TargetName (HWY_TARGET);
}
} // namespace HWY_NAMESPACE
} // namespace StripLanesKernel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace StripLanesKernel
{
HWY_EXPORT (ProcessPack);
HWY_EXPORT (LanesPerPack);
HWY_EXPORT (InstructionSet);

int lanesPerPack() noexcept { return HWY_DYNAMIC_DISPATCH (LanesPerPack)(); }
const char* instructionSet() noexcept { return HWY_DYNAMIC_DISPATCH (InstructionSet)(); }

void processPack (const StripLanes::Strip* strips, size_t n, int numSamples) noexcept
{
    HWY_DYNAMIC_DISPATCH (ProcessPack) (strips, n, numSamples);
}
} // namespace StripLanesKernel

namespace StripLanes
{
int lanesPerPack() noexcept
{
    return StripLanesKernel::lanesPerPack();
}

const char* instructionSet() noexcept
{
    return StripLanesKernel::instructionSet();
}

void process (const Strip* strips, int numStrips, int numSamples) noexcept
{
    if (numStrips <= 0 || numSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    const auto pack = lanesPerPack();
    for (int first = 0; first < numStrips; first += pack)
        StripLanesKernel::processPack (strips + first, (size_t) std::min (pack, numStrips - first), numSamples);
}

std::vector<std::int64_t> instructionSetsHere()
{
    return hwy::SupportedAndGeneratedTargets();
}

const char* instructionSetName (std::int64_t instructionSet) noexcept
{
    return hwy::TargetName (instructionSet);
}

void useInstructionSetForTest (std::int64_t instructionSet)
{
    hwy::SetSupportedTargetsForTest (instructionSet);
}
} // namespace StripLanes
#endif
