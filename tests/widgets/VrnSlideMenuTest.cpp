#include "support/SyntheticMouse.h"
#include "support/TestKit.h"
#include "widgets/VrnSlideMenu.h"
#include "widgets/WidgetTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

using namespace widgettest;

namespace
{
const juce::Colour menuColour (0xFF304050);

/** A white page on the desktop with a menu over all of it: items are
    "-Set List", 1 "Add New" (Ctrl+N), 2 "Clear", "-", 5 "Five", -1 "Minus". */
struct Page : public juce::Component
{
    explicit Page (bool blur = false, int animationMs = 100, juce::Colour colour = menuColour)
        : menu (800, 600, "Set List Menu", blur)
    {
        setBounds (0, 0, 800, 600);
        addAndMakeVisible (menu);
        menu.setBounds (getLocalBounds());
        menu.setMenuColour (colour);
        menu.setItemHeight (28, 10);
        menu.setAnimationTime (animationMs);
        menu.setMenuSize (250, 600);
        menu.addMenuItem ("-Set List", 0, {});
        menu.addMenuItem ("Add New", 1, "Ctrl+N");
        menu.addMenuItem ("Clear", 2, {});
        menu.addMenuItem ("-", 0, {});
        menu.addMenuItem ("Five", 5, {});
        menu.addMenuItem ("Minus", -1, {});
        menu.onItemSelected = [this] (int value)
        {
            reports.push_back (value);
            reportedAt = juce::Time::getMillisecondCounterHiRes();
        };
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }

    bool showAndWait()
    {
        menu.Show();
        return testkit::pumpUntil ([this] { return ! menu.isAnimating() && menu.getPanel().isVisible(); }, 2000);
    }

    bool closed() { return testkit::pumpUntil ([this] { return ! menu.isVisible(); }, 2000); }

    juce::Point<float> itemCentre (int index) { return menu.getItem (index)->getBounds().getCentre().toFloat(); }

    VrnSlideMenu menu;
    testkit::ScopedWindow window { *this };
    std::vector<int> reports;
    double reportedAt = 0.0;
};
} // namespace

TEST (VrnSlideMenu, ItemsAreLaidOutBelowTheTitleBandWithTheirSpacing)
{
    Page page;
    EXPECT_FALSE (page.menu.isVisible());
    EXPECT_EQ (page.menu.getPanel().getBounds(), juce::Rectangle<int> (-250, 0, 250, 600));

    ASSERT_TRUE (page.showAndWait());
    EXPECT_EQ (page.menu.getPanel().getBounds(), juce::Rectangle<int> (0, 0, 250, 600));
    EXPECT_EQ (page.menu.getItemSpacing(), 2);

    for (int i = 0; i < page.menu.getNumItems(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (page.menu.getItem (i)->getBounds(), juce::Rectangle<int> (12, 42 + i * 30, 238, 28));
        EXPECT_FLOAT_EQ (page.menu.getItem (i)->getFont().getHeight(), 0.85f * 28.0f);
    }

    // Separators: the text after the dashes, the component ID -2.
    EXPECT_EQ (page.menu.getItem (0)->getText(), "Set List");
    EXPECT_EQ (page.menu.getItem (3)->getText(), "");
    EXPECT_EQ (page.menu.getItem (3)->getComponentID(), "-2");
    EXPECT_EQ (page.menu.getItem (5)->getComponentID(), "-1");

    // The title band is item height + 5 high, in the darker panel colour.
    const auto panel = paintToImage (page.menu.getPanel());
    EXPECT_TRUE (near (panel.getPixelAt (240, 32), menuColour.darker (0.4f)));
    EXPECT_TRUE (near (panel.getPixelAt (240, 34), menuColour));

    for (auto [percent, spacing] : { std::pair (10, 2), std::pair (80, 14), std::pair (50, 14), std::pair (-5, 0) })
    {
        page.menu.setItemHeight (28, percent);
        EXPECT_EQ (page.menu.getItemSpacing(), spacing) << percent;
    }
}

TEST (VrnSlideMenu, AChosenItemIsReportedOnlyAfterTheSlideOut)
{
    Page page (false, 150);
    testkit::SyntheticMouse mouse (page);
    ASSERT_TRUE (page.showAndWait());

    const auto tapped = juce::Time::getMillisecondCounterHiRes();
    mouse.click (page.itemCentre (4));
    EXPECT_TRUE (page.reports.empty());
    EXPECT_TRUE (page.menu.isVisible());

    ASSERT_TRUE (page.closed());
    EXPECT_EQ (page.reports, (std::vector<int> { 5 }));
    EXPECT_GE (page.reportedAt - tapped, 150.0 - 25.0);
    EXPECT_FALSE (page.menu.getCover().isVisible());
    EXPECT_EQ (page.menu.getPanel().getBounds(), page.menu.getHiddenBounds());

    // An item with ID -1 reports its place among the items, separators counted.
    mouse.advance (1000);
    ASSERT_TRUE (page.showAndWait());
    mouse.click (page.itemCentre (5));
    ASSERT_TRUE (page.closed());
    EXPECT_EQ (page.reports, (std::vector<int> { 5, 5 }));

    mouse.advance (1000);
    ASSERT_TRUE (page.showAndWait());
    mouse.click (page.itemCentre (1));
    ASSERT_TRUE (page.closed());
    testkit::pumpFor (100);
    EXPECT_EQ (page.reports, (std::vector<int> { 5, 5, 1 }));
}

TEST (VrnSlideMenu, TapsBesideTheItemsAndEscapeCloseWithoutAReport)
{
    Page page;
    testkit::SyntheticMouse mouse (page);

    struct Case { const char* name; juce::Point<float> at; };
    const Case cases[] = {
        { "a section title", page.itemCentre (0) },
        { "a separator", page.itemCentre (3) },
        { "the title band", { 100.0f, 15.0f } },
        { "the panel below the items", { 100.0f, 500.0f } },
        { "the cover", { 600.0f, 300.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (page.showAndWait());
        mouse.advance (1000);
        mouse.click (c.at);
        EXPECT_TRUE (page.closed());
    }

    // Keys: every one is taken, only a plain Escape closes.
    ASSERT_TRUE (page.showAndWait());
    EXPECT_TRUE (page.menu.keyPressed (juce::KeyPress ('n', juce::ModifierKeys::ctrlModifier, 'n'), &page.menu));
    EXPECT_TRUE (page.menu.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0),
                                       &page.menu));
    testkit::pumpFor (200);
    EXPECT_TRUE (page.menu.isVisible());
    EXPECT_TRUE (page.menu.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), &page.menu));
    EXPECT_TRUE (page.closed());

    // A press that did not start on an item and ends on the item with ID -1
    // has no place to report: the menu closes and goes.
    ASSERT_TRUE (page.showAndWait());
    mouse.advance (1000);
    mouse.press ({ 600.0f, 300.0f });
    mouse.drag (page.itemCentre (5));
    mouse.release (page.itemCentre (5));
    EXPECT_TRUE (page.closed());

    // A release while the menu is still sliding in closes it at once.
    page.menu.Show();
    mouse.advance (1000);
    mouse.click ({ 600.0f, 300.0f });
    EXPECT_TRUE (page.closed());

    testkit::pumpFor (100);
    EXPECT_TRUE (page.reports.empty());
}

TEST (VrnSlideMenu, HoverHighlightsTheItemUnderThePointer)
{
    Page page;
    testkit::SyntheticMouse mouse (page);
    ASSERT_TRUE (page.showAndWait());

    mouse.move (page.itemCentre (2));
    EXPECT_EQ (page.menu.getItem (2)->findColour (juce::Label::backgroundColourId), menuColour.brighter (0.4f));
    EXPECT_EQ (page.menu.getItem (1)->findColour (juce::Label::backgroundColourId), juce::Colours::transparentWhite);

    mouse.move (page.itemCentre (1));
    EXPECT_EQ (page.menu.getItem (2)->findColour (juce::Label::backgroundColourId), juce::Colours::transparentWhite);
    EXPECT_EQ (page.menu.getItem (1)->findColour (juce::Label::backgroundColourId), menuColour.brighter (0.4f));
}

namespace
{
/** The relative luminance of a colour (sRGB), 0 for black to 1 for white. */
double luminance (juce::Colour c)
{
    const auto channel = [] (juce::uint8 v)
    {
        const auto x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
}

/** The contrast ratio of two colours, from 1 (the same) to 21 (black on white). */
double contrast (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

/** The text of a row drawn in an image: its background (the commonest
    colour), and the contrast of its ink (the pixel furthest from it). */
struct RowInk
{
    juce::Colour background;
    double inkContrast = 1.0;
};

RowInk rowInk (const juce::Image& image, juce::Rectangle<int> area)
{
    std::map<juce::uint32, int> counts;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];

    RowInk row;
    int most = 0;
    for (auto [argb, count] : counts)
        if (count > most)
            std::tie (most, row.background) = std::tuple (count, juce::Colour (argb));

    for (auto [argb, count] : counts)
        row.inkContrast = juce::jmax (row.inkContrast, contrast (juce::Colour (argb), row.background));
    return row;
}
} // namespace

// A section title under the pointer stays readable on its highlight, on a
// dark panel (the set-list page's colour) and on a light one; it looks as
// before once the pointer has left it.
TEST (VrnSlideMenu, ASectionTitleStaysReadableOnItsHighlight)
{
    for (auto colour : { juce::Colour (0xF0202228), menuColour, juce::Colour (0xFFE0E0E0) })
    {
        SCOPED_TRACE (colour.toDisplayString (true).toStdString());
        Page page (false, 100, colour);
        testkit::SyntheticMouse mouse (page);
        ASSERT_TRUE (page.showAndWait());

        // The title's row above its line (the bottom tenth and a pixel of blur).
        const auto title = page.menu.getItem (0);
        const auto area = page.getLocalArea (title, title->getLocalBounds().withTrimmedBottom (4));
        const auto before = paintToImage (page).getClippedImage (area).createCopy();

        mouse.move (area.getCentre().toFloat());
        ASSERT_EQ (title->findColour (juce::Label::backgroundColourId), colour.brighter (0.4f));
        const auto lit = rowInk (paintToImage (page), area);
        EXPECT_GE (lit.inkContrast, 4.5) << "the title on " << lit.background.toDisplayString (true);

        mouse.move (page.itemCentre (2));
        const auto after = paintToImage (page).getClippedImage (area).createCopy();
        int differing = 0;
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                differing += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << "pixels of the title's row";
    }
}

// A panel 150 high holds the title band (33) and not all six items (the last
// ends at 220): the list scrolls until the last item stands half an item
// above the bottom edge (84 pixels). A press that wobbles less than the tap
// tolerance still picks; items passing under the title band cannot be
// picked there; each Show starts at the top.
TEST (VrnSlideMenu, AListTallerThanItsPanelScrolls)
{
    Page page;
    page.menu.setMenuSize (250, 150);
    testkit::SyntheticMouse mouse (page);
    ASSERT_TRUE (page.showAndWait());
    EXPECT_EQ (page.menu.getMaximumScrollOffset(), 84);

    mouse.wheel (page.itemCentre (2), -0.25f);
    EXPECT_GT (page.menu.getScrollOffset(), 0);
    EXPECT_EQ (page.menu.getItem (0)->getY(), 42 - page.menu.getScrollOffset());

    const auto five = page.itemCentre (4);
    mouse.press (five);
    mouse.drag (five.translated (0.0f, -4.0f));
    mouse.release (five.translated (0.0f, -4.0f));
    ASSERT_TRUE (page.closed());
    EXPECT_EQ (page.reports, (std::vector<int> { 5 }));

    mouse.advance (1000);
    ASSERT_TRUE (page.showAndWait());
    EXPECT_EQ (page.menu.getScrollOffset(), 0);
    page.menu.setScrollOffset (1000);
    EXPECT_EQ (page.menu.getScrollOffset(), 84);
    ASSERT_LT (page.menu.getItem (1)->getY(), 33); // "Add New", partly under the band
    mouse.click ({ 100.0f, (float) page.menu.getItem (1)->getY() + 20.0f });
    ASSERT_TRUE (page.closed());
    testkit::pumpFor (100);
    EXPECT_EQ (page.reports, (std::vector<int> { 5 }));

    // A menu whose list fits does not move.
    Page tall;
    ASSERT_TRUE (tall.showAndWait());
    EXPECT_EQ (tall.menu.getMaximumScrollOffset(), 0);
    testkit::SyntheticMouse tallMouse (tall);
    tallMouse.wheel (tall.itemCentre (2), -1.0f);
    EXPECT_EQ (tall.menu.getScrollOffset(), 0);
}

TEST (VrnSlideMenu, CoverIsDimmedOrABlurredSnapshotMadeOncePerShow)
{
    {
        Page page (false);
        ASSERT_TRUE (page.showAndWait());
        EXPECT_EQ (paintToImage (page.menu.getCover()).getPixelAt (400, 300), juce::Colour (0xA0000000));
        EXPECT_EQ (page.menu.getBlurCount(), 0);
    }

    Page page (true);
    ASSERT_TRUE (page.showAndWait());
    EXPECT_EQ (page.menu.getBlurCount(), 1);

    // The white page, blurred and darkened to 40 %.
    const auto cover = paintToImage (page.menu.getCover());
    EXPECT_TRUE (near (cover.getPixelAt (400, 300), juce::Colour (0xFF666666), 2));

    for (int i = 0; i < 3; ++i)
        paintToImage (page.menu.getCover());
    page.menu.repaint();
    testkit::pumpFor (100);
    EXPECT_EQ (page.menu.getBlurCount(), 1);

    page.menu.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), &page.menu);
    ASSERT_TRUE (page.closed());
    ASSERT_TRUE (page.showAndWait());
    EXPECT_EQ (page.menu.getBlurCount(), 2);
}
