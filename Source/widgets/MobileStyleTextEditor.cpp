/*
 * Lays a text entry over its owner: ShowHide places title, field and OK button by fractions of the
 * overlay's bounds, which must therefore be set first, then fades in and gives the field the
 * keyboard. Return and OK lead to ConfirmChange, which hands out the text before closing; Escape
 * or a release beside the field closes without doing so. Both ways end in fadeOutAndHide. Messages
 * from the desktop's animator make the field take the keyboard again.
 */
#include "widgets/MobileStyleTextEditor.h"

#include "widgets/WidgetColours.h"

//==============================================================================
MobileStyleTextEditor::TextEditorWithClearButton::TextEditorWithClearButton() = default;
MobileStyleTextEditor::TextEditorWithClearButton::~TextEditorWithClearButton() = default;

// The mark keeps 6 pixels from the top, bottom and right edge: a 300 x 40 field gives a side of 28
// at x 266. Up to a height of 12 the side is 0 and nothing can hit it.
void MobileStyleTextEditor::TextEditorWithClearButton::resized()
{
    const auto h = (float) getHeight();
    const auto side = juce::jmax (h - 12.0f, 0.0f);
    clearMark = { (float) getWidth() - h + 6.0f, 6.0f, side, side };

    juce::TextEditor::resized();
}

void MobileStyleTextEditor::TextEditorWithClearButton::paint (juce::Graphics& g)
{
    // The editor's own painting fills the background, so the mark goes on top
    // of it (the text itself is drawn by a child, above both).
    juce::TextEditor::paint (g);

    const auto markColour = WidgetColours::textColourOver (findColour (juce::TextEditor::backgroundColourId));
    g.setColour (markColour.withAlpha ((juce::uint8) 0x59));
    g.fillEllipse (clearMark);

    const auto cross = clearMark.reduced (5.0f);

    g.setColour (WidgetColours::textColourOver (markColour));
    g.drawLine ({ cross.getTopLeft(), cross.getBottomRight() }, 1.5f);
    g.drawLine ({ cross.getTopRight(), cross.getBottomLeft() }, 1.5f);
}

void MobileStyleTextEditor::TextEditorWithClearButton::mouseUp (const juce::MouseEvent& e)
{
    // Empties the field without a change message; the base call below still runs, so the editor
    // finishes its own mouse handling.
    if (clearMark.contains (e.getPosition().toFloat()))
        setText ({}, false);

    juce::TextEditor::mouseUp (e);
}

//==============================================================================
MobileStyleTextEditor::MobileStyleTextEditor (int maximumLength, const juce::String& allowed)
    : maxLength (maximumLength), allowedCharacters (allowed)
{
    setColour (juce::Label::backgroundColourId, juce::Colours::black);
    setColour (juce::Label::textColourId, juce::Colours::white);
    juce::Desktop::getInstance().getAnimator().addChangeListener (this);
}

MobileStyleTextEditor::~MobileStyleTextEditor()
{
    juce::Desktop::getInstance().getAnimator().removeChangeListener (this);
}

void MobileStyleTextEditor::ShowHide (bool show, const juce::String& title, const juce::String& text,
                                      int width, int height)
{
    if (! show)
    {
        cancel();
        return;
    }

    const juce::Font font ((float) height * 0.85f);

    titleLabel.setVisible (true);
    addAndMakeVisible (titleLabel);
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setBorderSize ({});
    // Sized before centring, since setCentreRelative only moves the label; with no border, the
    // rounded-up text width is enough.
    titleLabel.setBounds (titleLabel.getX(), titleLabel.getY(),
                          (int) std::ceil (font.getStringWidthFloat (title)), height);
    titleLabel.setFont (font);
    titleLabel.setCentreRelative (0.5f, 0.05f);
    // Taps on the title fall through to the overlay and so close it.
    titleLabel.setInterceptsMouseClicks (false, false);

    textField.setVisible (true);
    addAndMakeVisible (textField);
    textField.setInputRestrictions (juce::jmax (0, maxLength), allowedCharacters);
    textField.setSelectAllWhenFocused (true);
    textField.setFont (font);
    textField.setBounds (textField.getX(), textField.getY(), width, height);
    // Left of the middle to make room for OK: in an overlay 1000 wide, a 400 wide field spans 260
    // to 660 and the button 665 to 745.
    textField.setCentreRelative (0.46f, 0.16f);

    // Read from the look and feel, so a background set on this overlay changes its fill but not
    // the field.
    const auto fieldBackground = getLookAndFeel().findColour (juce::Label::backgroundColourId);
    textField.setColour (juce::TextEditor::backgroundColourId, fieldBackground);
    textField.setColour (juce::TextEditor::textColourId, WidgetColours::textColourOver (fieldBackground));
    textField.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xFF3399FF));

    textField.onReturnKey = [this] { ConfirmChange(); };
    textField.onEscapeKey = [this] { cancel(); };

    textField.setText (text, false);
    // setText leaves an unchanged text alone, old colour included, so the current colour is
    // applied separately.
    textField.applyColourToAllText (textField.findColour (juce::TextEditor::textColourId));

    okButton = std::make_unique<juce::TextButton> ("OK");
    addAndMakeVisible (*okButton);
    okButton->setBounds (textField.getRight() + 5, textField.getY(), 80, textField.getHeight());
    okButton->onClick = [this] { ConfirmChange(); };
    okButton->setColour (juce::TextButton::buttonColourId, fieldBackground);

    // fadeIn leaves an overlay that is already fully shown as it is.
    juce::Desktop::getInstance().getAnimator().fadeIn (this, fadeMilliseconds);

    // The keys belong to the field from the moment the form opens, also when
    // no fade runs (an overlay already shown gets no word from the animator).
    takeKeys();
}

void MobileStyleTextEditor::takeKeys()
{
    // JUCE expects a component to be on screen before it grabs the focus; otherwise the attempt
    // waits for a later animator message.
    if (isShowing() || isOnDesktop())
    {
        textField.setVisible (true);
        textField.grabKeyboardFocus();
    }
}

void MobileStyleTextEditor::ConfirmChange()
{
    juce::Component::SafePointer<MobileStyleTextEditor> self (this);

    if (onTextConfirmed)
        onTextConfirmed (textField.getText());

    // The owner may have deleted this overlay from inside the callback.
    if (self != nullptr)
        fadeOutAndHide();
}

void MobileStyleTextEditor::cancel()
{
    fadeOutAndHide();
}

void MobileStyleTextEditor::fadeOutAndHide()
{
    // fadeOut animates a proxy image when the overlay is showing and hides
    // the overlay itself at once.
    juce::Desktop::getInstance().getAnimator().fadeOut (this, fadeMilliseconds);
    // Comes after fadeOut, because an overlay hidden first would no longer be showing and would
    // vanish without a fade.
    setVisible (false);
}

void MobileStyleTextEditor::mouseUp (const juce::MouseEvent& e)
{
    // A press that began on the overlay delivers its release here even over the field; such a
    // release does not close the form.
    if (textField.getBounds().contains (e.getEventRelativeTo (this).getPosition()))
        return;

    cancel();
}

void MobileStyleTextEditor::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::Label::backgroundColourId));
}

void MobileStyleTextEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The animator is shared by the whole desktop, so the message may concern another component;
    // takeKeys does nothing while the overlay is hidden inside its owner.
    if (source == &juce::Desktop::getInstance().getAnimator())
        takeKeys();
}
