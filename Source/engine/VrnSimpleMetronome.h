#pragma once

#include "library/TV2DataSets.h"
#include "library/TV2GlobalOptions.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

/** The metronome: the click of the current song in step with the transport,
    the count-in before playback, the current bar and beat, and the motion of
    the pendulum view. The views (VrnAnimatedMetronome, the pendulum that is
    also the on/off switch, and VrnMetronomeFlash, the beat flash) read their
    state from here when the display refreshes.

    The click is a soft-clipped sine at the beat's note (the accent note on
    the first beat of a bar), falling linearly from 0.125 x level to silence
    over the click length; level, length and notes come from the global
    options (TV2ClickSettings). Beats are kept with their fraction of a
    sample, so they never drift from the play position.

    States: stopped (silent, the pendulum at rest); counting in (setState
    (true) with count-in bars and the metronome enabled: the metronome runs
    on its own clock for that many bars of clicks, then follows the play
    position and calls onCountInEnd); following (bar and beat from the play
    position, clicking when enabled).

    The count-in leads on to the song's own beats: its last click falls one
    beat before the song's first beat at or after the position it starts
    from (setPlayPosition during a count-in sets that position), so it ends
    that far before the beat, inside its last beat when the position lies
    between two beats. The engine starts the transport on the very sample
    the count-in ends (takeCountInCue).

    The processor owns one for its whole life and renders it in every block.

    Threads: the audio thread runs renderBlock() and from it onCountInEnd.
    Everything else belongs to the message thread. The state that both write
    is rewritten under the busy flag: the message thread waits the few
    microseconds a block takes to finish with it, and the audio thread, never
    waiting, renders a silent block while the message thread holds it. The
    values the views read are relaxed atomics; repaints are the views' own
    business (they poll at the display refresh), never done from here.
*/
class VrnSimpleMetronome
{
public:
    explicit VrnSimpleMetronome (const TV2ClickSettings& clickSettings);

    /** Called on the audio thread when a count-in ends (the processor starts
        the transport soon after on the message thread). Set once, before the
        first block. */
    std::function<void()> onCountInEnd;

    //==============================================================================
    // Message thread

    /** Audio preparation: the device rate. The click's phase and envelope
        start afresh; bar and beat lengths and the pendulum's swing follow the
        rate. */
    void prepare (double sampleRate);

    /** The song's tempo, time signature, metronome switch (with Reset) and
        count-in bars, as the mixer page sets them when it loads a song. */
    void configureForSong (const TV2DataSets::SongStructure& song);

    /** Beats per minute (non-positive or non-finite values are ignored). */
    void setTempo (double beatsPerMinute);

    /** beatsPerBar beats of 1/beatUnit notes (each at least 1). */
    void setTimeSignature (int beatsPerBar, int beatUnit);

    /** The metronome switch: clicks and bar display on or off; Reset(); the
        pendulum follows (a disabled pendulum goes to rest). */
    void setEnabled (bool on);

    void setCountInBars (int bars);

    /** Starts (the transport, or the play button of a song with a count-in)
        or stops the metronome. Starting an enabled metronome with count-in
        bars begins a count-in. */
    void setState (bool on);

    /** The click's envelope, the count-in and the last beat start afresh (the
        beat under the position clicks at the next sample while running);
        the pendulum goes to rest, or to the start of its swing while it runs. */
    void Reset();

    /** Follows a move of the play position. The beat under the position
        clicks at once when the position lies in the first tenth of it;
        otherwise the next beat is the next click. During a count-in it is
        where the song will start: the count-in keeps its clicks and ends
        so that the song's next beat comes one beat after its last click. */
    void setPlayPosition (double seconds);

    /** Ends a count-in armed by setState (true) before it starts: the
        metronome follows the play position at once. */
    void cancelCountIn();

    /** "bar.beat" as "%3d.%2d"; during a count-in the bar counts -N..-1 and
        the beat counts down; "---.--" when the metronome is disabled. */
    juce::String getBarsAndBeatsAsString() const;

    //==============================================================================
    // Audio thread

    /** numSamples click samples into output; playPositions holds the play
        position (device samples) of each sample produced. Silent while
        stopped, disabled, between clicks, or while the message thread holds
        the state. */
    void renderBlock (float* output, const double* playPositions, int numSamples) noexcept;

    /** Before the block of numSamples samples is rendered: the sample of
        the block on which a count-in ends (and the song is to start), or -1
        when none does. When one does, the state is held for renderBlock(),
        which must come next in the same block, so that the count-in ends
        on exactly that sample. */
    int takeCountInCue (int numSamples) noexcept;

    /** The play position jumped to seconds between two blocks rendered (a
        marker's jump inside a block is rendered as two): the metronome
        follows as after setPlayPosition, without waiting for the message
        thread. */
    void followJump (double seconds) noexcept;

    //==============================================================================
    // State, for the views and the engine (any thread, relaxed)

    bool isRunning() const noexcept { return running.load (relaxed); }
    bool isEnabled() const noexcept { return enabled.load (relaxed); }
    bool isCountingIn() const noexcept { return countInCounter.load (relaxed) > 0; }
    int getBar() const noexcept { return bar.load (relaxed); }
    int getBeat() const noexcept { return beat.load (relaxed); }
    int getBeatsPerBar() const noexcept { return beatsPerBar.load (relaxed); }
    int getCountInBars() const noexcept { return countInBars.load (relaxed); }
    int getCountInCounter() const noexcept { return countInCounter.load (relaxed); }
    double getTempo() const noexcept { return tempo.load (relaxed); }

    /** The flash is wanted (option "ClickFlashScreen"). */
    bool getFlashScreen() const noexcept { return settings.flashScreen.load (relaxed); }

    /** The beat flash's opacity: 1 at a click's start, falling with it to 0. */
    float getFlashOpacity() const noexcept { return juce::jlimit (0.0f, 1.0f, envelope.load (relaxed) * 8.0f); }

    /** The pendulum: on (the metronome's switch) and swinging (running). */
    bool isPendulumEnabled() const noexcept { return pendulumEnabled.load (relaxed); }
    bool isPendulumRunning() const noexcept { return pendulumRunning.load (relaxed); }

    /** The rod's angle in radians: -pi/2 (straight up) at rest, swinging by
        the amplitude that the tempo gives, half a swing per beat. */
    float getRodAngle() const noexcept;

    /** Counts every change that the views show without the metronome running
        (switch, reset, tempo): a view repaints when it differs from the count
        it last drew. */
    std::uint32_t getDisplayGeneration() const noexcept { return displayGeneration.load (std::memory_order_acquire); }

    /** Message thread (timing is written there). */
    double getSampleRate() const noexcept { return sampleRate; }
    double getSamplesPerBeat() const noexcept { return samplesPerBeat; }
    double getSamplesPerBar() const noexcept { return samplesPerBar; }

    /** The metronome's own position in samples: the count-in clock, or the
        play position it follows. For tests, on the thread that renders. */
    double getPosition() const noexcept { return position; }

    /** The pendulum swing for a tempo: radians per sample at the rate, and
        the amplitude in radians (pi/2 at 20 BPM, a fifth of that at 360). */
    static float swingIncrementFor (double beatsPerMinute, double sampleRate) noexcept;
    static float swingAmplitudeFor (double beatsPerMinute) noexcept;

    static constexpr float restingSwingPhase = juce::MathConstants<float>::pi;

private:
    static constexpr auto relaxed = std::memory_order_relaxed;

    /** Holds the busy flag on the message thread for the rewrite of the state. */
    class Busy
    {
    public:
        explicit Busy (std::atomic<bool>& flag) noexcept;
        ~Busy() { flag.store (false, std::memory_order_release); }

    private:
        std::atomic<bool>& flag;
        JUCE_DECLARE_NON_COPYABLE (Busy)
    };

    void resetUnderBusy() noexcept;
    void moveUnderBusy (double seconds) noexcept;
    void setEnabledUnderBusy (bool on) noexcept;
    void setTempoUnderBusy (double beatsPerMinute) noexcept;
    void recomputeTiming() noexcept;
    void recomputeCountInEnd() noexcept;
    void putPendulumAtRest() noexcept { swingPhase.store (restingSwingPhase, relaxed); }
    void updateBarAndBeat (std::int64_t beatIndex) noexcept;
    std::int64_t beatIndexAt (double samplePosition) const noexcept;

    const TV2ClickSettings& settings;

    std::atomic<bool> running { false };
    std::atomic<int> countInBars { 0 };
    std::atomic<int> countInCounter { -1 };
    std::atomic<bool> enabled { true };

    std::atomic<bool> busy { false };

    // Timing and click state: written under busy, by either thread.
    double position = 0.0;
    double sampleRate = 44100.0;
    std::atomic<double> tempo { 120.0 };
    std::atomic<int> beatsPerBar { 4 };
    int beatUnit = 4;
    std::int64_t lastBeat = -1; // index of the last clicked beat from position 0; -1 = click the next

    // The count-in: the song position it leads to (samples), the clock
    // position at which it ends, and whether that song position is on a beat
    // (whose click is then the song's first).
    double countInStartPosition = 0.0;
    double countInEnd = 0.0;
    bool countInStartsOnBeat = true;

    // Audio thread: the state is held from takeCountInCue() to the end of
    // the renderBlock() of the same block.
    bool heldForCue = false;
    double samplesPerBeat = 0.0;
    double samplesPerBar = 0.0;
    std::atomic<int> bar { 1 }, beat { 1 };
    std::array<float, 128> noteFrequencies {};
    float clickIncrement = 0.0f;
    float clickPhase = 0.0f;
    float radiansPerHertz = 0.0f;
    float envelopeStep = 0.0f;
    std::atomic<float> envelope { 0.0f };

    // The pendulum's motion, advanced by the audio thread while it swings.
    std::atomic<float> swingPhase { restingSwingPhase };
    float swingIncrement = 0.0f;
    std::atomic<float> swingAmplitude { swingAmplitudeFor (120.0) };
    std::atomic<bool> pendulumEnabled { false };
    std::atomic<bool> pendulumRunning { false };

    std::atomic<std::uint32_t> displayGeneration { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnSimpleMetronome)
};
