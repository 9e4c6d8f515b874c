// The subgroups' output-channel selector and colour picker: what they
// offer, their choice rules, what OK stores, and that their messages act
// only on the popup that is open for the group they name.
#include "editor/MixerTestSupport.h"

#include "editor/GroupColorPicker.h"
#include "editor/OutputChannelSelector.h"
#include "library/TV2DataSets.h"
#include "widgets/VrnSquareButton2.h"

using namespace editortest;
using namespace TV2DataSets;

namespace
{
class GroupPopupsTest : public MixerTest
{
protected:
    void showGroups (int deviceOutputs = deviceChannels)
    {
        openWithSong();
        processor->numDeviceOutputs = deviceOutputs;
        showSong();
    }

    void send (const juce::String& message) { editor->actionListenerCallback (message); }

    TV2OutputChannelSelector* selector() const { return mixer().channelSelector.get(); }
    TV2GroupColorPicker* picker() const { return mixer().colorPicker.get(); }

    /** A user's click: the button toggles, then its click handler runs. */
    static void press (juce::Button& button)
    {
        button.triggerClick();
        testkit::pumpFor (5);
    }

    bool channelOn (int m) const { return selector()->channelButtons[m]->getToggleState(); }

    /** The peak of an output channel over a few dozen blocks. */
    float loudness (int channel)
    {
        float peak = 0.0f;
        for (int i = 0; i < 60; ++i)
            peak = juce::jmax (peak, render().getMagnitude (channel, 0, blockSize));
        return peak;
    }
};
} // namespace

//==============================================================================
// One numbered button per output channel (at least SetMinOutputs), sixteen
// a row from 96 pixels down; channels the device lacks carry the sign.
TEST_F (GroupPopupsTest, TheSelectorOffersEveryDeviceOutputInRowsOfSixteen)
{
    struct Case
    {
        int deviceOutputs;
        const char* minimum;
        int buttons;
        juce::Rectangle<int> lastButton;
    };

    const Case cases[] = {
        { 2, "2", 2, { 66, 96, 60, 60 } },
        { 16, "2", 16, { 15 * 64 + 2, 96, 60, 60 } },
        { 128, "2", 128, { 15 * 64 + 2, 7 * 64 + 96, 60, 60 } },
        { 2, "8", 8, { 7 * 64 + 2, 96, 60, 60 } },
        { 2, "100000", 128, { 15 * 64 + 2, 7 * 64 + 96, 60, 60 } }, // beyond the settings' range
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.deviceOutputs) + " outputs, minimum " + c.minimum);
        showGroups (c.deviceOutputs);
        processor->SetGlobalOption ("SetMinOutputs", c.minimum);
        send ("OpenChannelSelectorForGroup=2");

        ASSERT_NE (selector(), nullptr);
        auto& popup = *selector();
        EXPECT_EQ (popup.group, 2);
        EXPECT_EQ (popup.getParentComponent(), page ("panel_main"));
        EXPECT_EQ (popup.getBounds(), page ("panel_main")->getLocalBounds());
        EXPECT_EQ (popup.titleLabel.getText(),
                   "SELECT OUTPUT CHANNELS FOR GROUP: 3 - AVAILABLE CHANNELS: " + juce::String (c.deviceOutputs) + ".");
        ASSERT_EQ (popup.channelButtons.size(), c.buttons);
        EXPECT_EQ (popup.channelButtons.getLast()->getBounds(), c.lastButton);
        for (int m = 0; m < c.buttons; ++m)
        {
            EXPECT_EQ (popup.channelButtons[m]->channelNumber, m + 1);
            EXPECT_EQ (popup.channelButtons[m]->available, m < c.deviceOutputs);
        }
        EXPECT_EQ (popup.okButton->getBounds(),
                   juce::Rectangle<int> (popup.getWidth() / 2 - 60, popup.getHeight() - 80, 120, 40));
        editor.reset();
        processor.reset();
    }
}

/*  The group's pair starts chosen; at most two channels can be on; OK
    stores the choice in the group, whose sound then comes out of the new
    pair. One channel plays both sides into it; none routes to the first
    output. */
TEST_F (GroupPopupsTest, TheChosenPairReachesTheSubgroupsRouting)
{
    openWithSong();
    addTrack ("Bass", 0, stem ("bass.wav", 4.0)).OutputSubGroup = { 2 };
    song->subGroups[2].Channel1 = 0;
    song->subGroups[2].Channel2 = 1;
    showSong();
    processor->Transport (true);
    EXPECT_GT (loudness (0), 0.01f);

    send ("OpenChannelSelectorForGroup=2");
    ASSERT_NE (selector(), nullptr);
    EXPECT_TRUE (channelOn (0) && channelOn (1) && ! channelOn (2));

    press (*selector()->channelButtons[4]);
    EXPECT_FALSE (channelOn (4)) << "a third channel is refused";
    press (*selector()->channelButtons[0]);
    press (*selector()->channelButtons[1]);
    press (*selector()->channelButtons[4]);
    press (*selector()->channelButtons[5]);
    EXPECT_EQ (selector()->selectedChannels, juce::Array<int> ({ 4, 5 }));

    press (*selector()->okButton);
    auto& record = song->subGroups[2];
    ASSERT_TRUE (testkit::pumpUntil ([&record] { return record.Channel1 == 4; }));
    EXPECT_EQ (record.Channel2, 5);
    EXPECT_FALSE (selector()->isVisible()) << "the popup fades out";
    EXPECT_EQ (mixer().subGroupStrips[2]->knownOutputCount, deviceChannels);

    loudness (4); // the old routing's block drains
    EXPECT_GT (loudness (4), 0.01f);
    EXPECT_GT (loudness (5), 0.01f);
    EXPECT_EQ (loudness (0), 0.0f);

    const struct
    {
        std::vector<int> clicks; // from the stored pair 4, 5
        int channel1, channel2;
    } choices[] = {
        { { 5 }, 4, 4 },     // only channel 5 (index 4): both sides
        { { 4, 5 }, 0, 0 },  // nothing chosen: the first output
    };

    for (const auto& choice : choices)
    {
        record.Channel1 = 4;
        record.Channel2 = 5;
        send ("OpenChannelSelectorForGroup=2");
        for (auto m : choice.clicks)
            press (*selector()->channelButtons[m]);
        send ("CloseChannelSelectorForGroup=2");
        EXPECT_EQ (record.Channel1, choice.channel1);
        EXPECT_EQ (record.Channel2, choice.channel2);
    }
    processor->Transport (false);
}

// A message acts only on the popup it names: the right kind, open, and for
// that group; malformed or out-of-range groups and a missing song open none.
TEST_F (GroupPopupsTest, PopupMessagesActOnlyOnTheOpenPopupOfTheirGroup)
{
    showGroups();
    auto& record = song->subGroups[3];
    record.Channel1 = 2;
    record.Channel2 = 3;
    const auto colour = record.GroupColor;

    for (auto* bad : { "x", "-1", "8", "", "3x", "03 " })
    {
        SCOPED_TRACE (bad);
        send (juce::String ("OpenChannelSelectorForGroup=") + bad);
        send (juce::String ("OpenColorPickerForGroup=") + bad);
        EXPECT_EQ (selector(), nullptr);
        EXPECT_EQ (picker(), nullptr);
    }

    // Closing what is not open changes nothing.
    send ("CloseChannelSelectorForGroup=3");
    send ("CloseColorPickerForGroup=3");

    send ("OpenChannelSelectorForGroup=3");
    send ("OpenColorPickerForGroup=3");
    press (*selector()->channelButtons[2]);
    press (*picker()->colourButtons[5]);
    send ("CloseChannelSelectorForGroup=4"); // another group's message
    send ("CloseColorPickerForGroup=5");
    EXPECT_EQ (record.Channel1, 2);
    EXPECT_EQ (record.Channel2, 3);
    EXPECT_EQ (record.GroupColor, colour);
    EXPECT_TRUE (selector()->isVisible() && picker()->isVisible());

    // Opening again replaces the popup, starting from the stored choice.
    send ("OpenChannelSelectorForGroup=3");
    EXPECT_TRUE (channelOn (2) && channelOn (3));

    processor->selectSongByID (99);
    mixer().CreateMixer();
    send ("OpenChannelSelectorForGroup=1");
    EXPECT_EQ (selector()->group, 3) << "no popup opens without a song";
}

//==============================================================================
/*  The palette's buttons (the group default first, then palette colours at
    alpha 0xC0), the current colour ticked, the tick following each click,
    and OK storing the last choice in the group, which shows it. */
TEST_F (GroupPopupsTest, TheColourPickersChoiceIsStoredAndShown)
{
    showGroups();
    auto& record = song->subGroups[1];
    record.GroupColor = TV2GroupColorPicker::buttonColour (3);
    send ("OpenColorPickerForGroup=1");
    ASSERT_NE (picker(), nullptr);
    auto& popup = *picker();

    EXPECT_EQ (popup.titleLabel.getText(), "SET COLOR FOR GROUP: 2");
    ASSERT_EQ (popup.colourButtons.size(), (int) backgroundColorPalette.size());
    EXPECT_EQ (popup.colourButtons[0]->findColour (juce::TextButton::buttonColourId), GroupDefaultColor);
    EXPECT_EQ (popup.colourButtons[14]->getBounds(), juce::Rectangle<int> (24 + 65 * 14, 320, 60, 60));

    // Each opening makes a new picker: the one shown now is asked.
    const auto ticked = [this]
    {
        juce::Array<int> buttons;
        const auto& shown = *picker();
        for (int i = 0; i < shown.colourButtons.size(); ++i)
            if (shown.colourButtons[i]->hasButtonImage())
                buttons.add (i);
        return buttons;
    };

    EXPECT_EQ (ticked(), juce::Array<int> ({ 3 }));
    press (*popup.colourButtons[7]);
    press (*popup.colourButtons[9]);
    EXPECT_EQ (ticked(), juce::Array<int> ({ 9 })) << "only the last choice";

    const auto chosen = backgroundColorPalette[9].withAlpha ((juce::uint8) 0xc0);
    EXPECT_EQ (popup.selectedColour, chosen);
    press (*popup.okButton);
    ASSERT_TRUE (testkit::pumpUntil ([&] { return record.GroupColor == chosen; }));

    // The strip's face takes the colour.
    auto& strip = *mixer().subGroupStrips[1];
    juce::Image face (juce::Image::ARGB, strip.getWidth(), strip.getHeight(), true);
    {
        juce::Graphics g (face);
        strip.paint (g);
    }
    const auto shown = face.getPixelAt (2, 2);
    EXPECT_EQ (shown.getAlpha(), chosen.getAlpha());
    EXPECT_NEAR (shown.getRed(), chosen.getRed(), 1);
    EXPECT_NEAR (shown.getGreen(), chosen.getGreen(), 1);
    EXPECT_NEAR (shown.getBlue(), chosen.getBlue(), 1);

    // Colours no button carries: no tick, and OK without a click keeps them.
    for (auto other : { juce::Colour (0xff123456), backgroundColorPalette[4].withAlpha ((juce::uint8) 0xff) })
    {
        record.GroupColor = other;
        send ("OpenColorPickerForGroup=1");
        ASSERT_NE (picker(), nullptr);
        EXPECT_TRUE (ticked().isEmpty());
        send ("CloseColorPickerForGroup=1");
        EXPECT_EQ (record.GroupColor, other);
    }
}

// The prohibition sign: a ring with a hole, crossed by a bar.
TEST (OutputButtonIcon, IsARingCrossedFromUpperLeftToLowerRight)
{
    const auto icon = TV2OutputChannelSelector::TV2OutputButton::makeIcon();
    EXPECT_TRUE (icon.contains (12.0f, 1.0f)) << "the ring";
    EXPECT_TRUE (icon.contains (23.0f, 12.0f)) << "the ring";
    EXPECT_FALSE (icon.contains (12.0f, 5.0f)) << "the hole";
    EXPECT_FALSE (icon.contains (19.0f, 8.0f)) << "the hole";
    EXPECT_TRUE (icon.contains (7.0f, 7.0f)) << "the bar";
    EXPECT_TRUE (icon.contains (17.0f, 17.0f)) << "the bar";
    EXPECT_FALSE (icon.contains (7.0f, 17.0f)) << "no second bar";
}
