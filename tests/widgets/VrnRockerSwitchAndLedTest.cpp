#include "support/TestKit.h"
#include "widgets/VrnRealisticLED.h"
#include "widgets/VrnRockerSwitch.h"
#include "widgets/WidgetTestKit.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace
{
const juce::Colour background (0xFF102030), switchColour (0xFFA0A0A0), onColour (0xFF20C020);

std::unique_ptr<VrnRockerSwitch> makeSwitch (int version, int width = 120, bool fullSize = false)
{
    auto s = std::make_unique<VrnRockerSwitch> ("Solo");
    s->setBounds (0, 0, width, 24);
    s->setVisible (true);
    s->setColours (background, juce::Colours::transparentBlack, switchColour, juce::Colours::black, onColour);
    s->setPaintVersion (version);
    s->setFullSize (fullSize);
    return s;
}
} // namespace

TEST (VrnRockerSwitch, ClickSlidesTheCapAcrossAndChangesColour)
{
    for (int version : { 1, 2 })
    {
        SCOPED_TRACE (version);
        auto s = makeSwitch (version);
        int clicks = 0;
        s->onClick = [&] { ++clicks; };

        // Cap on the left ("OFF" look) at the start: version 1 cap is the switch colour.
        auto image = paintToImage (*s);
        EXPECT_EQ (s->getCapPosition(), 0.0f);
        if (version == 1)
            EXPECT_EQ (image.getPixelAt (20, 12), switchColour);

        click (*s);
        EXPECT_TRUE (s->getToggleState());
        EXPECT_EQ (clicks, 1);
        EXPECT_TRUE (s->isSliding());
        EXPECT_EQ (s->getCapPosition(), 0.0f); // the slide starts at the left half

        const auto start = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (testkit::pumpUntil ([&] { return ! s->isSliding(); }, 2000));
        EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 4 * 33.0 - 5.0); // five 33 ms steps
        EXPECT_EQ (s->getCapPosition(), 1.0f);

        image = paintToImage (*s);
        if (version == 1)
        {
            EXPECT_EQ (image.getPixelAt (60, 12), onColour); // cap over the right half, on colour
            EXPECT_EQ (image.getPixelAt (5, 3), background);
        }
        else
        {
            EXPECT_EQ (image.getPixelAt (5, 3), onColour); // body turned to the on colour
            EXPECT_EQ (image.getPixelAt (60, 12), switchColour);
        }
        EXPECT_TRUE (image.getPixelAt (100, 12).isTransparent()); // 80-pixel body
    }
}

TEST (VrnRockerSwitch, CodeChangesJumpRightClicksDoNothing)
{
    auto s = makeSwitch (1);
    s->setToggleState (true, juce::dontSendNotification);
    EXPECT_FALSE (s->isSliding());
    EXPECT_EQ (s->getCapPosition(), 1.0f);
    s->setToggleState (false, juce::sendNotification);
    EXPECT_EQ (s->getCapPosition(), 0.0f);

    int clicks = 0;
    s->onClick = [&] { ++clicks; };
    click (*s, rightButton);
    EXPECT_FALSE (s->getToggleState());
    EXPECT_EQ (clicks, 0);

    // A press released outside the switch still flips it.
    press (*s);
    release (*s, 200.0f, 0.0f);
    EXPECT_TRUE (s->getToggleState());
}

// The switch's own release ends the framework's pressed state: it stayed
// "down", and a change from code (a MIDI or keyboard toggle) right after a
// click left the cap showing on while the switch was off.
TEST (VrnRockerSwitch, ACodeChangeRightAfterAClickMovesTheCap)
{
    auto s = makeSwitch (1);
    click (*s);
    ASSERT_TRUE (s->getToggleState());
    EXPECT_NE (s->getState(), juce::Button::buttonDown);

    // During the click's slide, and after it.
    s->setToggleState (false, juce::sendNotification);
    EXPECT_FALSE (s->isSliding());
    EXPECT_EQ (s->getCapPosition(), 0.0f);

    click (*s);
    ASSERT_TRUE (testkit::pumpUntil ([&] { return ! s->isSliding(); }, 2000));
    EXPECT_EQ (s->getCapPosition(), 1.0f);
    s->setToggleState (false, juce::sendNotification);
    EXPECT_EQ (s->getCapPosition(), 0.0f);
}

TEST (VrnRockerSwitch, FullSizeBodyAndShape)
{
    auto full = makeSwitch (1, 120, true);
    full->setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (full->getShape().getBounds().getWidth(), 120.0f);
    auto image = paintToImage (*full);
    EXPECT_EQ (image.getPixelAt (61, 12), onColour); // cap covers 60 ... 120
    EXPECT_EQ (image.getPixelAt (59, 12).getARGB(), background.getARGB());

    auto narrow = makeSwitch (1, 120, false);
    EXPECT_EQ (narrow->getShape().getBounds().getWidth(), 80.0f);
    narrow->setCornerSize (7.0f);
    EXPECT_FALSE (narrow->getShape().contains (0.5f, 0.5f));
}

TEST (VrnRockerSwitch, OwnEnableGreysAndBlocksClicksButLeavesFrameworkEnable)
{
    auto s = makeSwitch (1);
    s->setEnabled (false);
    EXPECT_FALSE (s->isSwitchEnabled());
    EXPECT_TRUE (s->juce::Component::isEnabled());

    bool self = true, children = true;
    s->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    const auto greyed = paintToImage (*s).getPixelAt (45, 3);
    EXPECT_NE (greyed, background);
    EXPECT_TRUE (near (greyed, background.overlaidWith (juce::Colour (0x80808080))));

    s->setEnabled (true);
    s->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
}

TEST (VrnRealisticLED, BrightnessSetsLampAndGlow)
{
    VrnRealisticLED led;
    led.setBounds (0, 0, 30, 30);

    led.setLevel (0.0);
    EXPECT_EQ (led.brightness, 0.4f);
    EXPECT_EQ (led.getGlowRadius(), 3);
    const auto dim = paintToImage (led).getPixelAt (11, 20); // on the disc, away from the highlight

    led.setLevel (1.0);
    EXPECT_EQ (led.getGlowRadius(), 7);
    const auto bright = paintToImage (led).getPixelAt (11, 20);
    EXPECT_GT (bright.getBrightness(), dim.getBrightness() + 0.4f);
    EXPECT_NEAR (bright.getHue(), 0.0f, 0.02f);

    // The glow reaches further at full brightness.
    led.setLevel (0.4);
    const auto dimEdge = paintToImage (led).getPixelAt (15, 3).getAlpha();
    led.setLevel (1.0);
    const auto brightEdge = paintToImage (led).getPixelAt (15, 3).getAlpha();
    EXPECT_GT (brightEdge, dimEdge);

    for (double bad : { 5.0, -1.0, std::numeric_limits<double>::quiet_NaN() })
    {
        led.setLevel (bad);
        EXPECT_GE (led.brightness, 0.4f);
        EXPECT_LE (led.brightness, 1.0f);
    }
}
