#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The program's platform-style message box: the framework's alert window in
    its own look, except that the icon stands in its own column left of the
    text, level with the title, instead of lying under the title's first
    words. The platform message boxes (NativeMessageBoxes::platform) and the
    audio import's question use it.

    Create it with new, add its buttons and enter the modal state with
    deletion on dismissal, as the framework's boxes do. Message thread only. */
class VrnAlertWindow : public juce::AlertWindow
{
public:
    VrnAlertWindow (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                    juce::Component* associatedWith);
    ~VrnAlertWindow() override;

    /** Where the last painting put the icon, the title's first line and the
        whole text (title and message), in the box's coordinates; empty
        before the first painting (and the icon without one). */
    struct Areas
    {
        juce::Rectangle<float> icon, title, text;
    };

    const Areas& getLastDrawnAreas() const noexcept { return look.areas; }

    /** A box with one OK button (Return and Escape close it). */
    static void showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text,
                             juce::Component* associatedWith);

    /** An OK/Cancel question (Return is OK, Escape Cancel); onResult gets
        true for OK when it closes. */
    static void askOkCancel (const juce::String& title, const juce::String& text, juce::Component* associatedWith,
                             std::function<void (bool ok)> onResult);

    /** The side of the icon, and the width of the column it stands in (the
        framework's width of the icon's space, so the text stays in place). */
    static constexpr float iconSize = 48.0f;
    static constexpr int iconColumn = 80;

private:
    struct Look : public juce::LookAndFeel_V4
    {
        void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                           juce::TextLayout&) override;

        Areas areas;
    };

    Look look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnAlertWindow)
};
