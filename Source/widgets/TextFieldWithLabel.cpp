/*
 * Builds a label with a text editor to its right and passes the editor's events on to the owner's
 * callbacks. All set-up happens in the constructor, with sizes fixed by its arguments.
 */
#include "widgets/TextFieldWithLabel.h"

TextFieldWithLabel::TextFieldWithLabel (const juce::String& name, const juce::String& labelText,
                                        const juce::String& initialText, int labelWidth, int fieldWidth, int height)
{
    // The two parts fill the width exactly: 60 and 100 give 160, with the field starting at 60.
    setBounds (getX(), getY(), labelWidth + fieldWidth, height);
    setComponentID (name);

    // A height of 24 gives 18; from 14 down the font stays at 8.
    const juce::Font font (juce::jmax ((float) height - 6.0f, 8.0f));

    label = std::make_unique<juce::Label> ("lbl_" + name, labelText);
    label->setBounds (0, 0, labelWidth, height);
    label->setFont (font);
    addAndMakeVisible (*label);

    editor = std::make_unique<juce::TextEditor> ("txe_" + name);
    editor->setBounds (labelWidth, 0, fieldWidth, height);
    editor->setFont (font);
    editor->setScrollbarsShown (false);
    editor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::black);
    editor->setColour (juce::TextEditor::outlineColourId, juce::Colour (0xFFADD8E6));
    editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::white);
    editor->setText (initialText, true);
    addAndMakeVisible (*editor);

    // Wired after the initial text, so that text is not reported as typed.
    editor->onTextChange = [this] { if (onTextChange) onTextChange (editor->getText()); };
    // Each callback is looked up when its event arrives, so the owner may assign it after
    // construction or leave it empty.
    editor->onReturnKey = [this] { if (onReturnKey) onReturnKey(); };
    editor->onEscapeKey = [this] { if (onEscapeKey) onEscapeKey(); };
    editor->onFocusLost = [this] { if (onFocusLost) onFocusLost(); };
}

TextFieldWithLabel::~TextFieldWithLabel() = default;
