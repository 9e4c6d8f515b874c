/*
 * Shows message and OK/Cancel boxes through one shared object, choosing at compile time between
 * the program's own alert windows (Linux, BSD) and JUCE's native boxes. Callers reach it through
 * platform() and get an answer only through the callback they pass.
 */
#include "widgets/NativeMessageBoxes.h"

#include "widgets/VrnAlertWindow.h"

namespace
{
class PlatformMessageBoxes final : public NativeMessageBoxes
{
public:
    void showMessage (Icon icon, const juce::String& title, const juce::String& text,
                      juce::Component* associatedComponent) override
    {
        // Every icon other than warning is shown as info.
        const auto iconType = icon == Icon::warning ? juce::MessageBoxIconType::WarningIcon
                                                    : juce::MessageBoxIconType::InfoIcon;
       #if JUCE_LINUX || JUCE_BSD
        // Here the framework's boxes are its own alert windows: ours, whose
        // icon keeps clear of the title.
        VrnAlertWindow::showMessage (iconType, title, text, associatedComponent);
       #else
        // Returns at once; the null callback means nobody is told when the box closes.
        juce::NativeMessageBox::showMessageBoxAsync (iconType, title, text, associatedComponent, nullptr);
       #endif
    }

    void askOkCancel (const juce::String& title, const juce::String& text, juce::Component* associatedComponent,
                      std::function<void (bool)> onResult) override
    {
       #if JUCE_LINUX || JUCE_BSD
        VrnAlertWindow::askOkCancel (title, text, associatedComponent, std::move (onResult));
       #else
        // With a callback given, the call does not wait for the answer, so onResult is moved into
        // the callback and outlives this method.
        juce::NativeMessageBox::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, text,
                                                 associatedComponent,
                                                 juce::ModalCallbackFunction::create (
                                                     [onResult = std::move (onResult)] (int result)
                                                     {
                                                         // JUCE reports 1 for OK and 0 for Cancel; an empty
                                                         // onResult is skipped.
                                                         if (onResult)
                                                             onResult (result == 1);
                                                     }));
       #endif
    }
};
} // namespace

NativeMessageBoxes& NativeMessageBoxes::platform()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static PlatformMessageBoxes boxes;
    return boxes;
}
