/*
 * Feeds a framework table list from the owner's callbacks and turns mouse presses into edits,
 * selections, row moves and popup requests. hasCellComponent splits the cells: those without a
 * component are drawn by paintCell, the others are built or refilled in refreshComponentForCell,
 * and edits leave through onCellTextChanged. A row drag passes from mouseDown, which starts the
 * timer, to timerCallback, which lifts the row through the drag seam, and ends in mouseUp, which
 * reports the move; dragRow and rowDragActive carry its state. The table has no model, and so no
 * rows, until the first setNumRows.
 */
#include "widgets/VrnTableList.h"

#include "widgets/WidgetColours.h"

namespace
{
/** The framework's drag-and-drop, started from the table as container. */
struct FrameworkRowDrag : public VrnTableList::RowDragSeam
{
    bool startDrag (VrnTableList& table, const juce::var& description, juce::Component& source,
                    const juce::Image& image, juce::Point<int> imageOffset) override
    {
        // startDragging returns nothing and may decline, for instance when no pointer is dragging,
        // so the outcome is read back from the container.
        table.startDragging (description, &source, juce::ScaledImage (image), true, &imageOffset);
        return table.isDragAndDropActive();
    }
};

bool isPopupClick (const juce::MouseEvent& e)
{
    // Ctrl is tested separately, so a Ctrl-click with the left button asks for the popup on every
    // platform.
    return e.mods.isPopupMenu() || e.mods.isCtrlDown();
}
} // namespace

//==============================================================================
VrnTableList::EditableTextCustomComponent::EditableTextCustomComponent (VrnTableList& o) : owner (o) {}

VrnTableList::EditableTextCustomComponent::~EditableTextCustomComponent() = default;

// Replaces the label's own mouseUp without calling it. In the touch style the first tap of a
// double tap arrives with a click count of 1 and may select the row; the second opens the overlay.
// Desktop editing does not pass through here: it relies on the label's double-click handling,
// enabled in refreshComponentForCell.
void VrnTableList::EditableTextCustomComponent::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    if (owner.mobileStyle && e.getNumberOfClicks() == 2)
        owner.ShowEditField (row, columnId, getText());
    else if (owner.selectionHighlight)
        owner.table.selectRowsBasedOnModifierKeys (row, e.mods, true);
}

void VrnTableList::EditableTextCustomComponent::textWasEdited()
{
    // row and columnId date from the last refreshComponentForCell, which rewrites them whenever
    // the table reuses the label.
    if (owner.onCellTextChanged)
        owner.onCellTextChanged (columnId, row, getText());
}

void VrnTableList::EditableTextCustomComponent::editorShown (juce::TextEditor* inPlaceEditor)
{
    const auto background = owner.getBackground();
    const auto text = WidgetColours::textColourOver (background);

    inPlaceEditor->setColour (juce::TextEditor::textColourId, text);
    // The colour set above applies to text added later; what the editor already holds has to be
    // recoloured separately.
    inPlaceEditor->applyColourToAllText (text, true);
    // Selected text swaps the roles: the background colour on a contrasting block.
    inPlaceEditor->setColour (juce::TextEditor::highlightedTextColourId, background);
    inPlaceEditor->setColour (juce::TextEditor::highlightColourId, background.contrasting (0.8f));
    inPlaceEditor->setColour (juce::TextEditor::backgroundColourId, background);
}

//==============================================================================
VrnTableList::VrnTableList() : dragSeam (std::make_unique<FrameworkRowDrag>())
{
    addAndMakeVisible (table);

    // Presses anywhere in the table reach the row-drag handlers below.
    addMouseListener (this, true);

    lookAndFeel.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xFFA0A0A0));
    table.setLookAndFeel (&lookAndFeel);
    table.setColour (juce::ListBox::backgroundColourId, juce::Colours::black);
    table.setColour (juce::ListBox::outlineColourId, juce::Colour (0xFF202020));
    table.setOutlineThickness (2);
    table.getHeader().setPopupMenuActive (false);

    viewport = table.getViewport();
    // A vertical bar only; the last two flags allow scrolling without a bar vertically but not
    // sideways.
    viewport->setScrollBarsShown (true, false, true, false);
    viewport->setScrollBarThickness (scrollBarThickness);
    viewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);

    getCellText = [] (int columnId, int row) { return juce::String (row) + "x" + juce::String (columnId); };
    onCellTextChanged = [] (int, int, juce::String) {};
}

VrnTableList::~VrnTableList()
{
    stopTimer();
    removeMouseListener (this);
    table.setModel (nullptr);
    // lookAndFeel is declared after table and so is destroyed before it; the table must let go of
    // it first.
    table.setLookAndFeel (nullptr);
}

//==============================================================================
void VrnTableList::addColumn (const juce::String& title, int width, bool sortable, const juce::String& tooltip,
                              bool columnReadOnly)
{
    // IDs start at 1 because the framework does not accept 0 as a column ID. Column 1 has a
    // special role: it is painted, reports double clicks and names the row in the overlay title.
    const auto id = ++columnCounter;
    int columnFlags = juce::TableHeaderComponent::visible;

    if (sortable)
        columnFlags |= juce::TableHeaderComponent::sortable;

    // The same value for width, minimum and maximum keeps the column at a fixed width.
    table.getHeader().addColumn (title, id, width, width, width, columnFlags);
    columnSpecs.add ({ id, tooltip, columnReadOnly });
}

void VrnTableList::setRowHeight (int h)
{
    // The list sets its single-step scroll sizes (20, row height) and refreshes.
    table.setRowHeight (juce::jmax (h, 1));
    cellFont.setHeight (h < 8 ? 8.0f : (float) (h - 6));
}

void VrnTableList::setMobileStyle (bool on)
{
    mobileStyle = on;

    if (on)
    {
        // The assignment deletes an earlier overlay, even one the owner has moved into another
        // parent, so a pointer from getOverlayEditor must be fetched again afterwards.
        overlayEditor = std::make_unique<MobileStyleTextEditor> (0, juce::String());
        addChildComponent (*overlayEditor);
        // resized places the overlay only while it is a child of this widget, so this has to
        // follow addChildComponent.
        resized();
    }
    else
    {
        overlayEditor.reset();
    }
}

void VrnTableList::setNumRows (int n)
{
    // Stored before the model is set or the content updated, because the table then asks
    // getNumRows. A negative count becomes 0.
    numRows = juce::jmax (0, n);

    if (table.getModel() != this)
        table.setModel (this);

    table.updateContent();
    // An index may now stand for other content, so no selection is carried over. Clearing an
    // existing one passes through selectedRowsChanged.
    table.deselectAllRows();
}

void VrnTableList::setColumnComponentFactory (int columnId, std::function<juce::Component* (int row)> create)
{
    // Replacing in place keeps one entry per column, so findFactory can stop at the first match.
    for (auto& entry : columnComponents)
    {
        if (entry.columnId == columnId)
        {
            entry.create = std::move (create);
            return;
        }
    }

    columnComponents.push_back ({ columnId, std::move (create) });
}

void VrnTableList::setSelectionMode (SelectionMode mode)
{
    // Set before deselecting: selectedRowsChanged then already sees the mode none and does not
    // report the clearing to the owner.
    selectionMode = mode;
    table.setMultipleSelectionEnabled (mode == SelectionMode::multiple);

    if (mode == SelectionMode::none)
        table.deselectAllRows();
}

void VrnTableList::setRowDragSeam (std::unique_ptr<RowDragSeam> seam)
{
    // A null seam brings back the framework's drag, so timerCallback can use dragSeam without a
    // null test.
    dragSeam = seam != nullptr ? std::move (seam) : std::make_unique<FrameworkRowDrag>();
}

void VrnTableList::ShowEditField (int row, int columnId, const juce::String& text)
{
    if (overlayEditor == nullptr)
        return;

    auto& header = table.getHeader();
    // The first column's text names the row: with "Bass" there and a column called "Level" the
    // title is "Bass - Level: ".
    const auto title = (getCellText ? getCellText (1, row) : juce::String()) + " - " + header.getColumnName (columnId)
                       + ": ";

    // Row and column are captured by value, so a confirmed text is reported with the indices the
    // overlay was opened for. Each call replaces the previous callback.
    overlayEditor->onTextConfirmed = [this, columnId, row] (const juce::String& confirmed)
    {
        if (onCellTextChanged)
            onCellTextChanged (columnId, row, confirmed);
    };

    // An unknown column has width 0, so its field is 20 wide.
    overlayEditor->ShowHide (true, title, text, header.getColumnWidth (columnId) + 20, table.getRowHeight());
}

//==============================================================================
const VrnTableList::colExtraSpecsStruct* VrnTableList::findSpec (int columnId) const
{
    // The result points into columnSpecs, and addColumn may move its entries, so use it at once
    // and do not store it.
    for (auto& column : columnSpecs)
        if (column.columnId == columnId)
            return &column;

    return nullptr;
}

const VrnTableList::CustomColumnComponentStruct* VrnTableList::findFactory (int columnId) const
{
    for (auto& entry : columnComponents)
        if (entry.columnId == columnId)
            return &entry;

    return nullptr;
}

// paintCell and refreshComponentForCell share this rule, so a cell's text is not both painted and
// shown by a component. Column 1 and read-only columns are painted even if a factory is set for
// them; an ID without a spec counts as editable.
bool VrnTableList::hasCellComponent (int columnId) const
{
    if (columnId == 1)
        return false;

    auto* column = findSpec (columnId);
    return column == nullptr || ! column->readOnly;
}

juce::Colour VrnTableList::getBackground() const
{
    return table.findColour (juce::ListBox::backgroundColourId);
}

juce::Colour VrnTableList::getCellTextColour (bool rowIsSelected) const
{
    const auto background = getBackground();
    // paintRowBackground fills a selected row with a colour contrasting with the background, so
    // the background colour itself is readable there.
    return rowIsSelected && selectionHighlight ? background : WidgetColours::textColourOver (background);
}

//==============================================================================
int VrnTableList::getNumRows()
{
    return numRows;
}

void VrnTableList::paintRowBackground (juce::Graphics& g, int rowNumber, int, int, bool rowIsSelected)
{
    const auto background = getBackground();

    // Selection wins over the stripes; row 0 and the other even rows get the brighter one.
    if (rowIsSelected && selectionHighlight)
        g.fillAll (background.contrasting (0.85f));
    else if (rowNumber % 2 != 0)
        g.fillAll (background);
    else
        g.fillAll (background.brighter (0.15f));
}

void VrnTableList::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height,
                              bool rowIsSelected)
{
    // Cells with a label or an owner's component show their text themselves;
    // painting it underneath as well would show it twice, slightly offset.
    if (! getCellText || ! juce::isPositiveAndBelow (rowNumber, numRows) || hasCellComponent (columnId))
        return;

    const auto text = getCellText (columnId, rowNumber);
    if (text.isEmpty())
        return;

    g.setColour (getCellTextColour (rowIsSelected));
    g.setFont (cellFont);
    g.drawText (text, 2, 0, width - 4, height, juce::Justification::centredLeft, true);
}

// The table hands over existing: it must be either returned or deleted here, and null leaves the
// cell without a component. Components are reused as rows scroll, so existing may have served
// another row, and whatever depends on the row is set again at each call.
juce::Component* VrnTableList::refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                                        juce::Component* existing)
{
    if (! hasCellComponent (columnId))
    {
        delete existing;
        return nullptr;
    }

    if (auto* factory = findFactory (columnId))
    {
        // A label made before the factory was set is not the factory's.
        if (dynamic_cast<EditableTextCustomComponent*> (existing) != nullptr)
        {
            delete existing;
            existing = nullptr;
        }

        // Any component that is not a label is reused, so create runs only for a cell without one,
        // and onUpdateCustomComponent has to fit it to the current row. If create is empty or
        // returns null the cell stays blank, as paintCell skips this column.
        auto* component = existing;

        if (component == nullptr && factory->create)
            component = factory->create (rowNumber);

        if (component != nullptr && onUpdateCustomComponent)
            onUpdateCustomComponent (component, columnId, rowNumber, isRowSelected);

        return component;
    }

    auto* label = dynamic_cast<EditableTextCustomComponent*> (existing);

    if (label == nullptr)
    {
        delete existing;
        label = new EditableTextCustomComponent (*this);
    }

    // A single click does not edit, a double click does so on the desktop only, and losing the
    // focus keeps the typed text.
    label->setEditable (false, ! mobileStyle, false);
    label->setFont (juce::Font ((float) juce::jmax (1, table.getRowHeight() - 6)));
    label->setColour (juce::Label::textColourId, getCellTextColour (isRowSelected));
    label->row = rowNumber;
    label->columnId = columnId;
    label->setText (getCellText ? getCellText (columnId, rowNumber) : juce::String(), juce::dontSendNotification);

    const auto* column = findSpec (columnId);
    label->setTooltip (column != nullptr ? column->tooltip : juce::String());
    // Without interception the clicks fall through to the table's row beneath, which can still be
    // selected that way.
    label->setInterceptsMouseClicks (! readOnly, ! readOnly);
    return label;
}

void VrnTableList::selectedRowsChanged (int lastRowSelected)
{
    // deselectAllRows calls back into this method; the count test ends that second round.
    if (selectionMode == SelectionMode::none)
    {
        // Rows never stay selected; undoing the list's own selection reports nothing.
        if (table.getNumSelectedRows() > 0)
            table.deselectAllRows();

        return;
    }

    if (onSelectionChanged)
        onSelectionChanged (lastRowSelected);
}

void VrnTableList::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    if (onSortOrderChanged)
        onSortOrderChanged (newSortColumnId, isForwards);
}

void VrnTableList::cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent&)
{
    if (columnId == 1 && onRowDoubleClicked)
        onRowDoubleClicked (rowNumber);
}

void VrnTableList::deleteKeyPressed (int lastRowSelected)
{
    if (onDeleteKey)
        onDeleteKey (lastRowSelected);
}

//==============================================================================
bool VrnTableList::isFromTable (const juce::MouseEvent& e) const
{
    // The overlay text entry is a child too; its presses are not the table's.
    return e.eventComponent == &table || table.isParentOf (e.eventComponent);
}

void VrnTableList::mouseDown (const juce::MouseEvent& e)
{
    if (rowDragDelay <= 0 || ! isFromTable (e))
        return;

    dragRow = -1;
    const auto inViewport = e.getEventRelativeTo (viewport).getPosition();

    // The rightmost 10 pixels belong to the scroll bar and the column header lies outside the
    // viewport; a press on either must not lift a row.
    if (! viewport->getLocalBounds().withTrimmedRight (scrollBarThickness).contains (inViewport))
        return;

    const auto inTable = e.getEventRelativeTo (&table).getPosition();
    // This is -1 below the last row; timerCallback then finds no row component and starts no drag.
    dragRow = table.getRowContainingPosition (inTable.x, inTable.y);

    // The negated press position within the row: a press at (30, 8) gives (-30, -8), so the image
    // hangs from the pointer just as the row lay under it.
    if (auto* rowComponent = table.getComponentForRowNumber (dragRow))
        dragImageOffset = -e.getEventRelativeTo (rowComponent).getPosition();

    startTimer (juce::jmax (rowDragDelay, 1));
}

void VrnTableList::timerCallback()
{
    // Makes the timer one-shot; it would otherwise fire again during the drag.
    stopTimer();

    // A finger that moved within the delay is scrolling the list.
    if (viewport->isCurrentlyScrollingOnDrag())
        return;

    auto* rowComponent = table.getComponentForRowNumber (dragRow);
    if (rowComponent == nullptr)
        return;

    // The same gesture would otherwise scroll the list while it carries the row. mouseUp turns
    // scrolling back on, even if no drag began.
    viewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
    // Done before the snapshot, so the lifted image does not show the selection highlight.
    table.deselectAllRows();

    auto image = rowComponent->createComponentSnapshot (rowComponent->getLocalBounds(), true, 1.0f);
    {
        juce::Graphics g (image);
        g.setColour (WidgetColours::textColourOver (getBackground()));
        g.drawRect (image.getBounds(), 1);
    }

    // Remains false when no drag began, and mouseUp then reports no move.
    rowDragActive = dragSeam->startDrag (*this, "Row_" + juce::String (dragRow), *rowComponent, image, dragImageOffset);
}

void VrnTableList::mouseDrag (const juce::MouseEvent& e)
{
    if (! rowDragActive || ! isFromTable (e))
        return;

    const auto inViewport = e.getEventRelativeTo (viewport).getPosition();
    // With scroll-on-drag off, this is how a dragged row reaches rows out of view: within 10
    // pixels of an edge the list scrolls by at most 10 pixels a step.
    viewport->autoScroll (inViewport.x, inViewport.y, 10, 10);
}

int VrnTableList::getDropRowAt (juce::Point<int> position)
{
    if (numRows <= 0)
        return -1;

    const auto inTable = table.getLocalPoint (this, position);

    if (! juce::isPositiveAndBelow (inTable.x, table.getWidth()))
        return -1;

    // Converts to a height within the scrolled content: scrolled by 100, with the viewport
    // starting at 25, a point at 45 gives 100 + 45 - 25 = 120.
    const auto y = viewport->getViewPositionY() + inTable.y - viewport->getY();
    // With rows 20 high, 120 is row 6, or row 4 when there are just 5 rows. setRowHeight keeps the
    // divisor at 1 or more.
    return y < 0 ? 0 : juce::jmin (y / table.getRowHeight(), numRows - 1);
}

void VrnTableList::mouseUp (const juce::MouseEvent& e)
{
    if (! isFromTable (e))
        return;

    // A release before the delay has run out is a plain click, so the pending lift is dropped.
    stopTimer();
    viewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);

    int from = -1, to = -1;

    if (rowDragActive)
    {
        rowDragActive = false;

        // Rows may have gone while the row was dragged.
        if (juce::isPositiveAndBelow (dragRow, numRows))
        {
            // A row released over itself gives two equal indices and is still reported.
            from = dragRow;
            to = getDropRowAt (e.getEventRelativeTo (this).getPosition());
        }
    }

    // -2 means no popup was asked for and -1 a popup with no row selected; otherwise it is the
    // last selected row, not necessarily the one under the pointer.
    int popupRow = -2;

    if (isPopupClick (e) && ! e.mouseWasDraggedSinceMouseDown())
    {
        const auto last = table.getLastRowSelected();
        popupRow = table.isRowSelected (last) ? last : -1;
    }

    // Either callback may rebuild or delete the table.
    juce::Component::SafePointer<VrnTableList> self (this);

    if (from >= 0 && to >= 0 && onRowMoved)
        onRowMoved (from, to);

    // popupRow was worked out before the first callback, and self is tested first because
    // onRowPopupMenu is a member and must not be read once the table is gone.
    if (self != nullptr && popupRow != -2 && onRowPopupMenu)
        onRowPopupMenu (popupRow);
}

//==============================================================================
void VrnTableList::resized()
{
    table.setBounds (getLocalBounds());

    // An overlay the owner has moved into a larger parent keeps its place there.
    if (overlayEditor != nullptr && overlayEditor->getParentComponent() == this)
        overlayEditor->setBounds (table.getBounds());
}

void VrnTableList::colourChanged()
{
    // The cast selects the 0 to 255 overload of withAlpha rather than the 0 to 1 float one; 0xF2
    // is 242 of 255, about 95 % opaque.
    if (overlayEditor != nullptr)
        overlayEditor->setColour (juce::Label::backgroundColourId,
                                  getBackground().darker (0.75f).withAlpha ((juce::uint8) 0xF2));
}

bool VrnTableList::isInterestedInDragSource (const SourceDetails&)
{
    // Makes the table a valid target for any source; itemDropped stays empty because mouseUp works
    // out and reports the move.
    return true;
}

void VrnTableList::itemDropped (const SourceDetails&) {}
