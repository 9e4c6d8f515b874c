/*
 * The constructor fixes the bounds and a local copy of the outline once, and each paint hands that
 * copy to the cache.
 */
#include "widgets/VrnDropShadower.h"

VrnDropShadower::VrnDropShadower (juce::Component& targetComponent, juce::Colour colour, int radius,
                                  juce::Point<int> offset, const juce::Path& outline)
    : target (&targetComponent), shadowColour (colour), shadowRadius (radius), shadowOffset (offset), shape (outline)
{
    const auto t = target->getBounds();
    // A 100 by 40 target at (50, 50) with radius 10 and offset (0, 4) gives (40, 44), 120 by 60.
    setBounds (t.getX() + offset.x - radius, t.getY() + offset.y - radius, juce::jmax (0, t.getWidth() + 2 * radius),
               juce::jmax (0, t.getHeight() + 2 * radius));

    setInterceptsMouseClicks (false, false);
    setVisible (true);

    if (auto* parent = target->getParentComponent())
        parent->addAndMakeVisible (this);

    // From the target's coordinates into this component's.
    const auto shift = juce::Point<float> ((float) (radius - offset.x), (float) (radius - offset.y));
    // In that example the shift is (10, 6), the target's own corner seen from here; the offset is
    // left to the draw call.
    if (! shape.isEmpty())
        shape.applyTransform (juce::AffineTransform::translation (shift));
    else
        shape.addRectangle (shift.x, shift.y, (float) t.getWidth(), (float) t.getHeight());

    // Adding this component put it in front of its siblings, so the target must be raised after
    // it; false leaves keyboard focus alone.
    target->toFront (false);
}

VrnDropShadower::~VrnDropShadower() = default;

void VrnDropShadower::paint (juce::Graphics& g)
{
    if (! target->isVisible())
        return;

    cache.draw (g, shape, shadowColour, shadowRadius, shadowOffset);
}
