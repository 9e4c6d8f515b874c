#pragma once

#include "editor/GroupPopup.h"
#include "widgets/TextFit.h"

/** The popup that chooses a subgroup's pair of output channels: one
    numbered square toggle per output channel (16 a row) and an OK button,
    over the whole main page.

    At most two channels can be on; a third click is refused, and switching
    off the only chosen channel leaves nothing chosen. One channel chosen
    plays both sides of the group's pair into it. Channels the device does
    not offer (shown up to the minimum button count of the settings) carry a
    prohibition sign but can still be chosen.

    OK sends "CloseChannelSelectorForGroup=" + the group index (0-based) on
    the popup's own broadcaster; the editor, listening, stores the choice.
    Owned by the mixer page; message thread only. */
class TV2OutputChannelSelector : public GroupPopup
{
public:
    /** A channel's toggle: its 1-based number, and the prohibition sign when
        the device does not offer the channel. */
    class TV2OutputButton : public juce::ToggleButton, public TextFit::Source
    {
    public:
        TV2OutputButton (int channelNumber, bool available);

        /** The channel number, shrunk to fit inside a margin. */
        juce::Array<TextFit::Slot> getTextSlots (bool everyState) const override;

        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
        void resized() override;

        /** The prohibition sign on a 24 x 24 design: a ring of outer diameter
            24 and inner 18 around (12, 12), crossed from upper left to lower
            right (non-zero winding). */
        static juce::Path makeIcon();

        const int channelNumber;
        const bool available;
        juce::Path icon;

    private:
        juce::Path fittedIcon;
    };

    /** channel1 and channel2 are the group's current pair (0-based); the
        button count is max (availableChannels, minimumButtons). */
    TV2OutputChannelSelector (int availableChannels, int minimumButtons, int group, int channel1, int channel2);
    ~TV2OutputChannelSelector() override;

    /** The chosen channel indices (0-based) in button order; one chosen
        channel is listed twice, none leaves it empty. */
    juce::Array<int> selectedChannels;
    const int availableChannels;

    juce::OwnedArray<TV2OutputButton> channelButtons;

    static constexpr int buttonsPerRow = 16, buttonPitch = 64, buttonSize = 60, firstRowTop = 96;

private:
    void channelClicked (TV2OutputButton& clicked);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TV2OutputChannelSelector)
};
