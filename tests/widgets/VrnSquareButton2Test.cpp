/*
 * Drives a square button with simulated presses, drags and releases, then checks its state flags
 * or the pixels it paints. Two values are kept apart throughout: the toggle state, which flips on
 * an accepted click whatever the press type, and the lit state, which depends on the type.
 * Painting checks render the button to an image and sample points chosen to miss the text or the
 * rounded corners. Each test builds its own button through one helper, so nothing carries over
 * from one test to the next.
 */
#include "widgets/VrnSquareButton2.h"
#include "widgets/WidgetTestKit.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace
{
// Stores the toggle state seen at each click, so the vector's length gives the number of clicks
// and its contents give their order.
struct ClickCounter : juce::Button::Listener
{
    void buttonClicked (juce::Button* b) override { states.push_back (b->getToggleState()); }
    std::vector<bool> states;
};

// The 40 by 40 size matters to the callers: sample points and drag distances are chosen for it.
// The text "M" gives the brightness tests something to find.
std::unique_ptr<VrnSquareButton2> makeButton (VrnSquareButton2::ButtonType type, bool noDragConflict = false,
                                              juce::Colour face = juce::Colour (0xFF206084))
{
    auto b = std::make_unique<VrnSquareButton2> ("M", type, noDragConflict);
    b->setBounds (0, 0, 40, 40);
    b->setVisible (true);
    b->setColour (juce::TextButton::buttonColourId, face);
    return b;
}

juce::Colour faceAt (juce::Component& c)
{
    // Pixel (3, 3) lies inside the rounded corner yet clear of the centred text, so it shows the
    // plain face colour.
    return paintToImage (c).getPixelAt (3, 3);
}
} // namespace

TEST (VrnSquareButton2, PressBehaviours)
{
    struct Case
    {
        VrnSquareButton2::ButtonType type;
        bool litWhileFirstPressHeld, litAfterFirstClick, litAfterSecondClick;
    };

    const Case cases[] = {
        { VrnSquareButton2::Latch, false, true, false },
        { VrnSquareButton2::Momentary, false, false, false },
        { VrnSquareButton2::MomentaryReactive, true, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.type);
        auto b = makeButton (c.type);
        ClickCounter listener;
        b->addListener (&listener);
        int onClicks = 0;
        b->onClick = [&] { ++onClicks; };

        // The first click is split into press and release so that the lit state can be read while
        // the button is held. Only the reactive type is lit at that point; a latch waits for the
        // release.
        press (*b);
        EXPECT_EQ (b->isLit(), c.litWhileFirstPressHeld);
        release (*b);
        EXPECT_EQ (b->isLit(), c.litAfterFirstClick);

        click (*b);
        EXPECT_EQ (b->isLit(), c.litAfterSecondClick);

        // Every press type flips the framework toggle state and reports each click.
        EXPECT_EQ (listener.states, (std::vector<bool>{ true, false }));
        EXPECT_EQ (onClicks, 2);
        // The listener is declared after the button and is destroyed before it, so it must be
        // detached while both still exist.
        b->removeListener (&listener);
    }
}

TEST (VrnSquareButton2, LitFaceIsLighterAndPaintedOnlyForLatchOrHighlight)
{
    const juce::Colour face (0xFF602020);
    // The order of the two calls matters, because the saturation is applied to the colour that has
    // already been lightened.
    const auto lit = face.withLightness (0.75f).withSaturation (0.85f);

    auto latch = makeButton (VrnSquareButton2::Latch, false, face);
    EXPECT_TRUE (near (faceAt (*latch), face));
    click (*latch);
    EXPECT_TRUE (near (faceAt (*latch), lit));

    // A momentary button ends the click toggled on but with its plain face, which shows that the
    // toggle state alone does not light it.
    auto momentary = makeButton (VrnSquareButton2::Momentary, false, face);
    click (*momentary);
    EXPECT_TRUE (momentary->getToggleState());
    EXPECT_TRUE (near (faceAt (*momentary), face));

    momentary->highlighted = true;
    EXPECT_TRUE (near (faceAt (*momentary), lit));
    // A momentary press clears the owner's highlight.
    press (*momentary);
    EXPECT_FALSE (momentary->highlighted);
}

TEST (VrnSquareButton2, DragCancel)
{
    struct Case
    {
        bool noDragConflict;
        float distance;
        bool clicks;
    };

    // With the drag check on, a distance of 5 still clicks and 6 cancels. With it off, 60 pixels
    // is more than the button's height of 40, so the release is outside wherever the press began.
    const Case cases[] = {
        { true, 6.0f, false },
        { true, 5.0f, true },
        { true, 5.4f, true },   // rounds to 5
        { false, 60.0f, true }, // released far outside still clicks
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.distance);
        auto b = makeButton (VrnSquareButton2::Latch, c.noDragConflict);
        press (*b);
        dragBy (*b, 0.0f, c.distance);
        release (*b, 0.0f, c.distance);
        // A new latch button starts toggled off, so its toggle state after one gesture tells
        // whether the release was accepted.
        EXPECT_EQ (b->getToggleState(), c.clicks);
    }
}

TEST (VrnSquareButton2, CancelledReactivePressStaysLitUntilNextAcceptedRelease)
{
    auto b = makeButton (VrnSquareButton2::MomentaryReactive, true);
    press (*b);
    // Ten pixels is past the cancel distance, so the release that follows is not accepted. The
    // light from the press therefore stays on and the toggle state does not flip.
    dragBy (*b, 10.0f, 0.0f);
    release (*b, 10.0f, 0.0f);
    EXPECT_TRUE (b->isLit());
    EXPECT_FALSE (b->getToggleState());

    // This is the first accepted click, so it turns the toggle state on, not back off, and its
    // release clears the leftover light.
    click (*b);
    EXPECT_FALSE (b->isLit());
    EXPECT_TRUE (b->getToggleState());
}

/** Text pixels (those that differ from the face, inside the rounded corners):
    how many are darker and how many lighter than the face. */
static std::pair<int, int> textPixelsAgainstFace (const juce::Image& image, juce::Colour face)
{
    int darker = 0, lighter = 0;
    for (int y = 3; y < image.getHeight() - 3; ++y)
        for (int x = 3; x < image.getWidth() - 3; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Pixels within 30 of the face are skipped, which leaves out the faint blended edges
            // of the letters as well as the face itself.
            if (near (p, face, 30))
                continue;
            (p.getPerceivedBrightness() < face.getPerceivedBrightness() ? darker : lighter)++;
        }
    return { darker, lighter };
}

TEST (VrnSquareButton2, DisabledIsGreyWithBlackTextAndIgnoresReleases)
{
    // The parent does not own the button. It is declared first so that the button is destroyed
    // first and detaches from a parent that still exists.
    juce::Component parent;
    auto b = makeButton (VrnSquareButton2::Latch, false, juce::Colour (0xFF000080));
    parent.addAndMakeVisible (*b);
    parent.setEnabled (false); // a disabled parent disables the button

    click (*b);
    EXPECT_FALSE (b->getToggleState());

    const juce::Colour grey (0xFF808080);
    const auto image = paintToImage (*b);
    // The face was set to dark blue, so an exact grey here shows that the disabled look replaces
    // the chosen colour and does not tint it.
    EXPECT_EQ (image.getPixelAt (3, 3), grey);
    const auto [darker, lighter] = textPixelsAgainstFace (image, grey);
    EXPECT_GT (darker, 10); // black text: grey's perceived brightness is just above 0.5
    EXPECT_EQ (lighter, 0);
}

TEST (VrnSquareButton2, TextColourFollowsFaceBrightness)
{
    struct Case
    {
        juce::uint32 face;
        bool expectDarkText;
    };
    // Perceived brightness decides the text colour. The yellow 0xFFF8E040 comes to about 0.87 and
    // gets dark text; the blue 0xFF206084 comes to about 0.35 and gets light text.
    const Case cases[] = { { 0xFFFFFFFF, true }, { 0xFF000000, false }, { 0xFFF8E040, true }, { 0xFF206084, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((int) c.face).toStdString());
        auto b = makeButton (VrnSquareButton2::Momentary, false, juce::Colour (c.face));
        const auto [darker, lighter] = textPixelsAgainstFace (paintToImage (*b), juce::Colour (c.face));
        EXPECT_GT (c.expectDarkText ? darker : lighter, 10);
        // A single pixel on the wrong side fails the test, so the text must not have an outline or
        // shadow in the opposite shade.
        EXPECT_EQ (c.expectDarkText ? lighter : darker, 0);
    }
}

TEST (VrnSquareButton2, MomentaryTextsAlternateWithoutLighting)
{
    auto b = makeButton (VrnSquareButton2::Momentary);
    b->setButtonTexts ("ON", "OFF");
    const auto offImage = paintToImage (*b);

    click (*b);
    const auto onImage = paintToImage (*b);
    click (*b);
    const auto offAgain = paintToImage (*b);

    // Only the size of the first image is used for the loops, so both images must come from a
    // button of the same size.
    auto same = [] (const juce::Image& a, const juce::Image& c)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != c.getPixelAt (x, y))
                    return false;
        return true;
    };

    EXPECT_FALSE (same (offImage, onImage));
    EXPECT_TRUE (same (offImage, offAgain));
    EXPECT_EQ (onImage.getPixelAt (3, 3), offImage.getPixelAt (3, 3)); // never lit

    // An empty "on" text falls back to the "off" text.
    b->setButtonTexts ("", "ONLY");
    EXPECT_EQ (b->getOnText(), "ONLY");
}

TEST (VrnSquareButton2, ImageSizeAndFit)
{
    const juce::Colour face (0xFF0000FF);
    juce::Image red (juce::Image::ARGB, 48, 48, true);
    red.clear (red.getBounds(), juce::Colours::red);

    auto b = makeButton (VrnSquareButton2::Latch, false, face);
    b->setBounds (0, 0, 32, 32);
    b->setButtonImage (red, 1.0f, 24, 24);
    // A 24 pixel picture in a 32 pixel button leaves a margin of (32 - 24) / 2 = 4. Points 2 and
    // 29 fall in the margin, 5 and 26 just inside the picture.
    auto image = paintToImage (*b);
    EXPECT_TRUE (near (image.getPixelAt (2, 16), face));
    EXPECT_TRUE (near (image.getPixelAt (29, 16), face));
    EXPECT_TRUE (near (image.getPixelAt (16, 2), face));
    EXPECT_TRUE (near (image.getPixelAt (5, 16), juce::Colours::red));
    EXPECT_TRUE (near (image.getPixelAt (26, 16), juce::Colours::red));

    // No size: the picture fills the shorter side, centred.
    b->setBounds (0, 0, 64, 32);
    b->setButtonImage (red, 1.0f, 0, 0);
    image = paintToImage (*b);
    // The shorter side is 32, so the picture starts at x = (64 - 32) / 2 = 16 and ends before 48.
    EXPECT_TRUE (near (image.getPixelAt (10, 16), face));
    EXPECT_TRUE (near (image.getPixelAt (17, 16), juce::Colours::red));
    EXPECT_TRUE (near (image.getPixelAt (46, 16), juce::Colours::red));
    EXPECT_TRUE (near (image.getPixelAt (53, 16), face));

    // Opacity blends the picture with the face.
    b->setButtonImage (red, 0.5f, 0, 0);
    image = paintToImage (*b);
    const auto mixed = image.getPixelAt (32, 16);
    // Half of 255 is 127.5 for both channels; the tolerance of 3 absorbs rounding in the blend.
    EXPECT_NEAR (mixed.getRed(), 128, 3);
    EXPECT_NEAR (mixed.getBlue(), 127, 3);
}

TEST (VrnSquareButton2, RoundShapeAndShadowOutline)
{
    auto b = makeButton (VrnSquareButton2::Latch, false, juce::Colours::white);
    b->setRoundShape (true);
    const auto image = paintToImage (*b);
    // The point (1, 1) is about 27 pixels from the centre, outside the circle's radius of 20.
    EXPECT_TRUE (image.getPixelAt (1, 1).isTransparent());
    EXPECT_EQ (b->getShadowShape().getBounds(), juce::Rectangle<float> (0, 0, 40, 40));
    EXPECT_FALSE (b->getShadowShape().contains (1.0f, 1.0f));

    b->setRoundShape (false);
    EXPECT_TRUE (b->getShadowShape().contains (1.0f, 1.0f));
}
