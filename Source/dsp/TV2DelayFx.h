#pragma once

#include "dsp/DelayLine.h"

#include <atomic>

/** FX1: a stereo echo with a ping-pong feedback path. The input (the sum of
    the strips' send A) plus the fed-back right echo is saturated (drive),
    band-limited by a low-pass and a high-pass filter and written into the
    left line; the left line's output is the left echo and the input of the
    right line, whose output is the right echo and the feedback. The delay
    time is smoothed and slowly modulated by a triangle.

    The processor owns one, built by audio preparation for the device rate,
    with lines for 5 s. The settings arrive as control values (0 to 1, hertz
    for the filters and the modulation rate) and are converted once, when set.

    Threads: the setters run on the message thread and write single atomics
    that the audio thread reads at the start of each call; switching off asks
    the audio thread to empty the lines before its next sample, so it never
    sees them half cleared. process() and processBlock() belong to the audio
    thread; nothing there allocates.
*/
class TV2DelayFx
{
public:
    static constexpr float maxDelayMs = 5000.0f;

    explicit TV2DelayFx (float sampleRate);

    //==============================================================================
    // Settings (message thread). A value that is not a finite number is ignored.

    /** The output gain: level squared. */
    void setLevel (float level) noexcept;

    /** The delay time as a fraction of 5 s (limited to 0.001 .. 0.99 of the
        line after smoothing). */
    void setTime (float fraction) noexcept;

    /** The share of the right echo fed back into the left line. Values that
        would make the echoes grow (the filters of the loop boost a little
        near their corners) act as the largest value that lets them die away. */
    void setFeedback (float amount) noexcept;

    /** The right line's time as a fraction of the left one's. */
    void setSpread (float amount) noexcept;

    /** The corners of the feedback path's filters in hertz, limited to 20 Hz .. 20 kHz. */
    void setLowPass (float hz) noexcept;
    void setHighPass (float hz) noexcept;

    /** Saturation, 0 to 1. */
    void setDrive (float amount) noexcept;

    /** The modulation's rate in hertz and its depth (control 0 to 1: up to
        2.5 % of the line). */
    void setModRate (float hz) noexcept;
    void setModAmount (float amount) noexcept;

    /** Switches the delay on or off. Off also empties both lines and the
        filters and lets the smoothed time take the set time at once (before
        the next sample the audio thread processes), so a delay switched on
        again starts silent. */
    void setToggle (bool on) noexcept;

    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }

    /** Empties both lines, the filters and the modulation before the next
        sample the audio thread processes, as switching off does, and keeps
        the switch as it is: what was echoing is not heard again. */
    void clear() noexcept { clearRequested.store (true, std::memory_order_release); }

    //==============================================================================
    // Audio thread

    /** One sample: x is the send sum; left and right receive the echoes. */
    void process (float x, float& left, float& right) noexcept;

    /** numSamples samples of input into left and right (which may not alias the input). */
    void processBlock (const float* input, float* left, float* right, int numSamples) noexcept;

    //==============================================================================
    // For tests and the display

    float getSampleRate() const noexcept { return sampleRate; }
    int getLineLength() const noexcept { return lineLeft.length; }
    float getTimeTarget() const noexcept { return time.load (std::memory_order_relaxed); }
    float getLevelTarget() const noexcept { return levelTarget.load (std::memory_order_relaxed); }
    float getSmoothedLevel() const noexcept { return level; }
    float getLowPassCoefficient() const noexcept { return lowPass.g.load (std::memory_order_relaxed); }
    float getHighPassCoefficient() const noexcept { return highPass.g.load (std::memory_order_relaxed); }
    float getLfoIncrement() const noexcept { return lfoIncrement.load (std::memory_order_relaxed); }
    float getModDepth() const noexcept { return modDepth.load (std::memory_order_relaxed); }

    /** The largest feedback the filters' settings allow (see setFeedback). */
    float getFeedbackLimit() const noexcept { return feedbackLimit.load (std::memory_order_relaxed); }

    /** The peak gain, over all frequencies, of the low-pass and high-pass of
        the feedback path in series, for their coefficients. */
    static float filterPathPeakGain (float lowPassCoefficient, float highPassCoefficient) noexcept;

private:
    /** A two-pole state-variable filter (damping 1) whose coefficient is the
        corner in hertz times k = 2 / rate. */
    struct StateVariableFilter
    {
        StateVariableFilter (float rate, float hz) noexcept;

        void setFrequency (float hz) noexcept;

        /** One step; returns the low-pass output and leaves the high-pass one in hp. */
        float process (float v, float coefficient) noexcept
        {
            const auto u = coefficient * s2 + s1;
            const auto b = s2 + coefficient * (v - u - s2);
            const auto l = u + coefficient * b;
            const auto h = v - l - b;
            s1 = l;
            hp = h;
            s2 = b + coefficient * h;
            return l;
        }

        void clearState() noexcept { s1 = s2 = hp = 0.0f; }

        float k;
        float maxHz = 20000.0f;
        std::atomic<float> g;
        float s1 = 0.0f, s2 = 0.0f, hp = 0.0f;
    };

    /** The settings as one block's processing uses them. */
    struct Settings
    {
        float levelTarget, time, feedback, spread, drive, modDepth, lfoIncrement, lowPassG, highPassG;
    };

    Settings loadSettings() const noexcept;
    void serviceRequests() noexcept;
    void processSample (const Settings& s, float x, float& left, float& right) noexcept;
    void updateFeedbackLimit() noexcept;

    DelayLine lineLeft, lineRight;

    std::atomic<float> levelTarget { 0.25f };
    std::atomic<float> time { 0.5f };
    std::atomic<float> feedback { 0.5f };
    std::atomic<float> spread { 0.5f };
    std::atomic<float> drive { 0.0f };
    std::atomic<float> modDepth { 0.0f };
    std::atomic<float> lfoIncrement;
    std::atomic<float> feedbackLimit { 1.0f };
    std::atomic<bool> enabled { true };
    std::atomic<bool> clearRequested { false };

    float sampleRate;
    float modRateBase;
    float timeCoefficient;

    // Audio thread state.
    float lastLeft = 0.0f, lastRight = 0.0f;
    float smoothedTime = 0.0f;
    float level = 0.0f;
    float lfoPhase = 0.0f;

    static constexpr float levelHold = 0.99f;
    static constexpr float levelNew = 0.00999999f;

    StateVariableFilter lowPass, highPass;
};
