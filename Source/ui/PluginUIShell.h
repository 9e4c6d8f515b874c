#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** What the UI engine needs of the standalone application shell: whether the
    program runs as the standalone application (restrictions, the audio/MIDI
    settings page), the settings component of that page, and the main window
    whose title PluginUI::setMainWindowTitle sets.

    The shell lends the last two through a Host that its main window
    registers while it exists; the UI engine knows nothing else of the shell.
    The settings page shows the host's audio/MIDI settings panel; a user
    interface built without a host gets an empty placeholder. Either has a
    look-and-feel of its own (the build sets colours on it). Message thread
    only.
*/
namespace PluginUIShell
{
/** The shell's side: its main window and the settings panel on its devices. */
class Host
{
public:
    virtual ~Host() = default;

    /** A new audio/MIDI settings panel on the shell's devices, whose
        getLookAndFeel() belongs to it; null while the shell has none. */
    virtual std::unique_ptr<juce::Component> createAudioMidiSettingsComponent() = 0;

    /** The shell's main window. */
    virtual juce::DocumentWindow& getMainWindow() = 0;
};

/** The shell registers its host while it exists; with several, the one
    registered first answers. */
void addHost (Host& host);
void removeHost (Host& host);

/** True when the program runs as the standalone application (the
    application object exists), unless a test has overridden it. */
bool runsStandalone();

/** Tests choose the host: true or false, or std::nullopt for the real one. */
void overrideStandaloneForTesting (std::optional<bool> standalone);

/** The environment words that Restriction ShowIf and HideIf test:
    "Standalone Linux " in the standalone application, "Linux " otherwise. */
juce::String environment();

/** Creates the audio/MIDI settings component of a settings page: the
    host's settings panel, or the placeholder. Its getLookAndFeel() is a
    LookAndFeel_V4 that belongs to it. */
std::unique_ptr<juce::Component> createAudioMidiSettingsComponent();

/** The standalone main window (the host's main window, else the first
    top-level document window on the desktop), or null in any other host. */
juce::DocumentWindow* findMainWindow();
} // namespace PluginUIShell
