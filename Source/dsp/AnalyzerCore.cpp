/*
 * Gathers samples into frames on the audio side and turns them into eased display levels on the
 * message side. A full fifo goes into the lower half of fftData, where update() windows and
 * transforms it in place before easing the bins into scopeData. The handover happens when the
 * sample after the frame's last one arrives.
 */
#include "AnalyzerCore.h"

#include <algorithm>

AnalyzerCore::AnalyzerCore()
{
    prepare (44100.0);
}

void AnalyzerCore::prepare (double sampleRate) noexcept
{
    binStep.store ((float) (sampleRate / 2.0) / (float) (numPoints - 1), std::memory_order_relaxed);

    // The audio side starts a fresh frame; what the message thread owns (the
    // waiting frame and the display) is cleared by it, at its next update.
    fifo.fill (0.0f);
    fifoIndex = 0;
    clearRequested.store (true, std::memory_order_release);
}

void AnalyzerCore::pushSamples (const float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        if (fifoIndex == fftSize)
        {
            fifoIndex = 0;
            if (! nextBlockReady.load (std::memory_order_acquire))
            {
                // The in-place transform works across both halves, so what the last one left in
                // the upper half is zeroed.
                std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);
                std::copy (fifo.begin(), fifo.end(), fftData.begin());
                nextBlockReady.store (true, std::memory_order_release);
            }
        }

        fifo[(size_t) fifoIndex++] = samples[i];
    }
}

bool AnalyzerCore::update() noexcept
{
    if (clearRequested.exchange (false, std::memory_order_acquire))
    {
        scopeData.fill (0.0f);
        nextBlockReady.store (false, std::memory_order_release);
        return true;
    }

    if (! nextBlockReady.load (std::memory_order_acquire))
        return false;

    window.multiplyWithWindowingTable (fftData.data(), (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (fftData.data());

    for (int i = 0; i < numPoints; ++i)
    {
        // A magnitude of 1024 gives 60.2 - 66.2 = -6 dB, hence a level of (-6 + 72) / 72 = 0.92.
        const auto db = juce::Decibels::gainToDecibels (fftData[(size_t) i], -100.0f) - fullScaleDb;
        auto level = db < floorDb ? 0.0f : (db > 0.0f ? 1.0f : (db - floorDb) / -floorDb);

        const auto previous = scopeData[(size_t) i];
        // Falling from 1 to 0.5 shows 0.956 first.
        if (level <= previous)
            level += (previous - level) * smoothing;
        scopeData[(size_t) i] = level;
    }

    nextBlockReady.store (false, std::memory_order_release);
    return true;
}
