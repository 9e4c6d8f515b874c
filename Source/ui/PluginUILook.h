#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of a PluginUI and of everything in it: the framework's V4 look,
    except that a one-line label whose text is too wide for it is drawn in a
    smaller font, down to a readable minimum (TextFit). Caption labels keep
    their font: they size themselves to their text. Message thread only. */
class PluginUILook : public juce::LookAndFeel_V4
{
public:
    juce::Font getLabelFont (juce::Label&) override;
};
