#include "dsp/CVrnSimpleChorus.h"

#include <algorithm>
#include <cmath>

namespace
{
/** 2 |x| with x wrapped into (-0.5, 0.5]: a triangle from 0 to 1 and back over one cycle. */
float triangle (float phase) noexcept
{
    auto x = phase - std::floor (phase);
    if (x > 0.5f)
        x -= 1.0f;
    return 2.0f * std::abs (x);
}
} // namespace

CVrnSimpleChorus::CVrnSimpleChorus (float sampleRate)
    : samplePeriod (1.0f / sampleRate), phaseIncrement (0.67f / sampleRate)
{
    const float times[] = { 0.006f, 0.004f, 0.005f };
    for (size_t k = 0; k < lines.size(); ++k)
    {
        auto& line = lines[k];
        line.length = std::max (1, (int) (sampleRate * times[k]));
        line.buffer.assign ((size_t) line.length + 1, 0.0f);
    }
}

/*  A tap reads at offset d = n - (t x depth + centre) x n - 1 from the write
    index, between that point and the next: the sweep moves the delay between
    15 % and 85 % of the line. */
float CVrnSimpleChorus::tap (const Line& line, float t) const noexcept
{
    const auto n = line.length;
    const auto d = (float) n - (t * depth + centre) * (float) n - 1.0f;
    auto position = (float) line.writeIndex + std::max (0.0f, d);
    while (position >= (float) n)
        position -= (float) n;

    const auto index = std::min ((int) position, n - 1);
    const auto next = index + 1 < n ? index + 1 : 0;
    const auto fraction = position - (float) index;
    return line.buffer[(size_t) index] + (line.buffer[(size_t) next] - line.buffer[(size_t) index]) * fraction;
}

void CVrnSimpleChorus::process (float& left, float& right) noexcept
{
    if (level < 0.001f)
        return;

    const auto x = (left + right) * 0.35f;
    for (auto& line : lines)
    {
        line.buffer[(size_t) line.writeIndex] = x;
        if (++line.writeIndex >= line.length)
            line.writeIndex = 0;
    }

    phase += phaseIncrement;
    if (phase > 0.5f)
        phase -= 1.0f;

    const auto& line6 = lines[0];
    const auto& line4 = lines[1];
    const auto& line5 = lines[2];
    left += (tap (line6, triangle (phase)) + tap (line5, triangle (phase + 0.24f))) * level;
    right += (tap (line4, triangle (phase + 0.49f)) + tap (line5, triangle (phase + 0.76f))) * level;
}
