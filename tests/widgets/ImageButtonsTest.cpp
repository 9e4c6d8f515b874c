/*
 * Drives three kinds of image button with synthetic presses, drags and releases, then checks their
 * callbacks, toggle state and painted picture. Filmstrip frames have one plain colour each, so the
 * pixel at a button's centre tells which frame is shown. Most checks build on the state left by
 * the previous click, so their order matters. Long presses are timed with a test clock that is
 * moved by hand, while the fade of the SVG button runs in real time with messages being pumped.
 */
#include "support/TestKit.h"
#include "widgets/ImgToggleButton.h"
#include "widgets/SingleFrameImgButton.h"
#include "widgets/VrnSVGButton.h"
#include "widgets/WidgetTestKit.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace
{
// The position in this array is the frame number, both when a strip is made and when a painted
// pixel is looked up. The colours are opaque, so they can be compared exactly.
const juce::Colour frameColours[] = { juce::Colours::red, juce::Colours::lime, juce::Colours::blue };

/** A filmstrip of 40 x 20 frames in red, green, blue (frame 0 first). */
juce::Image makeStrip (int frames)
{
    // There are three frame colours, so frames must not exceed 3.
    juce::Image strip (juce::Image::ARGB, 40, 20 * frames, true);
    for (int i = 0; i < frames; ++i)
        strip.clear ({ 0, 20 * i, 40, 20 }, frameColours[i]);
    return strip;
}

/** Index of the frame colour painted at the button's centre, or -1. */
int shownFrame (juce::Component& c)
{
    const auto p = paintToImage (c).getPixelAt (c.getWidth() / 2, c.getHeight() / 2);
    for (int i = 0; i < 3; ++i)
        if (p == frameColours[i])
            return i;
    // Reached when the centre shows none of the frame colours, for example a blend of two frames;
    // it then fails every comparison with a real index.
    return -1;
}

// No bounds are set here: the button takes the size of one frame, 40 x 20, from its constructor.
std::unique_ptr<ImgToggleButton> makeToggle (int frames, bool toggle = true, bool reversed = false)
{
    auto b = std::make_unique<ImgToggleButton> (makeStrip (frames), frames, toggle, reversed);
    b->setVisible (true);
    return b;
}

// The rectangle fills its whole 1:2 view box, so the outline's bounds show directly how the
// picture was scaled and placed.
const char* const tallRectangleSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 20"><rect x="0" y="0" width="10" height="20"/></svg>)";
} // namespace

TEST (SingleFrameImgButton, ClicksOnlyWithoutMovementAndStretchesItsPicture)
{
    juce::Image image (juce::Image::ARGB, 2, 2, true);
    image.clear ({ 0, 0, 1, 2 }, juce::Colours::red);
    image.clear ({ 1, 0, 1, 2 }, juce::Colours::blue);

    SingleFrameImgButton button (image);
    button.setBounds (0, 0, 40, 20);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    click (button);
    EXPECT_EQ (clicks, 1);
    press (button);
    // Even 3 pixels of movement suppress the click here, unlike ImgToggleButton, which tolerates a
    // drag of 40.
    release (button, 3.0f, 0.0f); // moved since the press
    EXPECT_EQ (clicks, 1);

    const auto painted = paintToImage (button);
    // The probes sit near the outer ends because stretching two pixels to 40 columns may blend red
    // and blue around the middle.
    EXPECT_EQ (painted.getPixelAt (2, 10), juce::Colours::red);
    EXPECT_EQ (painted.getPixelAt (37, 10), juce::Colours::blue);

    button.onClick = nullptr;
    click (button); // an empty callback is skipped
}

TEST (ImgToggleButton, FrameSelectionForTwoAndThreeFrames)
{
    struct Case
    {
        int frames;
        // With three frames, frame 1 shows during a press in either state and frame 2 means on.
        // With two, frame 1 means on and a press leaves the picture as it was.
        int whilePressedOff, afterFirstClick, whilePressedOn, afterSecondClick;
    };
    const Case cases[] = {
        { 2, 0, 1, 1, 0 }, // no pressed frame
        { 3, 1, 2, 1, 0 }, // frame 1 while pressed
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frames);
        auto b = makeToggle (c.frames);
        EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (0, 0, 40, 20)); // sized to one frame
        EXPECT_EQ (shownFrame (*b), 0);

        press (*b);
        EXPECT_EQ (shownFrame (*b), c.whilePressedOff);
        release (*b);
        EXPECT_TRUE (b->getToggleState());
        EXPECT_EQ (shownFrame (*b), c.afterFirstClick);

        // This press starts from the on state left by the first click, so the picture while
        // pressed is tested from both sides.
        press (*b);
        EXPECT_EQ (shownFrame (*b), c.whilePressedOn);
        release (*b);
        EXPECT_FALSE (b->getToggleState());
        EXPECT_EQ (shownFrame (*b), c.afterSecondClick);
    }
}

TEST (ImgToggleButton, ReversedMomentaryAndBadFrameCounts)
{
    // Reversing swaps only the pictures: off shows frame 1 and on shows frame 0, while the toggle
    // state still turns true on the first click.
    auto reversed = makeToggle (2, true, true);
    EXPECT_EQ (shownFrame (*reversed), 1);
    click (*reversed);
    EXPECT_TRUE (reversed->getToggleState());
    EXPECT_EQ (shownFrame (*reversed), 0);

    auto momentary = makeToggle (3, false);
    int clicks = 0, ups = 0;
    momentary->onClick = [&] { ++clicks; };
    momentary->onMouseUp = [&] (const juce::MouseEvent&) { ++ups; };
    click (*momentary);
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (ups, 1);
    EXPECT_FALSE (momentary->getToggleState());
    EXPECT_EQ (shownFrame (*momentary), 0);

    // Fewer than one frame counts as one: no division by zero, the whole picture shows.
    for (int frames : { 0, -3 })
    {
        ImgToggleButton b (makeStrip (1), frames, true, false);
        EXPECT_EQ (b.getNumFrames(), 1);
        EXPECT_EQ (b.getFrameHeight(), 20);
        b.setVisible (true);
        // The click turns the button on, yet with a single frame only frame 0 can be shown.
        click (b);
        EXPECT_EQ (shownFrame (b), 0);
    }
}

TEST (ImgToggleButton, LongPressRightClickAndDragCancel)
{
    {
        // Press time is read from this clock, which stands still until advance is called, so the
        // limit can be tested to the millisecond.
        WidgetClock::ScopedTestClock clock;
        auto b = makeToggle (3);
        int longPresses = 0;
        b->onLongPress = [&] { ++longPresses; };
        press (*b);

        // A timer that fires early (on real time) does not make a long press.
        testkit::pumpFor (1100);
        EXPECT_EQ (longPresses, 0);
        clock.advance (999);
        EXPECT_EQ (longPresses, 0);
        // 999 + 1 = 1000 ms: reaching the limit exactly already counts as a long press.
        clock.advance (1);
        EXPECT_EQ (longPresses, 1);
        release (*b);
        EXPECT_FALSE (b->getToggleState()); // the release after a long press does nothing
        EXPECT_EQ (shownFrame (*b), 0);
    }
    {
        WidgetClock::ScopedTestClock clock;
        auto b = makeToggle (3); // no onLongPress: no wait, the release toggles
        press (*b);
        clock.advance (1200);
        release (*b);
        EXPECT_TRUE (b->getToggleState());
    }
    {
        auto b = makeToggle (3);
        int rightClicks = 0;
        b->onRightClick = [&] { ++rightClicks; };
        // A right click runs its own callback and leaves both the toggle state and the picture
        // alone.
        click (*b, rightButton);
        EXPECT_EQ (rightClicks, 1);
        EXPECT_FALSE (b->getToggleState());
        EXPECT_EQ (shownFrame (*b), 0);
    }
    // The pair brackets the limit: a drag of 40 still toggles on release, 41 cancels.
    for (auto [distance, toggles] : { std::pair{ 41.0f, false }, std::pair{ 40.0f, true } })
    {
        SCOPED_TRACE (distance);
        auto b = makeToggle (2);
        press (*b);
        dragBy (*b, distance, 0.0f);
        // The release carries the same distance as the drag, so the pointer does not seem to jump
        // back to the button first.
        release (*b, distance, 0.0f);
        EXPECT_EQ (b->getToggleState(), toggles);
    }
}

TEST (VrnSVGButton, OutlineFitsBoundsAndBadSvgLeavesTextsOnly)
{
    VrnSVGButton button (true);
    button.setBounds (0, 0, 40, 40);
    ASSERT_TRUE (button.setSVG (tallRectangleSvg));
    // The 10 x 20 picture is scaled by 2 to fit the height of 40, giving a width of 20, and is
    // centred at x = (40 - 20) / 2 = 10.
    const auto bounds = button.getOutline().getBounds();
    EXPECT_NEAR (bounds.getX(), 10.0f, 0.01f);
    EXPECT_NEAR (bounds.getWidth(), 20.0f, 0.01f);
    EXPECT_NEAR (bounds.getHeight(), 40.0f, 0.01f);

    for (const char* bad : { "", "not xml", "<svg", "<notsvg/>" })
    {
        SCOPED_TRACE (bad);
        button.setTexts ("ON", "OFF");
        // The first bad text follows a valid picture, so the empty outline also shows that a
        // failed load drops the old picture instead of keeping it.
        button.setSVG (bad);
        EXPECT_TRUE (button.getOutline().isEmpty());
        paintToImage (button); // paints the texts only, without failing
    }
}

TEST (VrnSVGButton, ToggleTintsAndDisabledGrey)
{
    juce::Component parent;
    VrnSVGButton button (true);
    parent.addAndMakeVisible (button);
    button.setBounds (0, 0, 40, 40);
    // For a toggle button the first colour is the tint when on and the second the tint when off.
    button.setColours (juce::Colour (0xFFE0E0E0), juce::Colour (0xFF303030));
    button.setSVG (tallRectangleSvg);

    EXPECT_EQ (paintToImage (button).getPixelAt (20, 20), juce::Colour (0xFF303030));
    click (button);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (paintToImage (button).getPixelAt (20, 20), juce::Colour (0xFFE0E0E0));

    // Only the parent is disabled, and the button is still on: the inherited state must count, and
    // grey must win over the on tint.
    parent.setEnabled (false);
    EXPECT_EQ (paintToImage (button).getPixelAt (20, 20), juce::Colour (0xFF808080));
}

TEST (VrnSVGButton, MomentaryPressFlashesAndFadesBack)
{
    VrnSVGButton button (false); // 250 ms fade by default
    button.setVisible (true);
    button.setBounds (0, 0, 40, 40);
    // For a momentary button the first colour is the tint at rest and the second the one it jumps
    // to when pressed.
    button.setColours (juce::Colours::white, juce::Colours::black);
    button.setSVG (tallRectangleSvg);
    int presses = 0, clicks = 0;
    button.onPress = [&] { ++presses; };
    button.onClick = [&] { ++clicks; };

    EXPECT_EQ (button.getCurrentTint(), juce::Colours::white);
    press (button);
    EXPECT_EQ (presses, 1);
    EXPECT_EQ (button.getCurrentTint(), juce::Colours::black);
    release (button);
    EXPECT_EQ (clicks, 1);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The fade advances only while messages are handled, so the wait has to pump them; 3000 ms is
    // merely the point of giving up.
    ASSERT_TRUE (testkit::pumpUntil ([&] { return button.getFlash() <= 0.0f; }, 3000));
    // Six ticks cover 240 ms, short of the 250 ms fade, so a seventh is needed. The bound of 240
    // leaves a tick of slack for timer jitter.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 240.0); // seven 40 ms ticks
    EXPECT_EQ (button.getCurrentTint(), juce::Colours::white);

    // Fade times that would never fade out are clamped.
    for (float ms : { 0.0f, -100.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        VrnSVGButton b (false, ms);
        EXPECT_GT (b.getFlashStep(), 0.0f);
        // The comparison above already fails for NaN; this one rejects infinity, which dividing by
        // a fade time of 0 would give.
        EXPECT_TRUE (std::isfinite (b.getFlashStep()));
    }
}
