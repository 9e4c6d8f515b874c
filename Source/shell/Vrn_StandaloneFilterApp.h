#pragma once

#include "ShutdownSignals.h"
#include "Vrn_StandaloneFilterWindow.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

class QueuedDisplayInput;
class SingleInstanceLock;

namespace VrnStandalone
{
/** The desktop application: shows the splash image while the program starts,
    decides where the shell's settings file "Tovrana2.settings" lives,
    switches the screen saver off, creates the main window (which creates the
    processor and opens the devices) and answers the system's quit requests.
    It holds no audio or song state of its own.

    Only one instance runs over one data folder: a later start asks the
    running one to come to the front and quits before it makes a window or a
    processor. SIGINT and SIGTERM quit like the window's close button, through
    the same shut-down and with the same saving.

    Created by the framework's entry point; everything runs on the message
    thread.
*/
class StandaloneFilterApp : public juce::JUCEApplication
{
public:
    StandaloneFilterApp();
    ~StandaloneFilterApp() override;

    const juce::String getApplicationName() override { return "Tovrana2"; }
    const juce::String getApplicationVersion() override { return "2.5.3"; }

    /** The framework is not asked to look for a running instance: the data
        folder's lock does that, per folder. */
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    /** Stores the processor state, then either quits or, while modal
        components are open, dismisses them and asks again 100 ms later. */
    void systemRequestedQuit() override;

    void anotherInstanceStarted (const juce::String&) override {}
    void suspended() override {}
    void resumed() override {}

    virtual StandaloneFilterWindow* createWindow();

    StandaloneFilterWindow* getWindow() const noexcept { return window.get(); }

    /** The folder of the settings file: a folder named Tovrana2 directly in
        the user's application data when one exists there, otherwise the data
        folder (Varnook Sonics/Tovrana2). */
    static juce::File settingsFolder();

    /** The options of the settings file. */
    static juce::PropertiesFile::Options settingsOptions();

    /** Tells every active modal component, from the first opened to the last,
        to leave its modal state with result 0. Returns whether there were any. */
    static bool dismissModalComponents();

    static constexpr auto splashResourceFile = "splash.png";

private:
    void showSplash();
    void bringWindowToFront();

    juce::ApplicationProperties properties;
    std::unique_ptr<StandaloneFilterWindow> window;
    std::unique_ptr<SingleInstanceLock> instanceLock;
    std::unique_ptr<QueuedDisplayInput> queuedInput;
    juce::Component::SafePointer<juce::Component> splash;
    ShutdownSignals shutdownSignals;

    JUCE_DECLARE_NON_COPYABLE (StandaloneFilterApp)
};
} // namespace VrnStandalone
