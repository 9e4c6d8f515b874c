#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Draws soft shadows and glows of paths without blurring them again on every
    paint.

    The blurred shape is rendered once per path, blur radius, offset and
    physical pixel scale into a single-channel mask; a paint only tints that
    mask with the wanted colour. The result is the framework's drop shadow
    (the path filled at the offset and blurred by the radius). A few masks are
    kept, so a lamp whose glow radius follows its brightness renders each
    radius once.

    Owned by the widget that paints it; message thread only. */
class CachedShadow
{
public:
    /** Draws the shadow of path (in g's coordinates) in colour. A radius of 0
        or less draws the shape unblurred. */
    void draw (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius, juce::Point<int> offset);

    /** Drops every cached mask. */
    void clear() noexcept { masks.clear(); }

    /** How many masks have been rendered (blurred) so far. */
    int getRenderCount() const noexcept { return renderCount; }

private:
    struct Mask
    {
        juce::Path path;
        int radius = 0;
        juce::Point<int> offset;
        float scale = 1.0f;
        juce::Image image;
        juce::Point<int> origin; // top left of the image, in physical pixels
    };

    static constexpr size_t maxMasks = 8;

    const Mask& findOrRender (const juce::Path& path, int radius, juce::Point<int> offset, float scale);

    std::vector<Mask> masks; // most recently used last
    int renderCount = 0;
};
