#include "PluginUIShell.h"

#include "shell/Vrn_StandaloneFilterWindow.h"

namespace PluginUIShell
{
namespace
{
std::optional<bool>& standaloneOverride()
{
    static std::optional<bool> value;
    return value;
}

/** Stands in for the shell's audio/MIDI settings panel where there is no
    main window with a plug-in holder (a user interface built on its own). */
class SettingsPlaceholder final : public juce::Component
{
public:
    SettingsPlaceholder()
    {
        setComponentID ("AudioMidiSettingsPlaceholder");
        setLookAndFeel (&ownLook);
    }

    ~SettingsPlaceholder() override { setLookAndFeel (nullptr); }

private:
    juce::LookAndFeel_V4 ownLook;
};
} // namespace

bool runsStandalone()
{
    if (standaloneOverride().has_value())
        return *standaloneOverride();

    return juce::JUCEApplicationBase::isStandaloneApp();
}

void overrideStandaloneForTesting (std::optional<bool> standalone)
{
    standaloneOverride() = standalone;
}

juce::String environment()
{
    return runsStandalone() ? "Standalone Linux " : "Linux ";
}

std::unique_ptr<juce::Component> createAudioMidiSettingsComponent()
{
    if (auto* holder = VrnStandalone::StandalonePluginHolder::getInstance())
        return holder->createSettingsComponent();

    return std::make_unique<SettingsPlaceholder>();
}

juce::DocumentWindow* findMainWindow()
{
    if (! runsStandalone())
        return nullptr;

    if (auto* window = VrnStandalone::StandaloneFilterWindow::findOnDesktop())
        return window;

    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::DocumentWindow*> (desktop.getComponent (i)))
            return window;

    return nullptr;
}
} // namespace PluginUIShell
