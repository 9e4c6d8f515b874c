#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

/** Filmstrip pictures: all frames of one picture stacked from top to bottom,
    frame 0 (off or minimum) first. Shared by the image knob, the frame
    animation and the needle meter. */
namespace Filmstrip
{
/** A strip holds at least one frame: a count below 1 counts as 1, so no
    frame height is ever a division by zero. */
inline int frameCount (int frames) noexcept
{
    return juce::jmax (1, frames);
}

/** The strip's height divided by the frame count (integer division); 0
    without a strip. */
inline int frameHeightOf (const juce::Image& strip, int frames) noexcept
{
    return strip.isValid() ? strip.getHeight() / frameCount (frames) : 0;
}

/** The frame a value shows: (frames - 1) x value, truncated towards zero.
    Not limited to the strip (a caller that wants that limits it), but kept
    within -1 ... frames so that no value overflows an int; a value that is
    not a number shows frame 0. */
inline int frameFor (double value, int frames) noexcept
{
    const auto n = frameCount (frames);
    const auto frame = (float) (n - 1) * (float) value;

    if (! std::isfinite (frame))
        return 0;

    return (int) juce::jlimit (-1.0f, (float) n, frame);
}

/** Draws one frame at (0, 0) in its own size; a frame outside the strip
    draws nothing. */
inline void drawFrame (juce::Graphics& g, const juce::Image& strip, int frame, int frameWidth, int frameHeight)
{
    if (! strip.isValid() || frameWidth <= 0 || frameHeight <= 0 || frame < 0 ||
        (frame + 1) * frameHeight > strip.getHeight())
        return;

    g.drawImage (strip, 0, 0, frameWidth, frameHeight, 0, frame * frameHeight, frameWidth, frameHeight);
}
} // namespace Filmstrip
