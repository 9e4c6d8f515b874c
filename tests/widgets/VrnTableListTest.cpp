/*
 * Builds a small table with known geometry and predictable cell texts, drives it with label calls,
 * synthetic mouse input and key presses, and compares the callbacks it fires with recorded lists.
 * A fixture wires those callbacks and replaces real drag-and-drop with a recorder, so a row drag
 * can be checked without the framework's own drag running. Tests that depend on focus, timers or
 * mouse routing put the table in a window first and pump the message loop while they wait. Content
 * is refreshed after a change of style or read-only mode, because the cell labels take on such
 * settings during an update.
 */
#include "support/SyntheticMouse.h"
#include "support/TestKit.h"
#include "widgets/VrnTableList.h"
#include "widgets/WidgetTestKit.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace
{
// The fixture applies both heights to the table and also uses them to work out where cells are, so
// the two uses must stay in step.
constexpr int headerHeight = 24;
constexpr int rowHeight = 30;

/** Records drags instead of starting the framework's drag-and-drop. */
struct RecordingDrag : public VrnTableList::RowDragSeam
{
    // The source is a plain pointer to a component the list owns. Compare it only while that row
    // component still exists.
    struct Start
    {
        juce::String description;
        juce::Component* source;
        juce::Image image;
        juce::Point<int> offset;
    };

    // The table takes ownership of the recorder, so the results go to a vector held outside it,
    // where the test can read them.
    explicit RecordingDrag (std::vector<Start>& s) : starts (s) {}

    bool startDrag (VrnTableList&, const juce::var& description, juce::Component& source, const juce::Image& image,
                    juce::Point<int> offset) override
    {
        starts.push_back ({ description.toString(), &source, image, offset });
        return true;
    }

    std::vector<Start>& starts;
};

/** Columns Name (1), Channel (2), Note (3, read-only), Level (4, the owner's
    components); cells read "r<row>c<column>". */
struct Table
{
    // Columns get their ids from the order of these calls, starting at 1. The row count is set
    // last, when the callbacks that supply cell texts are already in place.
    explicit Table (int rows = 6)
    {
        table.setBounds (0, 0, 400, 300);
        table.addColumn ("Name", 100, true, "the name", false);
        table.addColumn ("Channel", 80, false, "the channel", false);
        table.addColumn ("Note", 80, false, {}, true);
        table.addColumn ("Level", 80, false, {}, false);
        table.getTable().setHeaderHeight (headerHeight);
        table.setRowHeight (rowHeight);
        // The callback receives the column first, but the text names the row first: column 2 of
        // row 3 reads "r3c2".
        table.getCellText = [] (int column, int row) { return "r" + juce::String (row) + "c" + juce::String (column); };
        table.onCellTextChanged = [this] (int column, int row, juce::String text)
        { edits.push_back ("r" + juce::String (row) + "c" + juce::String (column) + "=" + text); };
        table.onRowMoved = [this] (int from, int to) { moves.emplace_back (from, to); };
        table.setRowDragSeam (std::make_unique<RecordingDrag> (starts));
        table.setNumRows (rows);
    }

    /** The centre of a cell, in the widget's coordinates (inside the list's
        2-pixel outline). */
    juce::Point<float> cellCentre (int row, int columnId)
    {
        // Assumes that the list has not been scrolled. For row 1 the y value is 2 + 24 + 30 + 15 =
        // 71.
        auto& header = table.getTable().getHeader();
        const auto x = header.getColumnPosition (header.getIndexOfColumnId (columnId, true)).getCentreX();
        return { (float) (outline + x), (float) (outline + headerHeight + row * rowHeight + rowHeight / 2) };
    }

    static constexpr int outline = 2;

    VrnTableList::EditableTextCustomComponent* label (int row, int columnId)
    {
        // The cast gives null for a painted cell or one that holds the owner's component, so
        // callers check the result before relying on it.
        return dynamic_cast<VrnTableList::EditableTextCustomComponent*> (
            table.getTable().getCellComponent (columnId, row));
    }

    /** No component of ours or the owner's in the cell (the framework puts
        an accessibility placeholder there). */
    bool isPainted (int row, int columnId)
    {
        // A row that is scrolled out of view has no cell component either and would also count as
        // painted, so ask only about visible rows.
        auto* c = table.getTable().getCellComponent (columnId, row);
        return c == nullptr || c->getProperties().contains ("_accessiblePlaceholder");
    }

    VrnTableList table;
    std::vector<juce::String> edits;
    std::vector<std::pair<int, int>> moves;
    std::vector<RecordingDrag::Start> starts;
};

// Builds an event to hand straight to a label's mouse handler. The click count is given directly,
// so a double tap needs no real timing.
juce::MouseEvent labelTap (juce::Component& c, int clicks)
{
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, leftButton, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &c, &c, now, centre, now, clicks, false);
}
} // namespace

TEST (VrnTableList, FirstAndReadOnlyColumnsArePaintedOthersGetLabelsOrOwnerComponents)
{
    Table t;
    std::vector<juce::String> updates;
    t.table.setColumnComponentFactory (4, [] (int row) { return new juce::TextButton ("Level " + juce::String (row)); });
    t.table.onUpdateCustomComponent = [&] (juce::Component* c, int column, int row, bool)
    { updates.push_back (c->getName() + "@" + juce::String (column) + "/" + juce::String (row)); };
    // The constructor has already filled the table. Setting the same count again refreshes the
    // cells now that the factory and the update callback are installed.
    t.table.setNumRows (6);

    auto& list = t.table.getTable();
    EXPECT_TRUE (t.isPainted (3, 1));
    EXPECT_TRUE (t.isPainted (3, 3));
    EXPECT_FALSE (t.isPainted (3, 2));

    auto* label = t.label (3, 2);
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "r3c2");
    EXPECT_EQ (label->getTooltip(), "the channel");
    EXPECT_EQ (label->row, 3);
    EXPECT_EQ (label->columnId, 2);
    EXPECT_TRUE (label->isEditableOnDoubleClick());
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 24.0f);

    // The framework's call takes the column id before the row, the reverse of the fixture's
    // helpers: this is row 2 of column 4.
    auto* button = dynamic_cast<juce::TextButton*> (list.getCellComponent (4, 2));
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getName(), "Level 2");
    // The list may update a cell more than once, so the test looks for one entry and does not
    // compare the whole list.
    EXPECT_NE (std::find (updates.begin(), updates.end(), "Level 2@4/2"), updates.end());

    // Read-only tables keep their labels, which ignore the mouse.
    t.table.readOnly = true;
    list.updateContent();
    // Both flags start as true so that a false result can only have been written by the call.
    bool clicks = true, childClicks = true;
    t.label (3, 2)->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);

    // Fonts follow the row height; painted cells never go below 8.
    for (auto [height, cellFont, rowHeightSet] : { std::tuple (32, 26.0f, 32), std::tuple (5, 8.0f, 5),
                                                    std::tuple (0, 8.0f, 1) })
    {
        // Each tuple holds the requested height, the expected cell font and the row height that
        // results. A request for 0 is raised to a height of 1.
        t.table.setRowHeight (height);
        EXPECT_FLOAT_EQ (t.table.getCellFont().getHeight(), cellFont);
        EXPECT_EQ (list.getRowHeight(), rowHeightSet);
    }

    t.table.setRowHeight (32);
    list.updateContent();
    EXPECT_FLOAT_EQ (t.label (0, 2)->getFont().getHeight(), 26.0f);
}

TEST (VrnTableList, RowsAlternateAndSelectedRowsAreHighlightedOnlyWithHighlightOn)
{
    Table t;
    const juce::Colour background (0xFF203040);
    t.table.getTable().setColour (juce::ListBox::backgroundColourId, background);

    struct Case { int row; bool selected, highlight; juce::Colour expected; };
    // Even rows are brighter and odd rows plain; selection replaces either shade only while the
    // highlight is on. For the red channel 0x20, the brighter shade is 255 - 223 / 1.15, or 61.
    const Case cases[] = {
        { 0, false, true, background.brighter (0.15f) },
        { 1, false, true, background },
        { 4, false, true, background.brighter (0.15f) },
        { 1, true, true, background.contrasting (0.85f) },
        { 1, true, false, background },
        { 2, true, false, background.brighter (0.15f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.row) + (c.selected ? " selected" : "") + (c.highlight ? " highlight" : ""));
        t.table.selectionHighlight = c.highlight;
        juce::Image image (juce::Image::ARGB, 10, 10, true);
        juce::Graphics g (image);
        // The selected flag is passed in directly, so no row has to be selected in the list
        // itself.
        t.table.paintRowBackground (g, c.row, 10, 10, c.selected);
        EXPECT_TRUE (near (image.getPixelAt (5, 5), c.expected, 1));
    }

    // The expected shades, worked out: 255 - (255 - c) / 1.15.
    EXPECT_EQ (background.brighter (0.15f).getRed(), (juce::uint8) (255 - (255 - 0x20) / 1.15));
}

TEST (VrnTableList, InPlaceEditsCommitOrCancel)
{
    Table t;
    // The label gives its editor the keyboard focus, which needs a component that is on screen.
    testkit::ScopedWindow window (t.table);

    auto* label = t.label (2, 2);
    ASSERT_NE (label, nullptr);
    label->showEditor();
    auto* editor = label->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);

    // The editor takes the table's background and its contrasting text.
    EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId), juce::Colours::black);
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), juce::Colours::white);

    editor->setText ("kept");
    // The argument says whether to discard the text: false commits it and fires the callback, true
    // drops it. Hiding also destroys the editor, so the second edit below fetches a new pointer.
    label->hideEditor (false);
    EXPECT_EQ (t.edits, (std::vector<juce::String> { "r2c2=kept" }));

    label->showEditor();
    label->getCurrentTextEditor()->setText ("dropped");
    label->hideEditor (true);
    EXPECT_EQ (t.edits.size(), 1u);
}

TEST (VrnTableList, TouchStyleEditsThroughTheOverlayOnADoubleTap)
{
    Table t;
    testkit::ScopedWindow window (t.table);
    t.table.setMobileStyle (true);
    // Existing labels give up their own double-click editing only when the content is refreshed.
    t.table.getTable().updateContent();

    auto* overlay = t.table.getOverlayEditor();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getBounds(), t.table.getLocalBounds());
    EXPECT_FALSE (overlay->isVisible());

    auto* label = t.label (3, 2);
    ASSERT_NE (label, nullptr);
    EXPECT_FALSE (label->isEditableOnDoubleClick());

    label->mouseUp (labelTap (*label, 1));
    EXPECT_FALSE (overlay->isVisible());
    label->mouseUp (labelTap (*label, 2));
    ASSERT_TRUE (overlay->isVisible());
    // The title joins the row's first-column text with the name of the edited column, so the user
    // can tell which cell is open.
    EXPECT_EQ (overlay->getTitleLabel().getText(), "r3c1 - Channel: ");
    // The field is 20 pixels wider than the column: 80 + 20 = 100. A missing column adds no width,
    // which leaves the 20 checked further down.
    EXPECT_EQ (overlay->getTextField().getWidth(), 100);
    EXPECT_EQ (overlay->getTextField().getHeight(), rowHeight);
    EXPECT_EQ (overlay->getTextField().getText(), "r3c2");

    overlay->getTextField().setText ("9");
    overlay->ConfirmChange();
    EXPECT_EQ (t.edits, (std::vector<juce::String> { "r3c2=9" }));

    // Escape closes without an edit; a column that does not exist gets a 20-wide field.
    t.table.ShowEditField (1, 9, "x");
    EXPECT_EQ (overlay->getTextField().getWidth(), 20);
    overlay->getTextField().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // The wait pumps messages for up to a second, so the test does not depend on the overlay
    // closing within the key press itself.
    EXPECT_TRUE (testkit::pumpUntil ([&] { return ! overlay->isVisible(); }, 1000));
    EXPECT_EQ (t.edits.size(), 1u);

    // The overlay's colour follows the table's background, darker and nearly opaque.
    t.table.getTable().setColour (juce::ListBox::backgroundColourId, juce::Colour (0xFF608090));
    t.table.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xFF608090));
    // The cast picks the overload that takes alpha from 0 to 255; a plain int would be ambiguous
    // with the float one. 0xF2 is 242, about 95 per cent.
    EXPECT_EQ (overlay->findColour (juce::Label::backgroundColourId),
               juce::Colour (0xFF608090).darker (0.75f).withAlpha ((juce::uint8) 0xF2));

    t.table.setMobileStyle (false);
    EXPECT_EQ (t.table.getOverlayEditor(), nullptr);
}

TEST (VrnTableList, SelectionModesDoubleClicksDeleteKeyAndPopupClicks)
{
    Table t;
    testkit::ScopedWindow window (t.table);
    testkit::SyntheticMouse mouse (t.table);
    auto& list = t.table.getTable();

    // All the callbacks append to one list, so the test checks their order relative to each other
    // as well as their number.
    std::vector<juce::String> events;
    t.table.onSelectionChanged = [&] (int row) { events.push_back ("select " + juce::String (row)); };
    t.table.onRowDoubleClicked = [&] (int row) { events.push_back ("double " + juce::String (row)); };
    t.table.onDeleteKey = [&] (int row) { events.push_back ("delete " + juce::String (row)); };
    t.table.onRowPopupMenu = [&] (int row) { events.push_back ("popup " + juce::String (row)); };

    t.table.setSelectionMode (VrnTableList::SelectionMode::none);
    mouse.click (t.cellCentre (1, 1));
    EXPECT_EQ (list.getNumSelectedRows(), 0);
    // Moving the mouse's clock on by a second keeps the next click from counting as the second
    // half of a double click.
    mouse.advance (1000);
    mouse.click (t.cellCentre (1, 1), rightButton);
    // With nothing selected, the popup callback receives -1 in place of a row.
    EXPECT_EQ (events, (std::vector<juce::String> { "popup -1" }));
    events.clear();

    t.table.setSelectionMode (VrnTableList::SelectionMode::single);
    mouse.advance (1000);
    mouse.click (t.cellCentre (4, 1));
    // No time passes between these clicks, so they form a double click. Row 4 is already selected
    // by then, which is why "select 4" appears once.
    mouse.click (t.cellCentre (4, 1));
    // The last argument asks to keep the other rows selected; single mode still drops row 4.
    list.selectRow (2, true, false);
    EXPECT_EQ (list.getNumSelectedRows(), 1);
    list.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    mouse.advance (1000);
    mouse.click (t.cellCentre (2, 3), rightButton);
    EXPECT_EQ (events, (std::vector<juce::String> { "select 4", "double 4", "select 2", "delete 2", "popup 2" }));

    // A tap on a cell label selects its row like a tap on the row.
    events.clear();
    mouse.advance (1000);
    mouse.click (t.cellCentre (5, 2));
    EXPECT_TRUE (list.isRowSelected (5));
    EXPECT_EQ (events, (std::vector<juce::String> { "select 5" }));

    t.table.setSelectionMode (VrnTableList::SelectionMode::multiple);
    // Row 5 is still selected from the tap above, so adding row 3 makes two.
    list.selectRow (3, true, false);
    EXPECT_EQ (list.getNumSelectedRows(), 2);
}

TEST (VrnTableList, RowsLiftAfterTheDelayAndReportWhereTheyAreDropped)
{
    struct Case { const char* name; juce::Point<float> release; std::vector<std::pair<int, int>> moves; };
    Table geometry;
    // The six rows end at y = 2 + 24 + 6 * 30 = 206, so 290 is below them and gives the last
    // index, 5. The table is 400 wide, so x = 450 is outside it and no move is reported.
    const Case cases[] = {
        { "onto row 1", geometry.cellCentre (1, 1), { { 4, 1 } } },
        { "below the last row", { 50.0f, 290.0f }, { { 4, 5 } } },
        { "onto the header", { 50.0f, 5.0f }, { { 4, 0 } } },
        { "beside the list", { 450.0f, 100.0f }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Table t;
        t.table.rowDragDelay = 40;
        testkit::ScopedWindow window (t.table);
        testkit::SyntheticMouse mouse (t.table);

        mouse.press (t.cellCentre (4, 1) + juce::Point<float> (-20.0f, 3.0f));
        // The lift comes from a delay in real time, so the test pumps messages until the recorder
        // has an entry.
        ASSERT_TRUE (testkit::pumpUntil ([&] { return ! t.starts.empty(); }, 2000));

        const auto& start = t.starts.front();
        auto* rowComponent = t.table.getTable().getComponentForRowNumber (4);
        EXPECT_EQ (start.description, "Row_4");
        EXPECT_EQ (start.source, rowComponent);
        EXPECT_EQ (start.image.getBounds(), rowComponent->getLocalBounds());
        EXPECT_EQ (start.image.getPixelAt (0, 10), juce::Colours::white); // framed against the black list
        // The press is 20 left of and 3 below the cell centre, which is (50, 15) within the row.
        // That makes (30, 18), and the image is offset by its negative so that it stays under the
        // pointer.
        EXPECT_EQ (start.offset, juce::Point<int> (-30, -18));
        EXPECT_EQ (t.table.getTable().getNumSelectedRows(), 0);
        // Scrolling by drag is switched off while a row is lifted, or the same movement would also
        // scroll the list. The release must switch it back on.
        EXPECT_EQ (t.table.getTable().getViewport()->getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::never);

        mouse.drag (c.release);
        mouse.release (c.release);
        EXPECT_EQ (t.moves, c.moves);
        EXPECT_EQ (t.table.getTable().getViewport()->getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::all);
    }
}

TEST (VrnTableList, PressesThatMoveOrEndEarlyOrHaveNoDelayNeverLiftARow)
{
    // Thirty rows are far more than fit in a height of 300, which the scrolling part below needs.
    Table t (30);
    testkit::ScopedWindow window (t.table);
    testkit::SyntheticMouse mouse (t.table);
    const auto rowFour = t.cellCentre (4, 1);

    // No delay: the press only selects.
    mouse.press (rowFour);
    testkit::pumpFor (80);
    mouse.release (rowFour);

    // A release before the delay cancels. The delay runs from the press; a
    // press that a loaded machine held past it is tried again, so the row
    // lifting then is no fault.
    t.table.rowDragDelay = 150;
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        mouse.advance (1000);
        const auto pressed = juce::Time::getMillisecondCounterHiRes();
        mouse.press (rowFour);
        testkit::pumpFor (20);
        const auto heldFor = juce::Time::getMillisecondCounterHiRes() - pressed;
        mouse.release (rowFour);
        // Waiting 200 ms goes past the 150 ms delay, so a timer that the release failed to cancel
        // would fire and be recorded.
        testkit::pumpFor (200);
        if (heldFor < t.table.rowDragDelay)
            break;
        // This attempt was held too long to prove anything, so whatever it recorded is thrown away
        // before the next one.
        t.starts.clear();
        t.moves.clear();
    }

    // A quick drag within the delay scrolls the list instead.
    mouse.advance (1000);
    mouse.press (rowFour);
    for (float dy = 5.0f; dy <= 60.0f; dy += 5.0f)
        mouse.drag (rowFour - juce::Point<float> (0.0f, dy));
    // The button is still down while this wait passes the 150 ms delay, so it checks that the
    // movement cancelled the lift.
    testkit::pumpFor (250);
    EXPECT_GT (t.table.getTable().getViewport()->getViewPositionY(), 0);
    mouse.release (rowFour - juce::Point<float> (0.0f, 60.0f));

    // Nothing is cleared after an attempt that counts, so these two checks cover the press without
    // delay, the early release and the quick drag together.
    EXPECT_TRUE (t.starts.empty());
    EXPECT_TRUE (t.moves.empty());
}
