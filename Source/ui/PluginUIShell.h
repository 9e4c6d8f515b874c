#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** What the UI engine needs of the standalone application shell: whether the
    program runs as the standalone application (restrictions, the audio/MIDI
    settings page), the settings component of that page, and the main window
    whose title PluginUI::setMainWindowTitle sets.

    The settings page shows the shell's audio/MIDI settings panel on the
    device manager of the main window's plug-in holder; a user interface
    built without that window gets an empty placeholder. Either has a
    look-and-feel of its own (the build sets colours on it). Message thread
    only.
*/
namespace PluginUIShell
{
/** True when the program runs as the standalone application (the
    application object exists), unless a test has overridden it. */
bool runsStandalone();

/** Tests choose the host: true or false, or std::nullopt for the real one. */
void overrideStandaloneForTesting (std::optional<bool> standalone);

/** The environment words that Restriction ShowIf and HideIf test:
    "Standalone Linux " in the standalone application, "Linux " otherwise. */
juce::String environment();

/** Creates the audio/MIDI settings component of a settings page: the
    holder's settings panel, or the placeholder. Its getLookAndFeel() is a
    LookAndFeel_V4 that belongs to it. */
std::unique_ptr<juce::Component> createAudioMidiSettingsComponent();

/** The standalone main window on the desktop (the shell's main window, else
    the first top-level document window), or null in any other host. */
juce::DocumentWindow* findMainWindow();
} // namespace PluginUIShell
