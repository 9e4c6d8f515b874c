#include "widgets/NativeMessageBoxes.h"

namespace
{
class PlatformMessageBoxes final : public NativeMessageBoxes
{
public:
    void showMessage (Icon icon, const juce::String& title, const juce::String& text,
                      juce::Component* associatedComponent) override
    {
        juce::NativeMessageBox::showMessageBoxAsync (icon == Icon::warning ? juce::MessageBoxIconType::WarningIcon
                                                                           : juce::MessageBoxIconType::InfoIcon,
                                                     title, text, associatedComponent, nullptr);
    }

    void askOkCancel (const juce::String& title, const juce::String& text, juce::Component* associatedComponent,
                      std::function<void (bool)> onResult) override
    {
        juce::NativeMessageBox::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, text,
                                                 associatedComponent,
                                                 juce::ModalCallbackFunction::create (
                                                     [onResult = std::move (onResult)] (int result)
                                                     {
                                                         if (onResult)
                                                             onResult (result == 1);
                                                     }));
    }
};
} // namespace

NativeMessageBoxes& NativeMessageBoxes::platform()
{
    static PlatformMessageBoxes boxes;
    return boxes;
}
