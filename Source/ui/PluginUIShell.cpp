/*
 * Answers the UI engine's questions about the surrounding program from two static values: an
 * optional test override and the list of registered hosts. runsStandalone looks at the override
 * before the real application state, and environment and findMainWindow build on its answer. The
 * settings panel and the main window come from the first host, with a placeholder or a search of
 * the desktop as fallback.
 */
#include "PluginUIShell.h"

namespace PluginUIShell
{
namespace
{
std::optional<bool>& standaloneOverride()
{
    static std::optional<bool> value;
    return value;
}

juce::Array<Host*>& hosts()
{
    static juce::Array<Host*> registered;
    return registered;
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

    // ownLook is destroyed before the Component base, so it is detached first; the base must not
    // be left with a look-and-feel that is gone.
    ~SettingsPlaceholder() override { setLookAndFeel (nullptr); }

private:
    juce::LookAndFeel_V4 ownLook;
};
} // namespace

void addHost (Host& host)
{
    hosts().addIfNotAlreadyThere (&host);
}

void removeHost (Host& host)
{
    hosts().removeFirstMatchingValue (&host);
}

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
    if (auto* host = hosts().getFirst())
        if (auto panel = host->createAudioMidiSettingsComponent())
            return panel;

    return std::make_unique<SettingsPlaceholder>();
}

juce::DocumentWindow* findMainWindow()
{
    if (! runsStandalone())
        return nullptr;

    if (auto* host = hosts().getFirst())
        return &host->getMainWindow();

    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::DocumentWindow*> (desktop.getComponent (i)))
            return window;

    return nullptr;
}
} // namespace PluginUIShell
