/*
 * Drives a combo box with simulated clicks and keys and checks its selection state, painted pixels
 * and the list it adds to its parent. Most tests build a page on the desktop, add items, open the
 * list and click rows or press keys; a change counter and a key counter record what gets out of
 * the box. Because opening and closing may need the message loop, the helpers wait for a state
 * with a time limit, and later steps rely on that wait having succeeded.
 */
#include "support/PaintCounted.h"
#include "support/SyntheticMouse.h"
#include "support/TestKit.h"
#include "widgets/VrnCustomComboBox.h"
#include "widgets/WidgetTestKit.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace
{
/** Counts the keys that reach a component's key listeners. */
struct KeyCounter : public juce::KeyListener
{
    int keys = 0;

    bool keyPressed (const juce::KeyPress&, juce::Component*) override
    {
        ++keys;
        // Returning true consumes the key, so one press is counted once and travels no further.
        return true;
    }
};

/** A page on the desktop holding one box (animation time 0). */
struct Page
{
    // The body runs after all members are built, so the parent is already wrapped by the window
    // when it gets its size and children. The change handler captures this, so a page must stay
    // where it was built.
    explicit Page (juce::Rectangle<int> boxBounds, int width = 1024, int height = 768, bool noDragConflict = false)
    {
        parent.setBounds (0, 0, width, height);
        box = std::make_unique<VrnCustomComboBox> (0, true, false, noDragConflict);
        box->setBounds (boxBounds);
        parent.addAndMakeVisible (*box);
        parent.addAndMakeVisible (field);
        field.setBounds (0, height - 20, 100, 20);
        field.setWantsKeyboardFocus (false); // keys go to the parent until a test moves the focus
        parent.addKeyListener (&counter);
        box->onChange = [this] { ++changes; };
    }

    // Members die in reverse order, the counter before the parent. Without this removal the parent
    // would hold a pointer to a dead listener during its own destruction.
    ~Page() { parent.removeKeyListener (&counter); }

    // An empty colour makes a row take the box's own text colour, as the keyed items test checks.
    void addItems (std::initializer_list<std::pair<const char*, int>> items)
    {
        for (auto& [text, id] : items)
            box->addItem (text, id, true, juce::Colour());
    }

    bool open()
    {
        click (*box);
        return testkit::pumpUntil ([this] { return box->isListOpen(); }, 2000);
    }

    // Waits for two things, the open flag going false and the viewport leaving its parent, so that
    // a test going on from here finds no list among the page's children.
    bool closed()
    {
        return testkit::pumpUntil ([this]
                                   { return ! box->isListOpen() && box->getListViewport().getParentComponent() == nullptr; },
                                   2000);
    }

    // Enters at the native window's peer, so the key takes the normal route through the focused
    // component and the key listeners. The parent must be on the desktop, or there is no peer.
    void pressKey (const juce::KeyPress& key) { parent.getPeer()->handleKeyPress (key); }

    // The field must want the focus before it asks for it, otherwise the request would not settle
    // on the field itself.
    void focusField()
    {
        field.setWantsKeyboardFocus (true);
        field.grabKeyboardFocus();
    }

    // The order of these members matters: the window needs a finished parent, and the box goes
    // before the parent it sits in.
    juce::Component parent;
    juce::TextEditor field;
    std::unique_ptr<VrnCustomComboBox> box;
    testkit::ScopedWindow window { parent };
    KeyCounter counter;
    int changes = 0;
};
} // namespace

TEST (VrnCustomComboBox, ListOpensWhereThereIsRoomAndScrollsToTheSelectedRow)
{
    struct Case
    {
        const char* name;
        int parentHeight;
        juce::Rectangle<int> box;
        // Zero means the box's own size: three rows of height 0 under a box 32 high give a list 96
        // high, and width 0 gives the box's width of 100.
        int itemWidth, itemHeight, rows;
        bool forceBelow;
        int selected;
        // In the parent's coordinates, since the list is a child of the page and not of the box.
        juce::Rectangle<int> list;
        bool above, scrolls;
        int viewTop;
    };

    // At the right edge, 930 + 220 would pass 1024, so the list ends at the box's left side: 930 -
    // 220 = 710. Ten rows of 30 need 300, but only 650 - 530 = 120 is free below, so the list
    // opens upwards from 500 - 300 = 200. Forced below, it is cut to 120 and scrolls: row 5 starts
    // at 5 * 30 = 150, while row 9 at 270 is held to the furthest scroll position, 300 - 120 =
    // 180.
    const Case cases[] = {
        { "at the right edge", 768, { 930, 100, 32, 32 }, 220, 0, 3, false, -1, { 710, 132, 220, 96 }, false, false, 0 },
        { "room only above", 650, { 10, 500, 100, 30 }, 0, 30, 10, false, -1, { 10, 200, 100, 300 }, true, false, 0 },
        { "forced below", 650, { 10, 500, 100, 30 }, 0, 30, 10, true, 5, { 10, 530, 100, 120 }, false, true, 150 },
        { "last row selected", 650, { 10, 500, 100, 30 }, 0, 30, 10, true, 9, { 10, 530, 100, 120 }, false, true, 180 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Page page (c.box, 1024, c.parentHeight);
        page.box->itemWidth = c.itemWidth;
        page.box->itemHeight = c.itemHeight;
        page.box->forceOpenBelow = c.forceBelow;

        // The ID equals the row index, so the selected value also names the row to scroll to, and
        // -1 matches no row.
        for (int i = 0; i < c.rows; ++i)
            page.box->addItem ("Item " + juce::String (i), i, true, juce::Colour());

        page.box->setSelectedId (c.selected);
        ASSERT_TRUE (page.open());

        auto& viewport = page.box->getListViewport();
        EXPECT_EQ (viewport.getParentComponent(), &page.parent);
        EXPECT_EQ (viewport.getBounds(), c.list);
        EXPECT_EQ (page.box->listOpensAbove(), c.above);
        EXPECT_EQ (viewport.getVerticalScrollBar().isVisible(), c.scrolls);
        EXPECT_EQ (viewport.getViewPositionY(), c.viewTop);

        // A visible scroll bar takes its thickness from the rows; without one they fill the list.
        const auto rowWidth = c.scrolls ? viewport.getWidth() - viewport.getScrollBarThickness() : viewport.getWidth();
        EXPECT_EQ (page.box->getItem (0)->getWidth(), rowWidth);
    }
}

TEST (VrnCustomComboBox, SingleSelectionReportsClickedRowsIncludingIdZero)
{
    Page page ({ 10, 10, 200, 30 });
    page.addItems ({ { "Zero", 0 }, { "One", 1 }, { "-", 7 }, { "Five", 5 } });

    ASSERT_TRUE (page.open());
    click (*page.box->getItem (0));
    EXPECT_EQ (page.changes, 1);
    EXPECT_EQ (page.box->selectedId, 0);
    EXPECT_EQ (page.box->getCurrentText(), "Zero");
    EXPECT_TRUE (page.box->getItem (0)->checked);
    ASSERT_TRUE (page.closed());
    EXPECT_EQ (page.parent.getNumChildComponents(), 2); // the box and the field, no list

    ASSERT_TRUE (page.open());
    click (*page.box->getItem (2)); // the separator
    // Clicking a separator is no choice: the count stays at 1, and the next row is clicked without
    // opening the list again.
    EXPECT_EQ (page.changes, 1);
    click (*page.box->getItem (3));
    EXPECT_EQ (page.changes, 2);
    // Rows are fetched by index but selected by ID: index 3 holds ID 5.
    EXPECT_EQ (page.box->selectedId, 5);
    EXPECT_EQ (page.box->getCurrentText(), "Five");
    EXPECT_FALSE (page.box->getItem (0)->checked);
    ASSERT_TRUE (page.closed());

    // Code never reports; an unknown ID keeps the shown text and checks no row.
    page.box->setSelectedId (1, juce::sendNotification);
    EXPECT_EQ (page.changes, 2);
    EXPECT_EQ (page.box->getCurrentText(), "One");
    page.box->setSelectedId (42, juce::sendNotification);
    EXPECT_EQ (page.box->selectedId, 42);
    EXPECT_EQ (page.box->getCurrentText(), "One");

    for (int i = 0; i < page.box->getNumItems(); ++i)
        EXPECT_FALSE (page.box->getItem (i)->checked) << i;

    // Multi-selection calls are ignored by a single-selection box.
    page.box->setSelectedIDs ({ 0, 1 });
    EXPECT_EQ (page.box->selectedId, 42);
    EXPECT_TRUE (page.box->getSelectedIDs().isEmpty());
}

TEST (VrnCustomComboBox, MultiSelectionTogglesRowsShowsTheCheckedOnesAndStaysOpen)
{
    Page page ({ 10, 10, 200, 30 });
    page.box->multiSelection = true;
    page.box->setTitle ("Outputs");
    page.addItems ({ { "Group 1", 0 }, { "Group 2", 1 }, { "Group 3", 2 } });

    ASSERT_TRUE (page.open());
    click (*page.box->getItem (0));
    click (*page.box->getItem (2));
    EXPECT_EQ (page.box->getSelectedIDs(), juce::Array<int> ({ 0, 2 }));
    click (*page.box->getItem (0));
    // Unchecking reports as well, so three clicks make three changes though one row remains
    // checked.
    EXPECT_EQ (page.changes, 3);
    EXPECT_EQ (page.box->getSelectedIDs(), juce::Array<int> ({ 2 }));
    EXPECT_EQ (page.box->selectedId, -1);

    // Leaves time for a delayed close to show itself before the list is declared still open.
    testkit::pumpFor (60);
    EXPECT_TRUE (page.box->isListOpen());

    paintToImage (*page.box);
    EXPECT_EQ (page.box->getCurrentText(), "Group 3");

    // The call replaces the whole set, so row 2 loses its check. The order of the IDs does not
    // matter, and the count stays at 3 because only clicks report.
    page.box->setSelectedIDs ({ 1, 0 });
    EXPECT_TRUE (page.box->getItem (0)->checked);
    EXPECT_TRUE (page.box->getItem (1)->checked);
    EXPECT_FALSE (page.box->getItem (2)->checked);
    EXPECT_EQ (page.changes, 3);
}

// A page that sets the checked items (a track's groups when the page steps
// to another track) sees the box name them at once, and the box on screen
// is painted anew: the rows alone are not what the user sees.
TEST (VrnCustomComboBox, SetSelectedIDsShowsTheNewItemsInTheBox)
{
    testkit::PaintCounted<VrnCustomComboBox> box (0, true, false, false);
    box.setBounds (0, 0, 300, 30);
    box.multiSelection = true;
    box.setTitle ("Track groups");
    for (int id = 0; id < 4; ++id)
        box.addItem ("Group " + juce::String (id + 1), id, true, juce::Colour());
    // Starts from a set that differs from the first case, so that case has something to change.
    box.setSelectedIDs ({ 1 });
    testkit::ScopedWindow window (box);

    // The cases run in turn on one box, so each must replace the text of the one before. Names are
    // ID + 1, so IDs 0 and 2 read as Group 1 and Group 3, and an empty set falls back to the
    // title.
    const struct
    {
        juce::Array<int> ids;
        const char* shown;
    } cases[] = {
        { { 0, 2 }, "Group 1, Group 3" },
        { {}, "Track groups" },
        { { 3 }, "Group 4" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        // Filled inside the action, straight after the call, so a text that is only worked out
        // during the later paint would fail here.
        juce::String textAtOnce;
        EXPECT_TRUE (testkit::actionRepaints ([&box] { return box.paints; },
                                              [&]
                                              {
                                                  box.setSelectedIDs (c.ids);
                                                  textAtOnce = box.getCurrentText();
                                              },
                                              3000));
        EXPECT_EQ (textAtOnce, juce::String (c.shown));
        EXPECT_EQ (box.getCurrentText(), juce::String (c.shown));
    }
}

TEST (VrnCustomComboBox, EscapeFocusLossAndBoxClickCloseTheList)
{
    Page page ({ 10, 10, 200, 30 });
    page.addItems ({ { "One", 1 }, { "Two", 2 } });

    // While open every key is taken before the parent's other listeners;
    // Escape with shift held does not close.
    ASSERT_TRUE (page.open());
    page.pressKey (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0));
    page.pressKey (juce::KeyPress ('a'));
    testkit::pumpFor (60);
    EXPECT_TRUE (page.box->isListOpen());
    EXPECT_EQ (page.counter.keys, 0);

    page.pressKey (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (page.closed());
    // The same key that was swallowed above now reaches the counter, which shows that the closed
    // list has let go of the keyboard.
    page.pressKey (juce::KeyPress ('a'));
    EXPECT_EQ (page.counter.keys, 1);

    ASSERT_TRUE (page.open());
    // From here on the field can hold the focus and would receive keys first, so the remaining
    // steps use the mouse alone.
    page.focusField();
    EXPECT_TRUE (page.closed());

    ASSERT_TRUE (page.open());
    click (*page.box);
    EXPECT_TRUE (page.closed());
    EXPECT_EQ (page.changes, 0);
}

TEST (VrnCustomComboBox, WithNoDragConflictADragOfMoreThanFivePixelsDoesNotOpen)
{
    // Five pixels still count as a click and six as a drag, on either axis; the -6 case shows that
    // the direction does not matter.
    for (const auto& [dx, dy, opens] : { std::tuple (5.0f, 0.0f, true), std::tuple (0.0f, 5.0f, true),
                                         std::tuple (6.0f, 0.0f, false), std::tuple (0.0f, -6.0f, false) })
    {
        SCOPED_TRACE (juce::String (dx) + ", " + juce::String (dy));
        Page page ({ 10, 10, 200, 30 }, 1024, 768, true);
        page.addItems ({ { "One", 1 } });

        press (*page.box);
        release (*page.box, dx, dy);
        // Looks at the viewport's parent right after the release, without waiting for the list to
        // count as open.
        EXPECT_EQ (page.box->getListViewport().getParentComponent() != nullptr, opens);
    }
}

TEST (VrnCustomComboBox, DisabledBoxIsVeiledAndTakesNoClicks)
{
    Page page ({ 10, 10, 200, 30 });
    page.addItems ({ { "One", 1 } });
    page.box->setColour (juce::Label::backgroundColourId, juce::Colours::black);
    page.box->setEnabled (false);
    EXPECT_TRUE (page.box->isEnabled()); // the framework's enable state stays

    const auto veiled = paintToImage (*page.box).getPixelAt (100, 5);
    // The veil is half-transparent mid grey: 128 at an alpha of 128/255 over black gives about 64
    // in each channel.
    EXPECT_TRUE (near (veiled, juce::Colours::black.overlaidWith (juce::Colour (0x80808080))));

    // These clicks go to a point in the parent rather than straight to the box. The point (100,
    // 25) lies inside the box, which spans 10 to 210 across and 10 to 40 down.
    testkit::SyntheticMouse mouse (page.parent);
    mouse.click ({ 100.0f, 25.0f });
    testkit::pumpFor (60);
    EXPECT_EQ (page.box->getListViewport().getParentComponent(), nullptr);

    page.box->setEnabled (true);
    // Puts time between two clicks at the same spot, so that they do not count as a double-click.
    mouse.advance (1000);
    mouse.click ({ 100.0f, 25.0f });
    EXPECT_TRUE (testkit::pumpUntil ([&] { return page.box->isListOpen(); }, 2000));
}

TEST (VrnCustomComboBox, KeyedItemsTakeTheNextIdAndSeparatorsAreLines)
{
    VrnCustomComboBox box (0, true, false, false);
    box.setColour (juce::ComboBox::textColourId, juce::Colours::white);
    box.addItem ("Three", 3, true, juce::Colour());
    box.addItem ("-", 7, true, juce::Colours::red);
    box.addItem ("Next", "next_key", true);

    ASSERT_EQ (box.getNumItems(), 3);
    // The separator's ID counts too: 7 + 1 = 8. In an empty box the first keyed item gets 1.
    EXPECT_EQ (box.getItem (2)->itemId, 8);
    EXPECT_EQ (box.getItem (2)->getComponentID(), "next_key");
    EXPECT_EQ (box.getItemText (2), "Next");
    EXPECT_EQ (box.getItemText (3), "");
    EXPECT_EQ (box.getItemText (-1), "");
    EXPECT_EQ (box.getItem (0)->findColour (juce::Label::textColourId), juce::Colours::white);

    VrnCustomComboBox empty (0, true, false, false);
    empty.addItem ("First", "k", true);
    EXPECT_EQ (empty.getItem (0)->itemId, 1);

    // The separator: a line in the dimmed text colour at mid-height, no onClick.
    auto& separator = *box.getItem (1);
    EXPECT_TRUE (separator.separator);
    EXPECT_FALSE ((bool) separator.onClick);
    // No list lays this row out, so it needs a size before it can be painted; mid-height is then y
    // = 15.
    separator.setBounds (0, 0, 100, 30);
    const auto image = paintToImage (separator);
    EXPECT_TRUE (near (image.getPixelAt (50, 15), juce::Colours::red.darker (0.4f)));
    EXPECT_TRUE (image.getPixelAt (50, 5).isTransparent());
    // The line stops short of the row's right end, so x = 97 of 100 stays unpainted.
    EXPECT_TRUE (image.getPixelAt (97, 15).isTransparent());
}

TEST (VrnCustomComboBox, ClearingOrDestroyingAnOpenListLeavesNothingBehind)
{
    Page page ({ 10, 10, 200, 30 });
    page.addItems ({ { "One", 1 }, { "Two", 2 } });
    page.box->setSelectedId (2);

    ASSERT_TRUE (page.open());
    page.box->clear();
    EXPECT_TRUE (page.closed());
    EXPECT_EQ (page.box->getNumItems(), 0);
    // Clearing resets the ID to 0, which can also be the ID of a real item, so the empty text and
    // the item count are checked as well.
    EXPECT_EQ (page.box->selectedId, 0);
    EXPECT_TRUE (page.box->getCurrentText().isEmpty());

    page.addItems ({ { "One", 1 } });
    ASSERT_TRUE (page.open());
    // The list is a child of the page, so the box must take it out when it is destroyed. From here
    // on the page's open and closed helpers must not be called, as they use the box.
    page.box.reset();
    EXPECT_EQ (page.parent.getNumChildComponents(), 1); // only the field

    // Keys and focus changes after the box has gone reach nobody stale.
    page.pressKey (juce::KeyPress ('a'));
    EXPECT_EQ (page.counter.keys, 1);
    page.focusField();
    testkit::pumpFor (60);
}
