/*
 * Draws path shadows from a small store of blurred masks. draw() asks findOrRender() for the mask
 * that fits the shape and the context's pixel scale, then tints it, so a change of colour alone
 * costs no new blur. A lookup reorders the masks and a miss may evict one, so the returned
 * reference holds only until the next lookup or clear().
 */
#include "widgets/CachedShadow.h"

#include <algorithm>
#include <cmath>

void CachedShadow::draw (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius,
                         juce::Point<int> offset)
{
    if (path.isEmpty() || colour.isTransparent())
        return;

    auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! std::isfinite (scale) || scale <= 0.0f)
        scale = 1.0f;

    const auto& mask = findOrRender (path, juce::jmax (0, radius), offset, scale);
    if (! mask.image.isValid())
        return;

    g.setColour (colour);
    // The mask is in physical pixels, so it is moved to its origin and then scaled back: at scale
    // 2 an origin of (20, 10) lands at (10, 5) in g's coordinates.
    g.drawImageTransformed (
        mask.image,
        juce::AffineTransform::translation ((float) mask.origin.x, (float) mask.origin.y).scaled (1.0f / scale), true);
}

const CachedShadow::Mask& CachedShadow::findOrRender (const juce::Path& path, int radius, juce::Point<int> offset,
                                                      float scale)
{
    for (auto it = masks.begin(); it != masks.end(); ++it)
    {
        if (it->radius == radius && it->offset == offset && std::abs (it->scale - scale) < 0.001f && it->path == path)
        {
            // Keep the most recently used mask at the back.
            std::rotate (it, it + 1, masks.end());
            return masks.back();
        }
    }

    // Hits move to the back, so the front mask is the least recently used.
    if (masks.size() >= maxMasks)
        masks.erase (masks.begin());

    Mask mask;
    mask.path = path;
    mask.radius = radius;
    mask.offset = offset;
    mask.scale = scale;

    // Render at the physical resolution, so a scaled UI gets a sharp mask.
    auto scaledPath = path;
    scaledPath.applyTransform (juce::AffineTransform::scale (scale));
    const auto pixelRadius = juce::roundToInt ((float) radius * scale);
    const auto pixelOffset = (offset.toFloat() * scale).roundToInt();
    // The margin leaves room for the blur: radius 4 at scale 1.5 is 6 pixels, so each side grows
    // by 7.
    const auto area = (scaledPath.getBounds().getSmallestIntegerContainer() + pixelOffset).expanded (pixelRadius + 1);

    if (area.getWidth() > 2 && area.getHeight() > 2)
    {
        mask.image = juce::Image (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
        mask.origin = area.getPosition();

        juce::Graphics g (mask.image);
        g.setOrigin (-area.getPosition());

        if (pixelRadius > 0)
        {
            juce::DropShadow (juce::Colours::white, pixelRadius, pixelOffset).drawForPath (g, scaledPath);
        }
        else
        {
            g.setColour (juce::Colours::white);
            g.fillPath (scaledPath, juce::AffineTransform::translation (pixelOffset.toFloat()));
        }
    }

    // A shape too small for an image is stored as well, so later paints find it and return early
    // instead of trying again.
    ++renderCount;
    masks.push_back (std::move (mask));
    return masks.back();
}
