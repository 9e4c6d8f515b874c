/*
 * Checks a box that shows one of its items and steps to the next on each tap. Roller fills it with
 * three items and logs the IDs that onChange delivers. A tap steps, wraps and reports, while
 * selecting from code changes the item silently. Most tests call the handlers directly; the one
 * for the disabled state sends its clicks through a window.
 */
#include "support/SyntheticMouse.h"
#include "support/TestKit.h"
#include "widgets/VrnRollerBox.h"
#include "widgets/WidgetTestKit.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace
{
struct Roller
{
    Roller()
    {
        roller.setBounds (0, 0, 100, 30);
        // The second argument is the ID that onChange reports and the third is the item's own
        // value. The first item is the selected one at the start.
        roller.addItem ("Ten", 10, 1);
        roller.addItem ("Twenty", 20, 2);
        roller.addItem ("Thirty", 30, 3);
        roller.onChange = [this] (int id) { reports.push_back (id); };
    }

    VrnRollerBox roller;
    std::vector<int> reports;
};
} // namespace

TEST (VrnRollerBox, EachTapStepsToTheNextItemAndWraps)
{
    Roller r;
    // Starting at the last item makes the first tap wrap: index 2, then 0, then 1.
    r.roller.setSelectedId (30);
    click (r.roller);
    click (r.roller);
    EXPECT_EQ (r.reports, (std::vector<int> { 10, 20 }));
    EXPECT_EQ (r.roller.getSelectedID(), 20);

    VrnRollerBox empty;
    // Starts at -1 so that a report of ID 0 differs from no report at all; an empty box still
    // reports, with 0.
    int reported = -1;
    empty.onChange = [&] (int id) { reported = id; };
    click (empty);
    EXPECT_EQ (reported, 0);
    EXPECT_EQ (empty.getSelectedID(), 0);
}

TEST (VrnRollerBox, APressThatMovesMoreThanTwoPixelsIsNoTap)
{
    struct Case { float dx, dy; bool steps; };
    // The limit lies between 2.4 and 2.6 pixels, as if the distance were rounded to whole pixels:
    // 2.4 counts as 2 and still steps, 2.6 counts as 3 and does not.
    for (const auto& c : { Case { 2.0f, 0.0f, true }, Case { 0.0f, -2.0f, true }, Case { 2.4f, 0.0f, true },
                           Case { 3.0f, 0.0f, false }, Case { 0.0f, 3.0f, false }, Case { -2.6f, 0.0f, false } })
    {
        SCOPED_TRACE (juce::String (c.dx) + ", " + juce::String (c.dy));
        Roller r;
        press (r.roller);
        dragBy (r.roller, c.dx, c.dy);
        release (r.roller, c.dx, c.dy);
        EXPECT_EQ (r.reports.size(), c.steps ? 1u : 0u);
        EXPECT_EQ (r.roller.getSelectedIndex(), c.steps ? 1 : 0);
    }
}

TEST (VrnRollerBox, CodeSelectsByIdWithoutReporting)
{
    Roller r;
    // ID 20 now stands at index 1 and index 3, which makes the choice between duplicates visible.
    r.roller.addItem ("Twenty again", 20, 4);

    r.roller.setSelectedId (20, juce::sendNotification);
    EXPECT_EQ (r.roller.getSelectedIndex(), 3); // the last item with that ID
    // An unknown ID leaves the selection as it was.
    r.roller.setSelectedId (99, juce::sendNotification);
    EXPECT_EQ (r.roller.getSelectedIndex(), 3);
    EXPECT_TRUE (r.reports.empty());

    EXPECT_EQ (r.roller.getItems()[3].value, juce::var (4));
}

TEST (VrnRollerBox, PaintsIconAndTextInTheirAreasAndVeilsWhenDisabled)
{
    Roller r;
    r.roller.backgroundColour = juce::Colour (0xFF204060);
    // The icon is a square of 0.75 * 30 = 22.5, centred down the box: (30 - 22.5) / 2 = 3.75.
    EXPECT_EQ (r.roller.getIconArea(), juce::Rectangle<float> (4.0f, 3.75f, 22.5f, 22.5f));
    EXPECT_EQ (r.roller.getTextArea(), juce::Rectangle<int> (30, 0, 70, 30));

    auto image = paintToImage (r.roller);
    EXPECT_EQ (image.getPixelAt (1, 1), r.roller.backgroundColour);

    // Some of the icon is drawn in the dimmed text colour.
    bool iconDrawn = false;
    // The scan looks for one pixel near this colour, since blended edges make any fixed pixel
    // unreliable.
    const auto dimmed = r.roller.textColour.darker (0.4f);
    for (int y = 4; y < 26 && ! iconDrawn; ++y)
        for (int x = 4; x < 27 && ! iconDrawn; ++x)
            iconDrawn = near (image.getPixelAt (x, y), dimmed);
    EXPECT_TRUE (iconDrawn);

    r.roller.setEnabled (false);
    image = paintToImage (r.roller);
    EXPECT_TRUE (near (image.getPixelAt (1, 1), r.roller.backgroundColour.overlaidWith (juce::Colour (0x80808080))));

    // A disabled roller ignores real taps; enabled again it steps.
    juce::Component window;
    window.setBounds (0, 0, 100, 30);
    // The roller still belongs to r, which is declared earlier and so outlives the window.
    window.addAndMakeVisible (r.roller);
    testkit::ScopedWindow scoped (window);
    testkit::SyntheticMouse mouse (window);
    mouse.click ({ 50.0f, 15.0f });
    EXPECT_TRUE (r.reports.empty());

    r.roller.setEnabled (true);
    mouse.advance (1000);
    mouse.click ({ 50.0f, 15.0f });
    // A single 20 also shows that the disabled tap did not step silently; otherwise this tap would
    // have reported 30.
    EXPECT_EQ (r.reports, (std::vector<int> { 20 }));
}
