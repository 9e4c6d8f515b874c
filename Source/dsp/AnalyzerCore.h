#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

/** The spectrum of the selected track: the engine feeds it one mono sample
    per sample, and the display refresh turns each full frame of 2048 samples
    into 1024 display points from 0 (-72 dB or less) to 1 (0 dB), the points
    falling smoothly and rising at once. The view (Analyzer) draws them.

    The processor owns one for its whole life; audio preparation resets it.

    Threads: pushSamples() on the audio thread; update() and the display
    points on the message thread; prepare() while no block runs. The two
    sides share the frame without a lock: the audio thread fills fftData only
    while nextBlockReady is clear and then sets it (release); the message
    thread reads fftData only after seeing it set (acquire) and clears it
    when done. A frame that completes while the previous one still waits is
    dropped.
*/
class AnalyzerCore
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numPoints = fftSize / 2;

    /** 20 log10 (fftSize): the level of a full-scale bin, taken off every point. */
    static constexpr float fullScaleDb = 66.22659f;
    static constexpr float floorDb = -72.0f;
    static constexpr float smoothing = 0.912f;

    AnalyzerCore();

    /** For the device rate: the display points' spacing, and a fresh start
        (the feed from an empty frame; the display cleared, and a frame still
        waiting dropped, at the next update()). */
    void prepare (double sampleRate) noexcept;

    /** Audio thread: the next samples of the selected track (silence for none). */
    void pushSamples (const float* samples, int numSamples) noexcept;

    /** Message thread, once per display frame: when a frame is ready,
        transforms it, updates the display points and returns true (the view
        repaints); otherwise false. */
    bool update() noexcept;

    /** A frame waits for update(). */
    bool isNextBlockReady() const noexcept { return nextBlockReady.load (std::memory_order_acquire); }

    /** Message thread: the display points, 0..1. */
    const std::array<float, numPoints>& getScopeData() const noexcept { return scopeData; }

    /** The frequency of display point i is i x getBinStep(). */
    float getBinStep() const noexcept { return binStep.load (std::memory_order_relaxed); }

private:
    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true };
    std::atomic<float> binStep { 0.0f };

    // Audio thread.
    std::array<float, fftSize> fifo {};
    int fifoIndex = 0;

    // Written by the audio thread while nextBlockReady is clear, read by the
    // message thread while it is set.
    std::array<float, 2 * fftSize> fftData {};
    std::atomic<bool> nextBlockReady { false };

    // Message thread.
    std::array<float, numPoints> scopeData {};
    std::atomic<bool> clearRequested { false };
};
