/*
 * Runs a drop-down list that slides open inside the box's own parent. A click takes mouseUp() to
 * openList(), which lays out the rows and starts a slide; when the animator reports its end,
 * changeListenerCallback() calls finishOpening() or finishClosing(). isOpen therefore changes only
 * at the end of a slide, and the parent's keys are listened to over the same span. The selection
 * lives in the rows' checked flags, in selectedId or selectedIDs, and in currentText, so code that
 * changes one has to keep the others in step. Box text is fitted by textSlot(), both for painting
 * and for getTextSlots().
 */
#include "widgets/VrnCustomComboBox.h"

namespace
{
juce::Path makeTick()
{
    // The points lie in a unit square; their size is free because the row's paint() scales the
    // path to the check mark's square.
    juce::Path tick;
    tick.startNewSubPath (0.0f, 0.55f);
    tick.lineTo (0.13f, 0.42f);
    tick.lineTo (0.36f, 0.64f);
    tick.lineTo (0.87f, 0.04f);
    tick.lineTo (1.0f, 0.16f);
    tick.lineTo (0.36f, 0.92f);
    tick.closeSubPath();
    return tick;
}

bool isPlainEscape (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // isKeyCode() compares the key code alone, so the modifiers need their own test.
    return key.isKeyCode (juce::KeyPress::escapeKey)
           && ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
}
} // namespace

//==============================================================================
VrnCustomComboBox::ClickableLabel::ClickableLabel (const juce::String& text, int id, bool enabled)
    : juce::Label (text, text), itemId (id), itemEnabled (enabled), checkMark (makeTick())
{
    setEnabled (enabled);
    // The 24 pixels on the left hold the check mark or box, which paint() draws from x 4 to 20.
    setBorderSize (juce::BorderSize<int> (0, 24, 0, 0));
}

VrnCustomComboBox::ClickableLabel::~ClickableLabel() = default;

void VrnCustomComboBox::ClickableLabel::mouseEnter (const juce::MouseEvent&)
{
    setColour (juce::Label::backgroundColourId, findColour (juce::Label::textColourId).contrasting (0.6f));
}

void VrnCustomComboBox::ClickableLabel::mouseExit (const juce::MouseEvent&)
{
    // Transparent again, so the list background painted by the viewport shows through.
    setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
}

void VrnCustomComboBox::ClickableLabel::mouseUp (const juce::MouseEvent& e)
{
    // A drag over the rows scrolls the list; only a tap selects.
    if (e.mouseWasDraggedSinceMouseDown() || ! onClick)
        return;

    // The owner's onChange may clear the list and so delete this row: call a
    // copy, and touch nothing of the row afterwards.
    auto callback = onClick;
    callback (itemId);
}

void VrnCustomComboBox::ClickableLabel::paint (juce::Graphics& g)
{
    const auto textColour = findColour (juce::Label::textColourId);
    const auto h2 = (float) (getHeight() / 2);

    // Returning before Label::paint() keeps the "-" itself and the hover background from being
    // drawn.
    if (separator)
    {
        g.setColour (textColour.darker (0.4f));
        g.drawLine (0.0f, h2, (float) getWidth() - 5.0f, h2, 2.0f);
        return;
    }

    juce::Label::paint (g);

    if (menuMode)
        return;

    g.setColour (textColour);

    if (checked)
    {
        const juce::Rectangle<float> square (4.0f, (float) getHeight() * 0.5f - 8.0f, 16.0f, 16.0f);
        g.fillPath (checkMark, checkMark.getTransformToScaleToFit (square, true));
    }
    else if (multiSelection)
    {
        g.drawRoundedRectangle (4.0f, (float) ((getHeight() - 16) / 2), 16.0f, 16.0f, 3.0f, 0.75f);
    }
}

//==============================================================================
void VrnCustomComboBox::ViewportWithOverlay::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ComboBox::backgroundColourId));
}

// Drawn after the children, so rows scrolling past cannot cover the outline.
void VrnCustomComboBox::ViewportWithOverlay::paintOverChildren (juce::Graphics& g)
{
    const auto outline = findColour (juce::ComboBox::outlineColourId);

    if (outline.getARGB() != 0)
    {
        g.setColour (outline);
        g.drawRect (getLocalBounds(), 1);
    }
}

//==============================================================================
VrnCustomComboBox::VrnCustomComboBox (int animationMs, bool shouldDrawArrow, bool isMenu, bool ignoreDrags)
    : noDragConflict (ignoreDrags), animationTime (animationMs), drawArrow (shouldDrawArrow), menuMode (isMenu)
{
    // false leaves ownership here: listContent is a member and the viewport must not delete it.
    listViewport.setViewedComponent (&listContent, false);
    // Dragging with the mouse scrolls as well as touch, which is why a row ignores a release that
    // ends a drag.
    listViewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    hideScrollBars();

    // The desktop outlives the box and keeps a plain pointer to it, so the destructor has to undo
    // this registration.
    juce::Desktop::getInstance().addFocusChangeListener (this);
    animator.addChangeListener (this);
}

VrnCustomComboBox::~VrnCustomComboBox()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    animator.removeChangeListener (this);
    // With the listener already removed, no report of this cancellation reaches the box. false
    // leaves the list at its current bounds instead of jumping to the end of the slide.
    animator.cancelAllAnimations (false);

    // Whatever state the list is in, nothing of it stays behind in the parent.
    stopListeningToKeys();

    if (auto* parent = listViewport.getParentComponent())
        parent->removeChildComponent (&listViewport);

    items.clear();
}

//==============================================================================
VrnCustomComboBox::ClickableLabel& VrnCustomComboBox::appendRow (const juce::String& text, int itemId, bool enabled)
{
    auto* row = items.add (new ClickableLabel (text, itemId, enabled));
    // Both modes are copied as the row is made. Set multiSelection before adding items, since
    // nothing here passes a later change on to existing rows.
    row->multiSelection = multiSelection;
    row->menuMode = menuMode;

    // Separators and disabled rows get no onClick, and ClickableLabel::mouseUp() does nothing
    // without one.
    if (text == "-")
        row->separator = true;
    else if (enabled)
        row->onClick = [this] (int id) { rowClicked (id); };

    return *row;
}

void VrnCustomComboBox::addItem (const juce::String& text, int itemId, bool enabled, juce::Colour textColour)
{
    // The colour is settled now and stored in the row; colourChanged() does not update rows that
    // already exist.
    appendRow (text, itemId, enabled)
        .setColour (juce::Label::textColourId,
                    textColour.getARGB() == 0 ? findColour (juce::ComboBox::textColourId) : textColour);
}

void VrnCustomComboBox::addItem (const juce::String& text, const juce::String& itemKey, bool enabled)
{
    int id = 1;

    if (! items.isEmpty())
    {
        // The search starts from the first row's ID rather than 0, so negative IDs work too: -5
        // and -3 give -2, while 4, 9 and 2 give 10.
        id = items.getFirst()->itemId;
        for (auto* row : items)
            id = juce::jmax (id, row->itemId);
        ++id;
    }

    appendRow (text, id, enabled).setComponentID (itemKey);
}

void VrnCustomComboBox::clear()
{
    if (isShowing())
        closeList();

    items.clear();
    currentText.clear();
    selectedIDs.clear();
    selectedId = multiSelection ? -1 : 0;
    repaint();
}

void VrnCustomComboBox::setSelectedId (int itemId, juce::NotificationType)
{
    if (multiSelection)
    {
        // The array is rebuilt from the rows, so it follows row order: with 1 and 3 checked,
        // passing 2 gives 1, 2, 3, and passing 2 again gives 1, 3. Rows that share an ID toggle
        // together.
        selectedIDs.clear();

        for (auto* row : items)
        {
            if (row->itemId == itemId)
            {
                row->checked = ! row->checked;
                row->repaint();
            }

            if (row->checked)
                selectedIDs.add (row->itemId);
        }

        selectedId = -1;
        currentText = getShownText();
    }
    else
    {
        // Stored even when no row has this ID; then every row ends up unchecked and currentText
        // keeps its previous value.
        selectedId = itemId;

        for (auto* row : items)
        {
            row->checked = (row->itemId == itemId);

            if (row->checked)
                currentText = row->getText();

            row->repaint();
        }
    }

    repaint();
}

void VrnCustomComboBox::setSelectedIDs (const juce::Array<int>& ids)
{
    if (! multiSelection)
        return;

    selectedId = -1;
    // Kept as given, in the caller's order and including IDs without a row, until setSelectedId()
    // rebuilds the array from the rows.
    selectedIDs = ids;

    for (auto* row : items)
    {
        row->checked = ids.contains (row->itemId);
        row->repaint();
    }

    // The box's own text names the checked items: it follows them at once.
    currentText = getShownText();
    repaint();
}

juce::String VrnCustomComboBox::getItemText (int index) const
{
    // OwnedArray returns null for an index out of range, so callers need no check of their own.
    if (auto* row = items[index])
        return row->getText();

    return {};
}

void VrnCustomComboBox::setFont (const juce::Font& newFont)
{
    font = newFont;
    repaint();
}

void VrnCustomComboBox::setEnabled (bool shouldBeEnabled)
{
    boxEnabled = shouldBeEnabled;
    // Component::setEnabled() is not virtual: this version runs only when called through this
    // class, and it blocks clicks without disabling the component.
    setInterceptsMouseClicks (shouldBeEnabled, shouldBeEnabled);
    repaint();
}

//==============================================================================
void VrnCustomComboBox::mouseUp (const juce::MouseEvent& e)
{
    if (noDragConflict && e.mouseWasDraggedSinceMouseDown())
    {
        const auto dx = std::abs (juce::roundToInt (e.position.x - e.mouseDownPosition.x));
        const auto dy = std::abs (juce::roundToInt (e.position.y - e.mouseDownPosition.y));

        // A movement of 5 pixels on either axis still counts as a click; 6 does not.
        if (dx > dragThreshold || dy > dragThreshold)
            return;
    }

    if (isOpen)
        closeList();
    else
        openList();
}

void VrnCustomComboBox::openList()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;

    const auto rowHeight = itemHeight > 0 ? itemHeight : getHeight();
    const auto listWidth = itemWidth > 0 ? itemWidth : getWidth();
    const auto contentHeight = items.size() * rowHeight;
    listContent.setSize (listWidth, contentHeight);

    const auto box = getBounds();
    const auto parentHeight = parent->getHeight();
    const auto spaceBelow = parentHeight - box.getBottom();
    int listY = 0, listHeight = 0;

    // In a parent 400 high, a box from 100 to 140 with 240 of rows has 260 below against 100
    // above, so the list opens below at 140. A box from 300 to 340 has only 60 below, so the same
    // list opens above at 60; with 400 of rows it would start at 0, be 300 high and scroll.
    if (spaceBelow > box.getY() || contentHeight < spaceBelow || forceOpenBelow)
    {
        opensAbove = false;
        listY = box.getBottom();
        listHeight = juce::jmin (box.getBottom() + contentHeight, parentHeight) - box.getBottom();
    }
    else
    {
        opensAbove = true;
        listY = juce::jmax (0, box.getY() - contentHeight);
        listHeight = juce::jmin (contentHeight, box.getY());
    }

    // A box that reaches past its parent's bottom edge has no room below.
    listHeight = juce::jmax (0, listHeight);

    // A list that would cross the parent's right edge is moved to end at the box's left edge: box
    // x 300, list width 200 and parent width 400 give x 100.
    const auto listX = box.getX() + listWidth > parent->getWidth() ? box.getX() - listWidth : box.getX();
    // Rows give up the scroll bar's width only when the content is taller than the list and so has
    // to scroll.
    const auto rowWidth = contentHeight > listHeight ? listWidth - listViewport.getScrollBarThickness() : listWidth;
    int firstChecked = -1;

    for (int i = 0; i < items.size(); ++i)
    {
        auto* row = items.getUnchecked (i);
        listContent.addAndMakeVisible (row);
        row->setBounds (0, i * rowHeight, rowWidth, rowHeight);
        // rowSlot() repeats this font and row size to measure the text, so change the two
        // together.
        row->setFont (juce::Font ((float) juce::jmax (1, rowHeight - 10), juce::Font::plain));

        if (firstChecked < 0 && row->checked)
            firstChecked = i;
    }

    // The slide starts with no height at the list's final top, so the list grows downwards even
    // when it sits above the box.
    listViewport.setBounds (box.getX(), listY, box.getWidth(), 0);
    const auto lastTop = juce::jmax (0, contentHeight - listHeight);
    // Brings the first checked row to the top, but never past the last full view: with 400 of rows
    // in a list 300 high, a checked row at 200 gives a position of 100.
    listViewport.setViewPosition (0, firstChecked < 0 ? 0 : juce::jmin (firstChecked * rowHeight, lastTop));

    parent->addAndMakeVisible (listViewport);
    listViewport.toFront (false);
    animator.animateComponent (&listViewport, { listX, listY, listWidth, listHeight }, 1.0f, animationTime, false,
                               0.0, 0.0);
}

void VrnCustomComboBox::closeList()
{
    if (! isShowing() || listViewport.getParentComponent() == nullptr)
        return;

    hideScrollBars();
    // The target height of 0 is also the sign by which changeListenerCallback() recognises a
    // closing slide.
    animator.animateComponent (&listViewport, { getX(), opensAbove ? getY() : getBottom(), getWidth(), 0 }, 1.0f,
                               animationTime, false, 0.0, 0.0);
}

void VrnCustomComboBox::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The animator reports when a slide starts and when it ends.
    if (source != &animator || animator.isAnimating() || listViewport.getParentComponent() == nullptr)
        return;

    // The final size tells the two slides apart. A list without rows also opens to height 0, so it
    // goes straight to finishClosing() and isOpen stays false.
    if (listViewport.getWidth() > 0 && listViewport.getHeight() > 0)
        finishOpening();
    else if (isShowing())
        finishClosing();
}

void VrnCustomComboBox::finishOpening()
{
    // If the box has moved to another parent since it last registered, the old one is left first;
    // the same parent is not registered again.
    if (auto* parent = getParentComponent(); parent != nullptr && parent != keyHost.getComponent())
    {
        stopListeningToKeys();
        parent->addKeyListener (this);
        keyHost = parent;
    }

    listViewport.setScrollBarsShown (true, false, true, false);
    isOpen = true;
}

void VrnCustomComboBox::finishClosing()
{
    // Asks the viewport for its parent, not the box, because the box may have been moved while its
    // list was showing.
    if (auto* parent = listViewport.getParentComponent())
        parent->removeChildComponent (&listViewport);

    stopListeningToKeys();
    isOpen = false;
}

void VrnCustomComboBox::stopListeningToKeys()
{
    // The safe pointer reads null once the parent has been deleted, so a dead component is never
    // called.
    if (auto* host = keyHost.getComponent())
        host->removeKeyListener (this);

    keyHost = nullptr;
}

void VrnCustomComboBox::hideScrollBars()
{
    // The third argument keeps vertical scrolling possible while no bar is shown.
    listViewport.setScrollBarsShown (false, false, true, false);
}

void VrnCustomComboBox::rowClicked (int itemId)
{
    setSelectedId (itemId);

    if (! multiSelection)
        closeList();

    repaint();

    // Runs last, when the selection and text are already updated, so the handler reads the new
    // state and may even call clear().
    if (onChange)
        onChange();
}

//==============================================================================
bool VrnCustomComboBox::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (isOpen && isPlainEscape (key) && isShowing())
        closeList();

    // Registered with the parent only while the list is open: every key that
    // reaches the parent's listeners meanwhile is taken here.
    return true;
}

void VrnCustomComboBox::globalFocusChanged (juce::Component* focused)
{
    if (! isShowing() || ! isOpen)
        return;

    // A null focused component, meaning that nothing has the focus, counts as leaving the list.
    // The cast gives null for components that are not rows, and no row pointer is null.
    if (focused != nullptr
        && (focused == this || focused == &listContent || focused == &listViewport
            || items.contains (dynamic_cast<ClickableLabel*> (focused))))
        return;

    // Focus moves while the desktop's animator fades dialogs and overlays in
    // and out; those moves are not the user leaving the list.
    if (juce::Desktop::getInstance().getAnimator().isAnimating())
        return;

    closeList();
}

//==============================================================================
void VrnCustomComboBox::paint (juce::Graphics& g)
{
    // In menu mode the box is an invisible hot area over another widget's icon.
    if (menuMode)
        return;

    // Worked out anew for each painting, because a new size, font or title can change which text
    // is shown.
    if (multiSelection)
        currentText = getShownText();

    const auto w = getWidth(), h = getHeight();
    const auto textColour = findColour (juce::ComboBox::textColourId);

    g.fillAll (findColour (juce::Label::backgroundColourId));
    g.setColour (findColour (juce::ComboBox::outlineColourId));
    g.drawRect (0, 0, w, h, 1);

    if (drawArrow)
    {
        const auto h2 = (float) (h / 2);
        juce::Path chevron;
        chevron.startNewSubPath ((float) w - 27.0f, h2 - 2.0f);
        chevron.lineTo ((float) w - 20.0f, h2 + 3.0f);
        chevron.lineTo ((float) w - 13.0f, h2 - 2.0f);
        g.setColour (textColour);
        g.strokePath (chevron, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    const auto slot = textSlot (currentText);
    g.setFont (slot.font);
    g.setColour (textColour);
    g.drawFittedText (slot.text, slot.area.toNearestInt(), slot.justification, 1);

    if (! boxEnabled)
        g.fillAll (juce::Colour (0x80808080));
}

void VrnCustomComboBox::colourChanged()
{
    // The viewport is a child of the box's parent, not of the box, and looks up its own colours
    // when painting, so the box's colours have to be copied to it.
    for (auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::textColourId })
        listContent.setColour (id, findColour (id));

    for (auto id : { juce::ComboBox::textColourId, juce::ComboBox::outlineColourId, juce::ComboBox::backgroundColourId })
        listViewport.setColour (id, findColour (id));
}

//==============================================================================
void VrnCustomComboBox::setItemShortText (int itemId, const juce::String& text)
{
    for (auto* row : items)
        if (row->itemId == itemId)
            row->shortText = text;

    // The next painting chooses between full and short texts again, so a visible selection picks
    // up the new text.
    repaint();
}

TextFit::Slot VrnCustomComboBox::textSlot (const juce::String& text) const
{
    const auto w = getWidth(), h = getHeight();

    // The text keeps clear of the chevron, which spans w - 27 to w - 13.
    juce::Rectangle<float> area (2.0f, 2.0f, (float) (w - 4), (float) (h - 4));
    if (drawArrow)
        area.setRight ((float) (w - 32));

    auto textFont = font;
    // Three quarters of the height left after 8 pixels: a box 40 high gets 24. At 16 or less the
    // height stays at 6, which is also what the formula gives at 16, so there is no jump.
    textFont.setHeight (h - 8 > 8 ? 0.75f * (float) (h - 8) : 6.0f);
    return TextFit::fittedSlot (text, textFont, area, juce::Justification::centredLeft);
}

juce::String VrnCustomComboBox::selectionText (const juce::Array<const ClickableLabel*>& checkedRows) const
{
    if (checkedRows.isEmpty())
        return getTitle();

    juce::StringArray full, brief;
    for (const auto* row : checkedRows)
    {
        full.add (row->getText());
        // A row without a short text adds its own, so both lists name the same rows in the same
        // order.
        brief.add (row->shortText.isNotEmpty() ? row->shortText : row->getText());
    }

    const auto fullText = full.joinIntoString (", ");
    // The joined text is tested as a whole, so either all rows use their short form or none does:
    // "Group 1, Group 2" becomes "1, 2" if those are the short texts. The short form is returned
    // without a further test.
    return TextFit::fits (textSlot (fullText)) ? fullText : brief.joinIntoString (", ");
}

juce::String VrnCustomComboBox::getShownText() const
{
    if (! multiSelection)
        return currentText;

    juce::Array<const ClickableLabel*> checkedRows;
    // Reads the checked flags rather than selectedIDs, so the names come in row order and IDs
    // without a row add nothing.
    for (const auto* row : items)
        if (row->checked)
            checkedRows.add (row);

    return selectionText (checkedRows);
}

TextFit::Slot VrnCustomComboBox::rowSlot (const ClickableLabel& row) const
{
    // A row is a label with the list's row height and width, a 24-pixel left
    // border for the check mark and the font the list gives it as it opens.
    const auto rowHeight = itemHeight > 0 ? itemHeight : getHeight();
    const auto listWidth = itemWidth > 0 ? itemWidth : getWidth();
    const juce::Rectangle<float> area (24.0f, 0.0f, (float) juce::jmax (0, listWidth - 24), (float) rowHeight);
    return TextFit::fittedSlot (row.getText(), juce::Font ((float) juce::jmax (1, rowHeight - 10), juce::Font::plain),
                                area, row.getJustificationType());
}

juce::Array<TextFit::Slot> VrnCustomComboBox::getTextSlots (bool everyState) const
{
    juce::Array<TextFit::Slot> slots;

    if (! menuMode)
        slots.add (textSlot (getShownText()));

    // rowSlot() works from the configured sizes, so the rows can be measured even if the list has
    // never been opened.
    if (everyState)
    {
        // The title is what the box shows while nothing is checked, so it has to fit as well.
        if (multiSelection && ! menuMode)
            slots.add (textSlot (getTitle()));

        for (const auto* row : items)
        {
            if (row->separator)
                continue;

            slots.add (rowSlot (*row));
            // In multi-selection mode the item passes through selectionText() as the only checked
            // row, so its short text is measured when the full one does not fit.
            if (! menuMode)
                slots.add (textSlot (multiSelection ? selectionText ({ row }) : row->getText()));
        }
    }

    return slots;
}
