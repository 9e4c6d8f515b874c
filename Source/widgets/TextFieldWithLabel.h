#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A plain one-line text field with its own label on the left, as the UI
    documents' "TextField" type builds it. The owner reads the text through
    getEditor(); the callbacks forward the editor's own. Message thread only. */
class TextFieldWithLabel : public juce::Component
{
public:
    /** Component ID name; the label gets "lbl_" + name, the editor "txe_" + name. */
    TextFieldWithLabel (const juce::String& name, const juce::String& labelText, const juce::String& initialText,
                        int labelWidth, int fieldWidth, int height);
    ~TextFieldWithLabel() override;

    std::function<void (const juce::String&)> onTextChange;
    std::function<void()> onReturnKey;
    std::function<void()> onEscapeKey;
    std::function<void()> onFocusLost;

    juce::Label& getLabel() noexcept { return *label; }
    juce::TextEditor& getEditor() noexcept { return *editor; }

private:
    std::unique_ptr<juce::Label> label;
    std::unique_ptr<juce::TextEditor> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextFieldWithLabel)
};
