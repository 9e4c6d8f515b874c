#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The platform's own message boxes, behind a small interface so that tests
    can stand in for them and answer them. The program uses platform();
    tests pass their own implementation to the code that shows boxes.
    Message thread only. */
class NativeMessageBoxes
{
public:
    enum class Icon
    {
        info,
        warning
    };

    virtual ~NativeMessageBoxes() = default;

    /** A box with an OK button; reports nothing back. */
    virtual void showMessage (Icon icon, const juce::String& title, const juce::String& text,
                              juce::Component* associatedComponent) = 0;

    /** An OK/Cancel question; onResult receives true for OK when it closes. */
    virtual void askOkCancel (const juce::String& title, const juce::String& text, juce::Component* associatedComponent,
                              std::function<void (bool ok)> onResult) = 0;

    /** The platform's real message boxes. */
    static NativeMessageBoxes& platform();
};
