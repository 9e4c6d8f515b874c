// The on-screen keyboard: clicks and right clicks, overlays, the velocity
// bubble and its arithmetic.
#include <gtest/gtest.h>

#include "support/SyntheticMouse.h"
#include "support/TestKit.h"
#include "widgets/MidiKeyboardWithOverlays.h"

namespace
{
/** Two octaves from middle C, 100 pixels high, 20-pixel white keys. */
struct Keyboard
{
    // The range 60 to 84 has 15 white keys, and 15 x 20 pixels is exactly the 300-pixel width, so
    // every key is in view and no position depends on scrolling.
    Keyboard()
    {
        keys.setAvailableRange (60, 84);
        keys.setScrollButtonsVisible (false);
        keys.setKeyWidth (20.0f);
        keys.setLowestVisibleKey (60);
        keys.setBounds (0, 0, 300, 100);
    }

    // For a white key this is y 40, where the black keys still reach down on either side, so x has
    // to stay at the key's middle to hit the key that was asked for.
    juce::Point<float> centreOf (int note) const
    {
        const auto r = keys.getRectangleForKey (note);
        return { r.getCentreX(), r.getY() + r.getHeight() * 0.4f };
    }

    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, keys.getWidth(), keys.getHeight(), true);
        juce::Graphics g (image);
        keys.paintEntireComponent (g, false);
        return image;
    }

    // The keyboard is built on this state, so the state is declared first: it is then constructed
    // before keys and destroyed after it.
    juce::MidiKeyboardState state;
    MidiKeyboardWithOverlays keys { state, juce::KeyboardComponentBase::horizontalKeyboard };
};
} // namespace

TEST (MidiKeyboardWithOverlays, LeftClickPlaysRightClickOnlyReportsTheKey)
{
    Keyboard k;
    testkit::ScopedWindow window (k.keys);
    testkit::SyntheticMouse mouse (k.keys);

    juce::Array<int> rightClicks;
    k.keys.onKeyRightClick = [&] (int note) { rightClicks.add (note); };

    mouse.press (k.centreOf (64));
    EXPECT_TRUE (k.state.isNoteOn (1, 64));
    mouse.release (k.centreOf (64));
    EXPECT_FALSE (k.state.isNoteOn (1, 64));

    mouse.advance (1000);
    mouse.press (k.centreOf (62), juce::ModifierKeys::rightButtonModifier);
    // The mask 0xffff has one bit for each of the 16 MIDI channels, so a note started on a channel
    // other than 1 would be caught too.
    EXPECT_FALSE (k.state.isNoteOnForChannels (0xffff, 62)) << "a right click must never sound";
    mouse.release (k.centreOf (62));
    // Comparing the whole list also shows that the left click on 64 reported nothing.
    EXPECT_EQ (rightClicks, juce::Array<int> (62));

    // Control with the left button counts as a right click too.
    mouse.advance (1000);
    mouse.press (k.centreOf (61), juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    EXPECT_FALSE (k.state.isNoteOnForChannels (0xffff, 61));
    mouse.release (k.centreOf (61));
    EXPECT_EQ (rightClicks, juce::Array<int> (62, 61));
}

TEST (MidiKeyboardWithOverlays, RightClickReleasedOutsideReportsMinusOneAndUnsetCallbackDoesNothing)
{
    Keyboard k;
    k.keys.setBounds (0, 0, 300, 100);
    // The parent is larger than the keyboard, so (350, 150) is inside the window but off the keys.
    // The keyboard sits at the parent's origin, so centreOf gives valid window positions.
    juce::Component window;
    window.setBounds (0, 0, 400, 200);
    window.addAndMakeVisible (k.keys);
    testkit::ScopedWindow scoped (window);
    testkit::SyntheticMouse mouse (window);

    // No callback is set during this first press and release, which covers the unset case.
    mouse.press (k.centreOf (65), juce::ModifierKeys::rightButtonModifier);
    mouse.release ({ 350.0f, 150.0f });
    EXPECT_FALSE (k.state.isNoteOnForChannels (0xffff, 65));

    juce::Array<int> rightClicks;
    k.keys.onKeyRightClick = [&] (int note) { rightClicks.add (note); };
    mouse.advance (1000);
    mouse.press (k.centreOf (65), juce::ModifierKeys::rightButtonModifier);
    mouse.drag ({ 350.0f, 150.0f });
    mouse.release ({ 350.0f, 150.0f });
    // The press was on 65, yet the single report is -1: what counts is the key under the pointer
    // at release, not the one pressed.
    EXPECT_EQ (rightClicks, juce::Array<int> (-1));
    EXPECT_FALSE (k.state.isNoteOnForChannels (0xffff, 65));
}

TEST (MidiKeyboardWithOverlays, OverlaysUseTheirColourOrTheDefaultOfTheKeyKindAndOnlyTheFirstPerNote)
{
    Keyboard k;
    const auto plain = k.paint();

    const auto white = k.keys.getRectangleForKey (60);
    const auto black = k.keys.getRectangleForKey (61);
    const auto e = k.keys.getRectangleForKey (64);
    const juce::Rectangle<float> whiteSpot (white.getX() + 4.0f, 80.0f, 10.0f, 10.0f);
    const juce::Rectangle<float> blackSpot (black.getX() + 3.0f, 30.0f, 6.0f, 10.0f);
    const juce::Rectangle<float> eSpot (e.getX() + 4.0f, 80.0f, 10.0f, 10.0f);

    // A default-constructed colour is transparent and stands for "use the default": half-opaque
    // red on a white key, half-opaque yellow on a black one. Over pure white, the red gives about
    // (255, 127, 127).
    k.keys.overlays.add ({ 60, whiteSpot, juce::Colour() });
    k.keys.overlays.add ({ 61, blackSpot, juce::Colour() });
    k.keys.overlays.add ({ 64, eSpot, juce::Colour (0xFF00FF00) });
    // This covers the same rectangle as the entry before it, so if it were drawn as well the spot
    // would turn blue instead of green.
    k.keys.overlays.add ({ 64, eSpot, juce::Colour (0xFF0000FF) });
    const auto marked = k.paint();

    const auto expectNear = [] (juce::Colour actual, juce::Colour expected)
    {
        EXPECT_NEAR (actual.getRed(), expected.getRed(), 2);
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 2);
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 2);
    };

    const auto at = [] (const juce::Image& image, juce::Rectangle<float> r)
    {
        return image.getPixelAt ((int) r.getCentreX(), (int) r.getCentreY());
    };

    expectNear (at (marked, whiteSpot), at (plain, whiteSpot).overlaidWith (juce::Colour (0x80FF0000)));
    expectNear (at (marked, blackSpot), at (plain, blackSpot).overlaidWith (juce::Colour (0x80FFFF00)));
    expectNear (at (marked, eSpot), juce::Colour (0xFF00FF00));
}

TEST (MidiKeyboardWithOverlays, NoteNumbersShowOnWhiteKeysWhenAsked)
{
    Keyboard k;
    // The label colour is set before the first picture, so that showNoteNumbers is the one
    // difference between the two.
    k.keys.setColour (juce::MidiKeyboardComponent::textLabelColourId, juce::Colours::black);
    const auto without = k.paint();
    k.keys.showNoteNumbers = true;
    const auto with = k.paint();

    // The number stands about 16 pixels above the key's lower edge.
    const auto key = k.keys.getRectangleForKey (62).toNearestInt();
    // With the key's bottom at 100, rows 85 to 99 count as changedLow and the rows above as
    // changed. One column is skipped at each side to keep clear of the key's edges.
    int changed = 0, changedLow = 0;
    for (int y = 0; y < key.getBottom(); ++y)
        for (int x = key.getX() + 1; x < key.getRight() - 1; ++x)
            if (with.getPixelAt (x, y) != without.getPixelAt (x, y))
                (y > key.getBottom() - 16 ? changedLow : changed)++;

    EXPECT_GT (changed, 5);
    EXPECT_EQ (changedLow, 0);
}

TEST (MidiKeyboardWithOverlays, VelocityOfThePointerHeight)
{
    const juce::Rectangle<float> key (0.0f, 0.0f, 20.0f, 100.0f);
    struct Case { int y; int velocity; };

    // Row 99, the last of 100, must give 127, so the scale runs over the height minus one: 50 x
    // 127 / 99 is 64.1, hence 64. Rows above or below the key are held to 0 and 127.
    for (const auto c : { Case { 0, 0 }, Case { 99, 127 }, Case { 50, 64 }, Case { 150, 127 }, Case { -5, 0 } })
    {
        SCOPED_TRACE (c.y);
        EXPECT_EQ (MidiKeyboardWithOverlays::velocityForPointer (c.y, key), c.velocity);
    }

    // A key one pixel high, or none, must not divide by zero.
    for (const auto height : { 1.0f, 0.5f, 0.0f })
    {
        SCOPED_TRACE (height);
        const auto v = MidiKeyboardWithOverlays::velocityForPointer (0, { 0.0f, 0.0f, 20.0f, height });
        EXPECT_GE (v, 0);
        EXPECT_LE (v, 127);
    }
}

TEST (MidiKeyboardWithOverlays, VelocityBubbleShowsOverAKeyOnlyWhenSwitchedOn)
{
    Keyboard k;
    testkit::ScopedWindow window (k.keys);
    testkit::SyntheticMouse mouse (k.keys);

    mouse.move (k.centreOf (60));
    EXPECT_FALSE (k.keys.getVelocityBubble().isVisible());

    k.keys.showVelocityBubble = true;
    // One pixel further is still on key 60, but it is a real move and not a repeat of the last
    // position.
    mouse.move (k.centreOf (60) + juce::Point<float> (1.0f, 0.0f));
    EXPECT_TRUE (k.keys.getVelocityBubble().isVisible());
    EXPECT_NE (k.keys.getVelocityBubble().getComponentEffect(), nullptr);

    EXPECT_TRUE (testkit::pumpUntil ([&] { return ! k.keys.getVelocityBubble().isVisible(); }, 3000))
        << "the bubble goes after a second";
}
