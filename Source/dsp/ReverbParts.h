#pragma once

#include <array>
#include <cmath>

/** The small parts the two reverbs are made of. Audio thread, except where
    the owning reverb says otherwise. */

/** A one-pole low-pass at the end of a reverb stage: state = state x hold + x x input. */
struct DampingFilter
{
    float state = 0.0f;

    float process (float x, float holdCoefficient, float inputCoefficient) noexcept
    {
        state = state * holdCoefficient + x * inputCoefficient;
        return state;
    }
};

/** A two-integrator filter band-limiting a reverb's input: one step gives a
    high-pass output h and a low-pass output a. */
struct ReverbInputFilter
{
    explicit ReverbInputFilter (float rate) noexcept : invRate (1.0f / rate) {}

    struct Outputs
    {
        float highPass, lowPass;
    };

    Outputs step (float x, float coefficient) noexcept
    {
        const auto a = coefficient * s2 + s1;
        s1 = a;
        const auto h = x - a - s2;
        out = h;
        s2 = s2 + coefficient * h;
        return { h, a };
    }

    void clearState() noexcept { s1 = s2 = out = 0.0f; }

    float invRate;
    float s1 = 0.0f, s2 = 0.0f, out = 0.0f;
};

/** A slow sine sweep of a reverb's tank delay times: a table of half a sine
    period around 0.5, read at a phase that runs from 0 to pi. */
struct ReverbModulator
{
    static constexpr float pi = 3.14159265358979f;
    static constexpr int tableSize = 512;

    ReverbModulator (float rate, float amplitude, float radiansPerSecond) noexcept
        : invRate (1.0f / rate), increment (radiansPerSecond / rate)
    {
        for (int k = 0; k < tableSize; ++k)
            table[(size_t) k] = 0.5f + amplitude * std::sin ((float) k * pi / (float) tableSize);
        table[tableSize] = table[tableSize + 1] = table[0];
    }

    /** Advances the phase by one sample (wrapping at pi). */
    void advance() noexcept
    {
        phase += increment;
        if (phase > pi)
            phase -= pi;
    }

    /** The table at phase p (0 to pi), interpolated linearly. */
    float at (float p) const noexcept
    {
        const auto q = tableScale * p;
        auto n = (int) q;
        n = n < 0 ? 0 : (n > tableSize ? tableSize : n);
        return table[(size_t) n] + (table[(size_t) n + 1] - table[(size_t) n]) * (q - (float) n);
    }

    /** The second tap: a quarter radian behind the phase. */
    float atLaggingTap() const noexcept
    {
        auto p = phase - 0.25f;
        if (p < 0.0f)
            p += pi;
        return at (p);
    }

    float invRate;
    float tableScale = (float) tableSize / pi;
    float tableStep = pi / (float) tableSize;
    float phase = 0.0f;
    float increment;
    std::array<float, tableSize + 2> table {};
};
