#pragma once

#include "Vrn_StandalonePluginHolder.h"
#include "ui/PluginUIShell.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace VrnStandalone
{
/** The program's main window: a document window titled with the application
    name that creates and owns the plug-in holder (processor, devices), shows
    the processor's editor inside its content component and keeps its
    position across runs under "WindowBounds" in the shell settings. Closing
    it quits the program. While it exists it is the UI engine's host
    (PluginUIShell::Host): the settings page gets the holder's settings panel
    from it.

    Created by the application object and deleted by its shut-down; the
    destructor stores the bounds, takes the processor away from the player,
    stores the processor state, deletes the editor and then the holder.
    Message thread only.
*/
class StandaloneFilterWindow : public juce::DocumentWindow,
                               private PluginUIShell::Host
{
public:
    using PluginInOuts = StandalonePluginHolder::PluginInOuts;

    StandaloneFilterWindow (const juce::String& title,
                            juce::Colour background,
                            juce::PropertySet* settings,
                            bool ownsSettings,
                            const juce::String& preferredDeviceName = {},
                            const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetup = nullptr,
                            const juce::Array<PluginInOuts>& channelLayouts = {},
                            bool autoOpenMidiInputs = false,
                            StandalonePluginHolder::ProcessorFactory makeProcessor = {});

    ~StandaloneFilterWindow() override;

    void resized() override;

    /** Quits the application at once; the shut-down stores everything. */
    void closeButtonPressed() override;

    /** The holder, or null while the holder is still being built. */
    virtual StandalonePluginHolder* getPluginHolder();

    /** Whether the editor allows resizing (and so the window). */
    bool isEditorResizable() const noexcept { return editorResizable; }

    /** The first main window among the desktop's top-level components. */
    static StandaloneFilterWindow* findOnDesktop();

    static constexpr auto windowBoundsKey = "WindowBounds";

    class MainContentComponent;

private:
    void restoreBounds();

    std::unique_ptr<juce::Component> createAudioMidiSettingsComponent() override;
    juce::DocumentWindow& getMainWindow() override { return *this; }

    std::unique_ptr<StandalonePluginHolder> holder;
    bool editorResizable = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneFilterWindow)
};

//==============================================================================
/** The window's content: the processor's editor, and above it a 30-pixel bar
    that says the audio input is muted, shown only for a processor with a
    feedback risk while input muting is on. Follows the editor's size. */
class StandaloneFilterWindow::MainContentComponent : public juce::Component,
                                                     public juce::Value::Listener,
                                                     public juce::Button::Listener,
                                                     public juce::ComponentListener
{
public:
    explicit MainContentComponent (StandaloneFilterWindow& window);
    ~MainContentComponent() override;

    void resized() override;
    void valueChanged (juce::Value& value) override;
    void buttonClicked (juce::Button* button) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
    bool isNotificationShown() const noexcept { return showsNotification; }

    class NotificationArea : public juce::Component
    {
    public:
        static constexpr int height = 30;

        explicit NotificationArea (juce::Button::Listener* settingsButtonListener);

        void paint (juce::Graphics& g) override;
        void resized() override;

        juce::Label messageLabel { "notification", "Audio input is muted to avoid feedback loop" };
        juce::TextButton settingsButton { "Settings..." };
    };

    NotificationArea& getNotificationBar() noexcept { return notificationBar; }

private:
    void inputMutedChanged (bool shown);
    juce::Rectangle<int> editorArea() const;

    StandaloneFilterWindow& owner;
    NotificationArea notificationBar { this };
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Value inputMutedValue;
    bool showsNotification = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
} // namespace VrnStandalone
