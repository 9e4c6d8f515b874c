#pragma once

#include <algorithm>
#include <vector>

/** The circular float buffer of the delay and the reverbs: one echo line,
    all-pass or pre-delay.

    The buffer holds maxLength + 1 samples and is allocated once, when the
    line is built; the length in use can then be shortened or restored up to
    maxLength without allocating. Index arithmetic wraps at `length`.

    Not thread-safe: the effect that owns a line builds it when it is made for
    a sample rate and otherwise touches it only on the audio thread (changes
    asked for by the message thread are carried out there, between samples).
*/
struct DelayLine
{
    std::vector<float> buffer;
    int maxLength = 1;
    int length = 1;
    int writeIndex = 0;
    float gain = 0.5f; // the all-pass coefficient

    DelayLine() { build (1.0f); }
    explicit DelayLine (float requestedLength) { build (requestedLength); }

    /** (Re)builds the line for a length in samples: its integer part, but 1
        below 2; the buffer is zeroed and writing starts at 0. Allocates. */
    void build (float requestedLength)
    {
        maxLength = length = lengthFor (requestedLength);
        buffer.assign ((size_t) maxLength + 1, 0.0f);
        writeIndex = 0;
    }

    /** The length a line built for requestedLength samples has. */
    static int lengthFor (float requestedLength) noexcept
    {
        const auto n = requestedLength < 2.0f || ! (requestedLength < 2.0e9f) ? 1 : (int) requestedLength;
        return std::max (1, n);
    }

    /** Zeroes the whole buffer and starts writing at 0 again. */
    void clear() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writeIndex = 0;
    }

    /** Uses the first n samples (1 to maxLength); writing continues inside
        the new length. */
    void setLength (int n) noexcept
    {
        length = std::clamp (n, 1, maxLength);
        if (writeIndex >= length)
            writeIndex = 0;
    }

    void advance() noexcept
    {
        if (++writeIndex >= length)
            writeIndex = 0;
    }

    /** Writes a sample at the write position and advances. */
    void push (float x) noexcept
    {
        buffer[(size_t) writeIndex] = x;
        advance();
    }

    /** The oldest sample: the one at the write position. */
    float oldest() const noexcept { return buffer[(size_t) writeIndex]; }

    /** One all-pass step with coefficient c: y = oldest - c x; the line
        takes x + c y and advances. */
    float allPass (float x, float c) noexcept
    {
        const auto y = buffer[(size_t) writeIndex] - c * x;
        buffer[(size_t) writeIndex] = x + c * y;
        advance();
        return y;
    }

    /** One all-pass step with the line's own coefficient. */
    float allPass (float x) noexcept { return allPass (x, gain); }

    /** The sample offset samples after the write position (offset from 0 to
        length - 1, fractional parts interpolated linearly): an offset of
        length - d - 1 reads the sample written d + 1 samples ago. */
    float readAt (float offset) const noexcept
    {
        const auto position = std::clamp (offset, 0.0f, (float) (length - 1));
        const auto whole = (int) position;
        auto i = whole + writeIndex;
        if (i >= length)
            i -= length;
        auto j = i + 1;
        if (j >= length)
            j -= length;
        const auto a = buffer[(size_t) i];
        return a + (buffer[(size_t) j] - a) * (position - (float) whole);
    }
};
