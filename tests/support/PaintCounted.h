#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testkit
{
/** A component that counts its paints (it must be on the desktop to be
    painted), for tests of what repaints and when. */
template <typename Component>
struct PaintCounted : public Component
{
    using Component::Component;

    void paint (juce::Graphics& g) override
    {
        ++paints;
        Component::paint (g);
    }

    int paints = 0;
};
} // namespace testkit
