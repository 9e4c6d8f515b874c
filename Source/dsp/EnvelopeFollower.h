#pragma once

#include "dsp/MixerLaws.h"

#include <atomic>

/** A one-pole follower with separate rise and fall coefficients: the level
    detectors and the gate smoother of the dynamics processor.

    follow() and reset() belong to the audio thread. The coefficients may be
    set from the message thread at any time; they take effect at the next
    sample.
*/
struct EnvelopeFollower
{
    float envelope = 0.0f;
    float input = 0.0f; // the last value followed
    std::atomic<float> attackCoefficient { 0.0f };
    std::atomic<float> releaseCoefficient { 0.0f };
    float sampleRate = 0.0f;

    /** A working copy for a run of samples: the coefficients taken once, the
        state kept in registers, then handed back with keep(). */
    struct Run
    {
        float envelope, input, attack, release;

        float follow (float x) noexcept
        {
            const auto c = x > envelope ? attack : release;
            envelope = (envelope - x) * c + x;
            input = x;
            return envelope;
        }
    };

    Run run() const noexcept
    {
        return { envelope, input, attackCoefficient.load (std::memory_order_relaxed),
                 releaseCoefficient.load (std::memory_order_relaxed) };
    }

    void keep (const Run& r) noexcept
    {
        envelope = r.envelope;
        input = r.input;
    }

    /** Follows x by one sample and returns the new envelope. */
    float follow (float x) noexcept
    {
        auto r = run();
        r.follow (x);
        keep (r);
        return envelope;
    }

    /** Sets both coefficients so that the envelope covers 99 % of a step in the
        given times. */
    void setTimes (float attackMs, float releaseMs) noexcept
    {
        attackCoefficient.store (MixerLaws::followerCoefficient (sampleRate, attackMs), std::memory_order_relaxed);
        releaseCoefficient.store (MixerLaws::followerCoefficient (sampleRate, releaseMs), std::memory_order_relaxed);
    }

    void reset() noexcept
    {
        envelope = 0.0f;
        input = 0.0f;
    }
};
