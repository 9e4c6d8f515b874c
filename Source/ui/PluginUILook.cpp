#include "ui/PluginUILook.h"

#include "widgets/TextFit.h"

juce::Font PluginUILook::getLabelFont (juce::Label& label)
{
    const auto font = label.getFont();
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());

    // A caption label's size comes from this very font; a label that has room
    // for two lines wraps its text instead.
    if (label.getAttachedComponent() != nullptr || area.isEmpty() || (float) area.getHeight() >= 2.0f * font.getHeight())
        return font;

    return TextFit::shrunkToFit (font, label.getText(), (float) area.getWidth());
}
