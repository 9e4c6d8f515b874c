#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>

/** One channel of an equaliser band: a two-integrator band filter whose output
    is added to the signal with the band's gain factor G (0 at 0 dB, so a flat
    band is transparent).

    `g` and `gainFactor` are set by the message thread; the state belongs to the
    audio thread.
*/
struct EqBandFilter
{
    float maxFrequency = 20000.0f;
    std::atomic<float> g { 0.0f };
    std::atomic<float> gainFactor { 0.0f };
    float s1 = 0.0f, s2 = 0.0f, hp = 0.0f;

    /** The two-integrator recurrence: advances the state by one sample and
        returns the band-pass output s2. For a float, or for both channels side
        by side in one vector. */
    template <typename T>
    static T advance (T x, T g, T& s1, T& s2, T& hp) noexcept
    {
        const auto a = g * s2 + s1;
        const auto v = (x - a - s2) * g + s2;
        s1 = g * v + a;
        hp = x - s1 - v;
        s2 = hp * g + v;
        return s2;
    }

    /** One sample through a band with coefficient g, gain factor G and state
        s1, s2, hp. */
    static float run (float x, float g, float G, float& s1, float& s2, float& hp) noexcept
    {
        const auto bandPass = advance (x, g, s1, s2, hp);

        // A band at 0 dB hands its input on untouched, to the bit (x + 0 would
        // turn -0 into +0 and, with denormals flushed, a denormal into 0).
        return G != 0.0f ? x + G * bandPass : x;
    }

    float process (float x) noexcept
    {
        return run (x, g.load (std::memory_order_relaxed), gainFactor.load (std::memory_order_relaxed), s1, s2, hp);
    }

    void clearState() noexcept { s1 = s2 = hp = 0.0f; }
};

/** One equaliser band: its settings as shown and the filter of each channel. */
struct EqBand
{
    EqBandFilter left, right;
    float sampleRate = 0.0f;
    float frequency = 1000.0f; // Hz as set; message thread
    float gainDb = 0.0f;       // dB as set; message thread
};

/** The equaliser of one channel strip without its editor: the bands with their
    settings, coefficients and filter states, the bypass switch, the settings'
    text forms and the screen mapping the touch editor draws and drags with.

    The strip's chain owns it and runs process() on the audio thread; the touch
    editor (VrnTouchVisualEqualizer) shows and edits the same object. Bands are
    added on the message thread before the strip plays; the settings change on
    the message thread at any time and take effect at the next sample.

    A band boosts or cuts around the frequency it shows: its coefficient is
    worked out from the frequency and the gain so that the peak (or dip) of the
    band's response lies at that frequency.
*/
class VrnEqualizerCore
{
public:
    static constexpr int maxBands = 6;
    static constexpr float minFrequency = 20.0f;
    static constexpr float maxFrequency = 20000.0f;
    static constexpr float maxGainDb = 24.0f; // the screen shows -24 .. +24 dB

    explicit VrnEqualizerCore (float sampleRate) noexcept;

    /** Appends a band at 1000 Hz and 0 dB; returns false when all bands exist. */
    bool addNewBand() noexcept;

    int getNumBands() const noexcept { return numBands.load (std::memory_order_acquire); }
    const EqBand& getBand (int index) const noexcept { return bands[(size_t) index]; }

    /** Stores the frequency as given; the filters act at it limited to
        20 Hz .. 20 kHz (and below half the sample rate). A value that is not
        finite is ignored. */
    void setBandFrequency (int band, float hz) noexcept;

    /** Stores the gain; G = 10^(dB/20) - 1. A value that is not finite is ignored. */
    void setBandGain (int band, float dB) noexcept;

    /** Sets every band from the keys "Gain" and "Freq" followed by the band
        index (a preset). Ignored entirely when empty, when half its number of
        entries exceeds the number of bands, or when a value is not a finite
        number; a band missing a key keeps its settings. Frequencies are limited
        to 20 Hz .. 20 kHz and gains to the screen's range. Each band set is
        reported through onEqBandChanged. The flag has no effect. */
    void setSnapshot (const std::map<juce::String, juce::String>& values, bool unused = false);

    /** Sets the bands from a track's EqualizerData text ("freq,gain;" per band
        in order). The text is refused as a whole, changing nothing, when a band
        is not two finite decimal numbers; bands beyond the text keep their
        settings and entries beyond the last band are ignored. Frequencies are
        limited to 20 Hz .. 20 kHz, gains to the screen's range. */
    bool setEqParametersFromCSVString (const juce::String& text);

    /** The EqualizerData text of the bands. */
    juce::String getEqParametersAsCSVString() const;

    /** Runs both channels through every band in order, unless bypassed. */
    void process (float& left, float& right) noexcept;

    /** The same for a block, in place; gives the same samples as process()
        called for each frame, with the settings taken at the block's start. */
    void processBlock (float* left, float* right, int numSamples) noexcept;

    /** The bands' settings and filter states for a run of frames: begin()
        carries out a pending clear and takes them at the start of a block,
        end() keeps the states (unless the run was bypassed). Audio thread. */
    struct Run
    {
        struct Filter
        {
            float g, G, s1, s2, hp;
        };

        bool on;      // not bypassed
        int numBands;
        std::array<std::array<Filter, 2>, maxBands> bands; // [band][left, right]
    };

    Run begin() noexcept;
    void end (const Run& run) noexcept;

    /** Asks the audio thread to clear the band states before its next sample. */
    void requestStateClear() noexcept { clearRequested.store (true, std::memory_order_release); }

    /** Clears the band states at once; only while nothing processes. */
    void clearState() noexcept;

    float getSampleRate() const noexcept { return sampleRate; }

    //==============================================================================
    /** Set when the chain must skip the bands (the strip's equaliser switch is off). */
    std::atomic<bool> bypass { false };

    /** A band's settings changed through setSnapshot, or the editor asks for a
        change. */
    std::function<void (int band, float frequencyHz, float gainDb)> onEqBandChanged;

    //==============================================================================
    /** The screen: ten octaves from 20 Hz at the left edge, +24 dB at the top,
        0 dB in the middle and -24 dB at the bottom. */
    static float frequencyToX (float frequencyHz, float width) noexcept;
    static float xToFrequency (float x, float width) noexcept;
    static float gainToY (float gainDb, float height) noexcept;
    static float yToGain (float y, float height) noexcept;

    /** The filter coefficient g that centres a band with gain factor G at the
        frequency (limited as the band limits it). */
    static float bandCoefficient (float frequencyHz, float gainFactor, float sampleRate) noexcept;

    /** Where a band with coefficient g and gain factor G peaks or dips, in
        radians per sample. */
    static double bandCentre (double g, double gainFactor) noexcept;

private:
    void updateCoefficient (EqBand& band) noexcept;
    void serviceClearRequest() noexcept;
    template <int numBandsInUse>
    void processBands (float* left, float* right, int numSamples) noexcept;

    float sampleRate;
    std::array<EqBand, maxBands> bands;
    std::atomic<int> numBands { 0 };
    std::atomic<bool> clearRequested { false };

    JUCE_DECLARE_NON_COPYABLE (VrnEqualizerCore)
};

//==============================================================================
inline void VrnEqualizerCore::process (float& left, float& right) noexcept
{
    serviceClearRequest();

    if (bypass.load (std::memory_order_relaxed))
        return;

    const auto n = numBands.load (std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
    {
        auto& band = bands[(size_t) i];
        left = band.left.process (left);
        right = band.right.process (right);
    }
}

inline void VrnEqualizerCore::serviceClearRequest() noexcept
{
    if (clearRequested.load (std::memory_order_relaxed) && clearRequested.exchange (false, std::memory_order_acquire))
        clearState();
}
