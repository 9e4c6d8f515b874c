#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The touch-friendly text entry: a dark layer over its owner with a title,
    one large single-line field with a round clear mark, and an "OK" button.
    It fades in, puts the keyboard focus into its field and reports the
    confirmed text through onTextConfirmed; Escape or a tap beside the field
    closes it without a report.

    The owner creates it hidden, sets its bounds (usually its own whole area)
    and its colour juce::Label::backgroundColourId (the overlay's fill), assigns
    onTextConfirmed and calls ShowHide. The callback may delete the overlay.
    Message thread only. */
class MobileStyleTextEditor : public juce::Component,
                              public juce::ChangeListener
{
public:
    /** The entry field: a single-line editor with a round clear mark at its
        right end; a tap on the mark empties the field. */
    class TextEditorWithClearButton : public juce::TextEditor
    {
    public:
        TextEditorWithClearButton();
        ~TextEditorWithClearButton() override;

        void paint (juce::Graphics&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void resized() override;

        /** The clear mark's area in the field's coordinates. */
        juce::Rectangle<float> getClearMarkArea() const noexcept { return clearMark; }

    private:
        juce::Rectangle<float> clearMark;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextEditorWithClearButton)
    };

    /** maxLength 0 means no limit; empty allowedCharacters allows every one. */
    MobileStyleTextEditor (int maxLength, const juce::String& allowedCharacters);
    ~MobileStyleTextEditor() override;

    /** Receives the text when the entry is confirmed (Return or "OK"). */
    std::function<void (const juce::String&)> onTextConfirmed;

    /** With show set: lays the overlay out for the title and the preset text
        with a field of width × height and fades it in. With show false it
        closes like Escape. */
    void ShowHide (bool show, const juce::String& title, const juce::String& text, int width, int height);

    /** Reports the field's text to onTextConfirmed and fades the overlay out. */
    void ConfirmChange();

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    TextEditorWithClearButton& getTextField() noexcept { return textField; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::TextButton* getOkButton() noexcept { return okButton.get(); }

    static constexpr int fadeMilliseconds = 200;

private:
    void takeKeys();
    void cancel();
    void fadeOutAndHide();

    juce::Label titleLabel;
    TextEditorWithClearButton textField;
    std::unique_ptr<juce::TextButton> okButton;
    int maxLength = 0;
    juce::String allowedCharacters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MobileStyleTextEditor)
};
