#pragma once

#include "widgets/MobileStyleTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The program's table: a framework table list box with fixed-width columns
    whose rows and cell texts come from the owner through callbacks.

    Cells of the first column and of read-only columns are painted; the other
    cells are labels edited in place (double click) on the desktop, or through
    the overlay text entry in the touch style (double tap); a column may hold
    components made by the owner's factory instead. After a press has rested
    on a row for rowDragDelay milliseconds the row lifts and can be dragged;
    its release reports onRowMoved (from, to) with two valid row indices.

    Owned by its UI or page; message thread only. */
class VrnTableList : public juce::Component,
                     public juce::TableListBoxModel,
                     public juce::DragAndDropContainer,
                     public juce::DragAndDropTarget,
                     private juce::Timer
{
public:
    /** A cell label of an editable column. */
    class EditableTextCustomComponent : public juce::Label
    {
    public:
        explicit EditableTextCustomComponent (VrnTableList& owner);
        ~EditableTextCustomComponent() override;

        void mouseUp (const juce::MouseEvent&) override;
        void textWasEdited() override;
        void editorShown (juce::TextEditor*) override;

        VrnTableList& owner;
        int row = 0;
        int columnId = 0;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditableTextCustomComponent)
    };

    struct colExtraSpecsStruct
    {
        int columnId = 0;
        juce::String tooltip;
        bool readOnly = false;
    };

    struct CustomColumnComponentStruct
    {
        int columnId = 0;
        std::function<juce::Component* (int row)> create;
    };

    /** How a row drag is started and watched. The table uses the framework's
        drag-and-drop; tests put a stand-in here, because synthetic mouse
        events cannot start a real drag. */
    struct RowDragSeam
    {
        virtual ~RowDragSeam() = default;

        /** Starts dragging source with the image; true when a drag is now active. */
        virtual bool startDrag (VrnTableList& table, const juce::var& description, juce::Component& source,
                                const juce::Image& image, juce::Point<int> imageOffset) = 0;
    };

    VrnTableList();
    ~VrnTableList() override;

    //==============================================================================
    /** Appends a fixed-width column; its ID is one more than the last one's
        (the first column has ID 1). */
    void addColumn (const juce::String& title, int width, bool sortable, const juce::String& tooltip,
                    bool readOnly);

    /** Row height max (h, 1); painted cells use a font h - 6 high (8 below 8). */
    void setRowHeight (int h);

    /** Touch style on: a new overlay text entry (no limits) replaces any
        previous one; off: the overlay is deleted. */
    void setMobileStyle (bool on);
    bool isMobileStyle() const noexcept { return mobileStyle; }

    /** The overlay text entry of the touch style (null otherwise). The owner
        may move it into a larger parent; the table keeps owning it. */
    MobileStyleTextEditor* getOverlayEditor() const noexcept { return overlayEditor.get(); }

    /** Sets the number of rows, refreshes the content and deselects all rows. */
    void setNumRows (int n);

    /** The factory of a column's cell components (replacing an earlier one). */
    void setColumnComponentFactory (int columnId, std::function<juce::Component* (int row)> create);

    /** Opens the overlay text entry for one cell (touch style only). */
    void ShowEditField (int row, int columnId, const juce::String& text);

    /** Selection: none (rows never stay selected), one row, or several. */
    enum class SelectionMode { none, single, multiple };
    void setSelectionMode (SelectionMode mode);
    SelectionMode getSelectionMode() const noexcept { return selectionMode; }

    juce::TableListBox& getTable() noexcept { return table; }
    const juce::Font& getCellFont() const noexcept { return cellFont; }
    int getLastColumnId() const noexcept { return columnCounter; }
    const juce::Array<colExtraSpecsStruct>& getColumnSpecs() const noexcept { return columnSpecs; }

    /** Replaces the framework's drag-and-drop (tests). */
    void setRowDragSeam (std::unique_ptr<RowDragSeam> seam);

    /** The row a dragged row would move to when released at a point given in
        this widget's coordinates: the row at that height, the first row above
        the rows and the last row below them; -1 beside the list or when there
        are no rows. */
    int getDropRowAt (juce::Point<int> position);

    //==============================================================================
    std::function<void (juce::Component*, int columnId, int row, bool rowSelected)> onUpdateCustomComponent;
    std::function<juce::String (int columnId, int row)> getCellText;
    std::function<void (int columnId, int row, juce::String text)> onCellTextChanged;
    std::function<void (int lastRowSelected)> onSelectionChanged;
    std::function<void (int row)> onRowDoubleClicked;
    std::function<void (int row)> onRowPopupMenu;
    std::function<void (int lastRowSelected)> onDeleteKey;
    std::function<void (int columnId, bool forwards)> onSortOrderChanged;
    std::function<void (int fromRow, int toRow)> onRowMoved;

    /** Selected rows are painted highlighted and a tap on a cell label selects its row. */
    bool selectionHighlight = true;

    /** The cell labels ignore mouse clicks. */
    bool readOnly = false;

    /** How long a press must rest on a row before it lifts; 0: rows cannot be dragged. */
    int rowDragDelay = 0;

    static constexpr int scrollBarThickness = 10;

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;
    void colourChanged() override;

    int getNumRows() override;
    void selectedRowsChanged (int lastRowSelected) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                              juce::Component* existingComponentToUpdate) override;
    void cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void deleteKeyPressed (int lastRowSelected) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

private:
    void timerCallback() override;
    bool isFromTable (const juce::MouseEvent&) const;
    bool hasCellComponent (int columnId) const;
    const colExtraSpecsStruct* findSpec (int columnId) const;
    const CustomColumnComponentStruct* findFactory (int columnId) const;
    juce::Colour getBackground() const;
    juce::Colour getCellTextColour (bool rowIsSelected) const;

    std::unique_ptr<MobileStyleTextEditor> overlayEditor;
    juce::TableListBox table;
    juce::Font cellFont { 14.0f };
    int numRows = 0;
    int columnCounter = 0;
    bool mobileStyle = false;
    SelectionMode selectionMode = SelectionMode::single;
    juce::LookAndFeel_V4 lookAndFeel;
    juce::Viewport* viewport = nullptr;
    int dragRow = -1;
    bool rowDragActive = false;
    juce::Point<int> dragImageOffset;
    juce::Array<colExtraSpecsStruct> columnSpecs;
    std::vector<CustomColumnComponentStruct> columnComponents;
    std::unique_ptr<RowDragSeam> dragSeam;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnTableList)
};
