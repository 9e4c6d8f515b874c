// The editor's value bubble (texts, identity, shadow) and the typed value
// entry of a slider, with and without value conversions.
#include "editor/EditorTestSupport.h"

#include "widgets/MobileStyleTextEditor.h"
#include "widgets/VrnLongPressSlider.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace editortest;

namespace
{
class ValueBubblesTest : public EditorTest
{
protected:
    ValueBubbles& bubbles() const { return *pages().valueBubbles; }
};
} // namespace

TEST_F (ValueBubblesTest, BubbleTexts)
{
    struct Case
    {
        const char* id;
        double value;
        bool synced, hasSong;
        const char* text;
    };
    // Pan is the distance from the middle, so 0.495 gives 1% and still reads Center. A synced
    // delay picks a note length and stays on the last one, 1/32, for values past 1.0; without a
    // song it falls back to a plain percentage, 10% for 0.1. The text duration drops the fraction:
    // 2.5 reads 2 Seconds. An unlisted slider shows a percentage, with its prefix accepted in
    // capitals, and an ID that isn't a slider's gives no text.
    const Case cases[] {
        { "sld_Channel_Pan", 0.5, false, true, "0%Center" },
        { "sld_Channel_Pan", 0.0, false, true, "100%Left" },
        { "sld_Channel_Pan", 0.495, false, true, "1%Center" },
        { "sld_Channel_Pan", 1.0, false, true, "100%Right" },
        { "sld_Channel_Volume", 1.0, false, true, "6.0 dB" },
        { "sld_Channel_Volume", 0.0, false, true, "-72.0 dB" },
        { "sld_Delay_Time", 0.4, true, true, "1/4" },
        { "sld_Delay_Time", 1.0, true, true, "1/32" },
        { "sld_Delay_Time", 7.0, true, true, "1/32" },
        { "sld_Delay_Time", 0.1, false, true, "500.0 ms" },
        { "sld_Delay_Time", 0.1, true, false, "10%" },
        { "sld_MarkerEvent_TextDuration", 1.0, false, true, "1 Second" },
        { "sld_MarkerEvent_TextDuration", 2.5, false, true, "2 Seconds" },
        { "sld_MarkerEvent_TextDuration", 0.0, false, true, "OFF" },
        { "sld_ChannelDyn_Threshold", -12.5, false, true, "-12.50 dB" },
        { "sld_ChannelDyn_Attack", 5.04, false, true, "5.0 ms" },
        { "sld_ChannelDyn_Ratio", 4.0, false, true, "4.0" },
        { "sld_Delay_LowPass", 8000.0, false, true, "8000.0 Hz" },
        { "sld_PitchShift", -2.0, false, true, "-2.00 Semitones" },
        { "sld_PlaySpeed", 1.25, false, true, "1.25" },
        { "SLD_Other", 0.333, false, true, "33%" },
        { "knb_Other", 0.5, false, true, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ValueBubbles::bubbleText (c.id, c.value, c.synced, c.hasSong), juce::String (c.text))
            << c.id << " " << c.value;
}

TEST_F (ValueBubblesTest, TheBubbleShowsAboveThePressedControlWithItsSlidersIdentity)
{
    open();
    auto* bubble = bubbles().getBubble();
    ASSERT_NE (bubble, nullptr);
    EXPECT_NE (bubble->getComponentEffect(), nullptr) << "the shadow";

    bubbles().ShowBubbleForParameter ("sld_PitchShift", 1.0);
    EXPECT_TRUE (bubble->isVisible());
    EXPECT_EQ (bubble->getComponentID(), "BubbleFor=sld_PitchShift");

    // Hidden first, because the call before left it showing; only then does the check prove that a
    // button's ID doesn't bring the bubble up.
    bubble->setVisible (false);
    bubbles().ShowBubbleForParameter ("btn_Main_Lock", 1.0);
    EXPECT_FALSE (bubble->isVisible());
}

// With conversions the form shows and reads the converted value; without,
// the range is the title and the typed value is kept within it. The form
// takes as many characters as the range needs.
TEST_F (ValueBubblesTest, TypedValuesLandWhereTypedWithinTheRange)
{
    open();
    auto* volume = dynamic_cast<VrnLongPressSlider*> (ui().getChildComponentByID ("sld_Channel_Volume"));
    ASSERT_NE (volume, nullptr);
    volume->setValue (1.0, juce::dontSendNotification);
    bubbles().SliderValueEnterForm (*volume);
    ASSERT_NE (visibleTextForm(), nullptr);
    EXPECT_EQ (visibleTextForm()->getTitleLabel().getText(), volume->getHelpText());
    EXPECT_EQ (visibleTextForm()->getTextField().getText(), "6.0");
    typeIntoVisibleTextForm ("-6");
    // The volume curve spans 78 dB, from -72 to 6, with an exponent of 3.5. Typing -6 is 66 dB
    // above the bottom, so the slider lands at (66 / 78) ^ 3.5, about 0.557.
    EXPECT_NEAR (volume->getValue(), std::pow (66.0 / 78.0, 3.5), 1e-9);

    // A slider of its own, outside the editor's components and without conversions, so the form
    // shows the plain number 10 with no decimals added.
    VrnLongPressSlider wide (VrnLongPressSlider::linearVerticalDrag, false);
    wide.setRange (0.0, 5000.0);
    wide.setValue (10.0);
    bubbles().SliderValueEnterForm (wide);
    EXPECT_EQ (visibleTextForm()->getTitleLabel().getText(), "Enter a value between 0 and 5000: ");
    EXPECT_EQ (visibleTextForm()->getTextField().getText(), "10");
    // Six characters for a range whose end has four digits: a field limited to the digits of 5000
    // would cut the fraction off.
    typeIntoVisibleTextForm ("4999.5");
    EXPECT_EQ (wide.getValue(), 4999.5);

    VrnLongPressSlider unit (VrnLongPressSlider::linearVerticalDrag, false);
    unit.setRange (0.0, 1.0);
    // Numbers outside the range go to its nearer end, -5 to 0 and 7 to 1. Empty text and text that
    // isn't a number both count as 0.
    const std::pair<const char*, double> typed[] { { "-5", 0.0 }, { "", 0.0 }, { "7", 1.0 }, { "0.25", 0.25 },
                                                   { "x", 0.0 } };
    for (const auto& [text, expected] : typed)
    {
        // Starts from 0.5, which is none of the expected results, so a form that left the slider
        // alone would fail in every case.
        unit.setValue (0.5);
        bubbles().SliderValueEnterForm (unit);
        typeIntoVisibleTextForm (text);
        EXPECT_EQ (unit.getValue(), expected) << "\"" << text << "\"";
    }
}
