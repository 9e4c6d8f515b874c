#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace daisysp
{
/** The delay-line pitch shifter of one channel of a subgroup: two taps of
    one delay line, half a cycle apart, sweep their delay at a rate set by
    the shift and are crossfaded so that one is silent while the other jumps
    back. No fixed latency.

    Each tap plays alone at full gain for most of its sweep and the two
    crossfade (equal power, sine and cosine) over crossfadeSeconds around
    the midpoints between their jumps. While both sound, a tone hears itself
    half a sweep length later: a crossfade over the whole sweep made tones
    swell and cancel by up to 30 dB, a short one limits that to the moments
    of the crossfade.

    Threads: Init() while no block runs (audio preparation); retuning
    (SetTransposition) on the message thread, writing single relaxed atomics
    that Process() reads at its next sample; Process() on one audio or pool
    thread at a time.
*/
class PitchShifter
{
public:
    static constexpr int maxDelay = 16384;

    /** How long the taps crossfade, at most half a sweep: short enough that
        a tone which cancels across the taps dips only briefly, long enough
        that the fade adds no clicks of its own. */
    static constexpr float crossfadeSeconds = 0.01f;

    /** The delay line of one tap. */
    struct DelayLine
    {
        float fraction = 0.0f;
        std::int64_t writePosition = 0;
        std::int64_t integralDelay = 1;
        std::array<float, maxDelay> samples {};

        void clear() noexcept;
        void write (float sample) noexcept;
        float read() const noexcept;
        void setDelay (float delay) noexcept;
    };

    /** A phase accumulator in radians. */
    struct Phasor
    {
        std::atomic<float> frequency { 0.0f };
        float sampleRate = 48000.0f;
        std::atomic<float> increment { 0.0f };
        float phase = 0.0f;

        void setFrequency (float hertz) noexcept;
        /** The phase / (2 pi) before the step, then one step. */
        float process() noexcept;
    };

    PitchShifter() = default;

    /** For the rate: lines cleared, the phasors half a cycle apart, a sweep
        length of min (rate x 0.05, 16384) samples, and a retune with the
        stored semitones. */
    void Init (float sampleRate) noexcept;

    /** Retunes when semitones differ from the last retune or a retune is
        pending: sweep frequency |2^(semitones/12) - 1| x rate / sweep length,
        and the crossfade's share of a sweep. */
    void SetTransposition (float semitones) noexcept;

    /** One sample. */
    float Process (float& input) noexcept;

    /** Forgets what it has heard, keeping its tuning: both lines emptied and
        the taps half a cycle apart again, as after Init(). On the thread
        that runs Process(). */
    void Clear() noexcept;

    //==============================================================================
    std::array<DelayLine, 2> taps;
    std::atomic<float> modulationFrequency { 0.0f };
    /** The crossfade's share of one sweep: crossfadeSeconds x the sweep
        frequency, at most 0.5 (a crossfade over the whole sweep). */
    std::atomic<float> crossfadeFraction { 0.5f };
    std::uint32_t delayLength = maxDelay;
    bool recalcPending = true;
    float sampleRate = 48000.0f;
    std::atomic<bool> shiftUp { false };
    std::array<Phasor, 2> phasors;
    std::array<float, 2> gains { 0.0f, 0.0f };
    std::array<float, 2> tapDelays { 0.0f, 0.0f };
    std::atomic<float> semitones { 0.0f };

private:
    void retune (float newSemitones) noexcept;
};
} // namespace daisysp
