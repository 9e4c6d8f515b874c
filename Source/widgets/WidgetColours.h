#pragma once

#include <juce_graphics/juce_graphics.h>

/** Colour rules shared by the widgets. */
namespace WidgetColours
{
/** Text drawn over a colour is black when the colour's perceived brightness
    (sqrt (0.241 r^2 + 0.691 g^2 + 0.068 b^2), channels 0 to 1) is 0.5 or
    more, else white; always opaque. */
inline juce::Colour textColourOver (juce::Colour background) noexcept
{
    return background.getPerceivedBrightness() >= 0.5f ? juce::Colours::black : juce::Colours::white;
}

/** The grey that every widget shows while it is disabled. */
inline constexpr juce::uint32 disabledGrey = 0xFF808080;
} // namespace WidgetColours
