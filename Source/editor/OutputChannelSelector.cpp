/*
 * Draws the numbered channel toggles and keeps the chosen pair in step with them. The buttons'
 * toggle states are the source: each click first corrects the clicked button when too many are on,
 * then rebuilds selectedChannels from all of them. Drawing uses a copy of the icon that is scaled
 * on each resize.
 */
#include "editor/OutputChannelSelector.h"

#include "widgets/WidgetColours.h"

namespace
{
constexpr juce::uint32 channelColour = 0xff808080;
} // namespace

//==============================================================================
TV2OutputChannelSelector::TV2OutputButton::TV2OutputButton (int number, bool channelExists)
    : juce::ToggleButton (juce::String (number)), channelNumber (number), available (channelExists), icon (makeIcon())
{
    setColour (juce::TextButton::buttonColourId, juce::Colour (channelColour));
}

juce::Path TV2OutputChannelSelector::TV2OutputButton::makeIcon()
{
    juce::Path p;
    p.setUsingNonZeroWinding (true);

    // The ring: the outer circle one way round, the inner one the other way,
    // so the inside is a hole under the non-zero rule.
    p.addCentredArc (12.0f, 12.0f, 12.0f, 12.0f, 0.0f, 0.0f, juce::MathConstants<float>::twoPi, true);
    p.closeSubPath();
    p.addCentredArc (12.0f, 12.0f, 9.0f, 9.0f, 0.0f, juce::MathConstants<float>::twoPi, 0.0f, true);
    p.closeSubPath();

    // The bar, turning the same way as the outer circle.
    juce::Path bar;
    // Centred on the origin so that the 45 degree turn keeps it centred, then moved to (12, 12).
    // Its half length of 10.5 ends inside the ring, between the radii 9 and 12.
    bar.addRectangle (-10.5f, -1.5f, 21.0f, 3.0f);
    bar.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi / 4.0f).translated (12.0f, 12.0f));
    p.addPath (bar);
    return p;
}

void TV2OutputChannelSelector::TV2OutputButton::resized()
{
    // Starts from the unscaled icon each time, so that repeated resizes do not add up. A 60-pixel
    // button leaves 52 pixels inside the margin, a scale of 52 / 24.
    fittedIcon = icon;
    const auto area = getLocalBounds().reduced (4).toFloat();
    if (! area.isEmpty())
        fittedIcon.applyTransform (icon.getTransformToScaleToFit (area, true));
}

void TV2OutputChannelSelector::TV2OutputButton::paintButton (juce::Graphics& g, bool, bool)
{
    auto background = findColour (juce::TextButton::buttonColourId);
    if (getToggleState())
        background = background.withLightness (0.75f).withSaturation (0.85f);

    g.setColour (background);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);

    // Drawn before the number, which therefore stays readable on top of the sign.
    if (! available)
    {
        g.setColour (background.interpolatedWith (juce::Colours::black, 0.25f));
        g.fillPath (fittedIcon);
    }

    const auto slot = getTextSlots (false).getFirst();
    g.setColour (WidgetColours::textColourOver (background));
    g.setFont (slot.font);
    g.drawFittedText (slot.text, slot.area.toNearestInt(), slot.justification, 1);
}

juce::Array<TextFit::Slot> TV2OutputChannelSelector::TV2OutputButton::getTextSlots (bool) const
{
    return { TextFit::buttonSlot (juce::String (channelNumber), juce::Font (juce::jmax (0.6f * (float) getHeight(), 14.0f)),
                                  getLocalBounds()) };
}

//==============================================================================
TV2OutputChannelSelector::TV2OutputChannelSelector (int channelsOffered, int minimumButtons, int groupIndex,
                                                    int channel1, int channel2)
    : GroupPopup (groupIndex,
                  "SELECT OUTPUT CHANNELS FOR GROUP: " + juce::String (groupIndex + 1)
                      + " - AVAILABLE CHANNELS: " + juce::String (channelsOffered) + ".",
                  "CloseChannelSelectorForGroup="),
      availableChannels (channelsOffered)
{
    // Kept as passed, even for a channel without a button, until the first click rebuilds the
    // list.
    selectedChannels.add (channel1, channel2);

    // With 2 channels offered and a minimum of 8, eight buttons are made and numbers 3 to 8 carry
    // the sign.
    const auto count = juce::jmax (availableChannels, minimumButtons);
    for (int m = 0; m < count; ++m)
    {
        auto* button = channelButtons.add (std::make_unique<TV2OutputButton> (m + 1, m < availableChannels));
        button->setToggleState (m == channel1 || m == channel2, juce::dontSendNotification);
        // Index 17 falls in column 1 of row 1, so at x = 66 and y = 160.
        button->setBounds ((m % buttonsPerRow) * buttonPitch + 2, (m / buttonsPerRow) * buttonPitch + firstRowTop,
                           buttonSize, buttonSize);
        button->onClick = [this, button] { channelClicked (*button); };
        addAndMakeVisible (button);
    }
}

TV2OutputChannelSelector::~TV2OutputChannelSelector() = default;

void TV2OutputChannelSelector::channelClicked (TV2OutputButton& clicked)
{
    // The clicked button has already changed its state when onClick runs, so it is part of this
    // count.
    int on = 0;
    for (auto* button : channelButtons)
        on += button->getToggleState() ? 1 : 0;

    // With 1 and 2 on, a click on 5 counts three and switches 5 off again. At zero the clicked
    // button is off already, so this changes nothing.
    if (on == 0 || on > 2)
        clicked.setToggleState (false, juce::dontSendNotification);

    // Rebuilt in button order, so the lower channel comes first whichever was clicked first.
    selectedChannels.clearQuick();
    for (int m = 0; m < channelButtons.size(); ++m)
        if (channelButtons.getUnchecked (m)->getToggleState())
            selectedChannels.add (m);

    if (selectedChannels.size() == 1)
        selectedChannels.add (selectedChannels.getFirst());
}
