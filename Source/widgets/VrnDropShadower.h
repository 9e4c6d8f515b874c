#pragma once

#include "widgets/CachedShadow.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A passive component that paints a soft shadow under another widget.

    It places itself once, as a sibling just below its target, covering the
    target's bounds moved by the offset and grown by the radius, and paints
    the shape (the target's outline, or its rectangle when the shape is empty)
    filled in the colour at the offset and blurred by the radius. It does not
    follow later moves of the target; it paints nothing while the target is
    hidden. The blurred shape is cached, not blurred again on every paint.

    Holds a non-owning pointer to its target: the owner (the UI) deletes it
    no later than the target. Message thread only. */
class VrnDropShadower : public juce::Component
{
public:
    VrnDropShadower (juce::Component& target, juce::Colour colour, int radius, juce::Point<int> offset,
                     const juce::Path& shape);
    ~VrnDropShadower() override;

    void paint (juce::Graphics&) override;

    juce::Component* getTarget() const noexcept { return target; }
    const juce::Path& getShape() const noexcept { return shape; }
    int getRenderCount() const noexcept { return cache.getRenderCount(); }

private:
    juce::Component* target;
    juce::Colour shadowColour;
    int shadowRadius;
    juce::Point<int> shadowOffset;
    juce::Path shape;
    CachedShadow cache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnDropShadower)
};
