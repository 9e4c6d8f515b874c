/*
 * Lays out a row of colour buttons and keeps one choice, selectedColour, in step with the tick.
 * The constructor ticks the button matching the current colour; a click then copies the clicked
 * button's own colour into selectedColour and redraws the ticks. The base class supplies the
 * title, the OK button and the close message.
 */
#include "editor/GroupColorPicker.h"

#include "library/TV2DataSets.h"
#include "widgets/VrnSquareButton2.h"

TV2GroupColorPicker::TV2GroupColorPicker (int groupIndex, juce::Colour current)
    : GroupPopup (groupIndex, "SET COLOR FOR GROUP: " + juce::String (groupIndex + 1), "CloseColorPickerForGroup="),
      selectedColour (current),
      tick (makeTickImage())
{
    for (int i = 0; i < (int) TV2DataSets::backgroundColorPalette.size(); ++i)
    {
        const auto colour = buttonColour (i);
        auto* button = colourButtons.add (std::make_unique<VrnSquareButton2> ("", VrnSquareButton2::Momentary, true));
        button->setColour (juce::TextButton::buttonColourId, colour);
        // Each 60-pixel button starts 65 pixels after the last, leaving a 5-pixel gap: button 0 at
        // x 24, button 1 at 89.
        button->setBounds (24 + 65 * i, 320, 60, 60);
        // The comparison includes alpha, so the same RGB at another alpha gets no tick.
        if (colour == selectedColour)
            button->setButtonImage (tick, 1.0f, tickSize, tickSize);
        button->onClick = [this, button] { colourClicked (*button); };
        addAndMakeVisible (button);
    }
}

TV2GroupColorPicker::~TV2GroupColorPicker() = default;

juce::Colour TV2GroupColorPicker::buttonColour (int index)
{
    if (index <= 0)
        return TV2DataSets::GroupDefaultColor;

    const auto& palette = TV2DataSets::backgroundColorPalette;
    const auto entry = palette[(size_t) juce::jmin (index, (int) palette.size() - 1)];
    // Only the alpha is replaced: 0xff336699 becomes 0xc0336699.
    return juce::Colour ((entry.getARGB() & 0x00ffffffu) | 0xc0000000u);
}

juce::Image TV2GroupColorPicker::makeTickImage()
{
    juce::Image image (juce::Image::ARGB, 128, 128, true);
    juce::Graphics g (image);
    juce::Path tickPath;
    tickPath.startNewSubPath (22.0f, 68.0f);
    tickPath.lineTo (52.0f, 98.0f);
    tickPath.lineTo (108.0f, 30.0f);
    g.setColour (juce::Colours::white);
    g.strokePath (tickPath, juce::PathStrokeType (16.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return image;
}

void TV2GroupColorPicker::colourClicked (VrnSquareButton2& clicked)
{
    selectedColour = clicked.findColour (juce::TextButton::buttonColourId);

    for (auto* button : colourButtons)
    {
        // The null image clears the tick from the button chosen before.
        button->setButtonImage (button == &clicked ? tick : juce::Image(), 1.0f, tickSize, tickSize);
        button->repaint();
    }
}
