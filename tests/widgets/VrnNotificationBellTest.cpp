/*
 * Checks a bell that wears a badge, opens a menu of its items and swings when shown. HomePage
 * places the bell on a page and logs the IDs that onItemChosen delivers. setItems feeds both the
 * badge and the menu, and Show then brings up the menu and starts the swing. The swing advances
 * with each paint and not with time, so its test counts paints.
 */
#include "support/SyntheticMouse.h"
#include "support/TestKit.h"
#include "widgets/VrnNotificationBell.h"
#include "widgets/WidgetTestKit.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace
{
/** The home page with the bell where the editor puts it. */
struct HomePage
{
    HomePage()
    {
        page.setBounds (0, 0, 1024, 768);
        page.addAndMakeVisible (bell);
        // The bell's right edge is at 5 + 32 = 37, which leaves 987 of the page's 1024 pixels for
        // the menu.
        bell.setBounds (5, 105, 32, 32);
        bell.onItemChosen = [this] (int id) { chosen.add (id); };
    }

    juce::Component page;
    // Declared after the page, so the bell is destroyed first, while its parent still exists.
    VrnNotificationBell bell;
    juce::Array<int> chosen;
};

// Keeps the order of the list, so the item at place n is also row n of the menu.
juce::Array<VrnNotificationBell::Item> items (std::initializer_list<VrnNotificationBell::Item> list)
{
    juce::Array<VrnNotificationBell::Item> result;
    for (const auto& item : list)
        result.add (item);
    return result;
}

bool isRed (juce::Colour c)
{
    // Limits instead of one exact red allow for blended pixels; the alpha check rejects a red that
    // is mostly transparent.
    return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60 && c.getAlpha() > 200;
}
} // namespace

TEST (VrnNotificationBell, TheBadgeCountsTheItems)
{
    HomePage home;
    const juce::Point<int> badgeEdge { 18, 8 }; // inside the top-right quarter, clear of the digit

    home.bell.setItems (items ({ { 3, "three" }, { 4, "four" } }));
    auto image = paintToImage (home.bell);
    EXPECT_TRUE (isRed (image.getPixelAt (badgeEdge.x, badgeEdge.y)));
    EXPECT_EQ (home.bell.getMenu().getNumItems(), 2);

    home.bell.setItems ({});
    image = paintToImage (home.bell);
    EXPECT_FALSE (isRed (image.getPixelAt (badgeEdge.x, badgeEdge.y)));
    // An empty list still leaves one row, the notice. ASSERT stops the test before a missing row
    // could be read.
    ASSERT_EQ (home.bell.getMenu().getNumItems(), 1);
    EXPECT_EQ (home.bell.getMenu().getItemText (0), "No new notifications.");

    // The bell itself is drawn either way.
    int bellPixels = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            bellPixels += near (image.getPixelAt (x, y), juce::Colour (0xffa0a0a0), 8) ? 1 : 0;
    // A low floor out of 32 x 32 = 1024 pixels: it shows that the bell is there, not what shape it
    // has.
    EXPECT_GT (bellPixels, 150);
}

TEST (VrnNotificationBell, TheMenuIsAsWideAsItsTextsWithinThePage)
{
    struct Case
    {
        juce::String text;
        bool cappedByThePage;
    };
    // The second text has 29 x 20 = 580 characters, too wide for the room beside the bell.
    const Case cases[] {
        { "Short news", false },
        { juce::String::repeatedString ("A much longer piece of news. ", 20), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substring (0, 20));
        HomePage home;
        home.bell.setItems (items ({ { 1, c.text } }));
        home.bell.Show();

        auto& menu = home.bell.getMenu();
        EXPECT_EQ (menu.getParentComponent(), &home.page);
        EXPECT_EQ (menu.getBounds(), home.bell.getBounds());
        EXPECT_EQ (menu.itemHeight, 32);
        // 1024 - (5 + 32) is all the room right of the bell.
        EXPECT_EQ (menu.itemWidth, c.cappedByThePage ? 987 : home.bell.getWidestTextWidth() + 20);
        // Without this check a measured width of 0 would pass the short case, as 0 + 20 would
        // match on both sides.
        EXPECT_GT (home.bell.getWidestTextWidth(), 0);
    }
}

TEST (VrnNotificationBell, ChoosingARowReportsItsIdOnce)
{
    HomePage home;
    testkit::ScopedWindow window { home.page };
    // The middle item has the ID 0, which must be reported like any other.
    home.bell.setItems (items ({ { 12, "Twelve" }, { 0, "No ID" }, { 40, "Forty" } }));
    home.bell.Show();

    auto& menu = home.bell.getMenu();
    click (menu);
    ASSERT_TRUE (testkit::pumpUntil ([&] { return menu.isListOpen(); }, 2000));
    ASSERT_EQ (menu.getNumItems(), 3);
    // Rows are clicked out of order, so the log shows that the ID comes from the row and not from
    // the order of clicks.
    click (*menu.getItem (2));
    click (*menu.getItem (1));
    // Gives a late or repeated report time to arrive, so that it would show in the log.
    testkit::pumpFor (50);
    EXPECT_EQ (home.chosen, juce::Array<int> ({ 40, 0 }));

    // With nothing left, the only row reports nothing.
    home.bell.setItems ({});
    click (menu);
    ASSERT_TRUE (testkit::pumpUntil ([&] { return menu.isListOpen(); }, 2000));
    click (*menu.getItem (0));
    testkit::pumpFor (50);
    EXPECT_EQ (home.chosen.size(), 2);
}

TEST (VrnNotificationBell, TheSwingStartsWhenShownAndComesToRest)
{
    HomePage home;
    home.bell.setItems (items ({ { 1, "news" } }));
    // Setting items alone does not start the swing; Show does.
    EXPECT_FALSE (home.bell.isSwinging());

    home.bell.Show();
    ASSERT_TRUE (home.bell.isSwinging());
    const auto first = paintToImage (home.bell);

    int paints = 1;
    // No messages are pumped here, so painting alone must bring the swing to its end. The limit
    // keeps the loop finite if it does not.
    while (home.bell.isSwinging() && paints < 1000)
    {
        paintToImage (home.bell);
        ++paints;
    }
    // The count includes the first paint above, and one paint either side of 100 is allowed.
    EXPECT_GE (paints, 99);
    EXPECT_LE (paints, 101);

    // At rest the bell hangs straight, so two paints are the same.
    const auto rest = paintToImage (home.bell);
    const auto again = paintToImage (home.bell);
    int differences = 0, fromFirst = 0;
    for (int y = 0; y < rest.getHeight(); ++y)
        for (int x = 0; x < rest.getWidth(); ++x)
        {
            differences += rest.getPixelAt (x, y) == again.getPixelAt (x, y) ? 0 : 1;
            fromFirst += rest.getPixelAt (x, y) == first.getPixelAt (x, y) ? 0 : 1;
        }
    EXPECT_EQ (differences, 0);
    EXPECT_GT (fromFirst, 0) << "the first paint after Show is tilted";
}
