// Entry point of the desktop application. The shell (window, holder, devices)
// grows here; for now it opens the main window with an empty content.
#include <juce_gui_extra/juce_gui_extra.h>

#include "ShutdownSignals.h"

namespace
{
class MainWindow final : public juce::DocumentWindow
{
public:
    MainWindow()
        : juce::DocumentWindow ("Tovrana 2",
                                juce::Desktop::getInstance().getDefaultLookAndFeel()
                                    .findColour (juce::ResizableWindow::backgroundColourId),
                                juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (new juce::Component(), false);
        setResizable (true, true);
        centreWithSize (1280, 800);
        setVisible (true);
    }

    void closeButtonPressed() override
    {
        juce::JUCEApplication::getInstance()->systemRequestedQuit();
    }
};

class TovranaApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Tovrana 2"; }
    const juce::String getApplicationVersion() override { return JUCE_APPLICATION_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        mainWindow = std::make_unique<MainWindow>();
        shutdownSignals.start ([this] { systemRequestedQuit(); });
    }

    void shutdown() override
    {
        shutdownSignals.stop();
        mainWindow = nullptr;
    }

    void systemRequestedQuit() override { quit(); }

private:
    std::unique_ptr<MainWindow> mainWindow;
    ShutdownSignals shutdownSignals;
};
} // namespace

START_JUCE_APPLICATION (TovranaApplication)
