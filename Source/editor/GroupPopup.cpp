/*
 * Builds the title and OK button in the constructor and places them again whenever the size
 * changes; the close message is composed once, at construction, from the command and group index.
 */
#include "editor/GroupPopup.h"

#include "widgets/VrnSquareButton2.h"

GroupPopup::GroupPopup (int groupIndex, const juce::String& title, const juce::String& closeCommand)
    : group (groupIndex)
{
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setFont (juce::Font (22.0f, juce::Font::plain));
    addAndMakeVisible (titleLabel);

    okButton = std::make_unique<VrnSquareButton2> ("OK", VrnSquareButton2::Momentary, true);
    okButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0xffe0e0e0));
    okButton->onClick = [this, message = closeCommand + juce::String (group)] { sendActionMessage (message); };
    addAndMakeVisible (*okButton);
}

// Defined here, where the button class is complete, because the header only forward-declares it
// for the unique_ptr.
GroupPopup::~GroupPopup() = default;

void GroupPopup::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

void GroupPopup::resized()
{
    titleLabel.setBounds (10, 10, 1004, 24);
    okButton->setBounds (getWidth() / 2 - 60, getHeight() - 80, 120, 40);
}
