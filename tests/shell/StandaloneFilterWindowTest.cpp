// The main window: its editor, its size and place across runs, and the
// muted-input bar that only a processor with an input shows.
#include "shell/ShellTestSupport.h"

#include "editor/PluginEditor.h"

#include <optional>

using VrnStandalone::StandaloneFilterWindow;

namespace
{
// Builds a visible window as the application would, with an empty factory standing for the
// program's own processor. The settings are passed as a plain pointer, often to an object on the
// test's stack, and the window writes to them when it is destroyed. Declare them before the window
// so that they outlive it.
std::unique_ptr<StandaloneFilterWindow> makeWindow (juce::PropertySet* settings,
                                                    VrnStandalone::StandalonePluginHolder::ProcessorFactory factory = {})
{
    auto window = std::make_unique<StandaloneFilterWindow> ("Tovrana2", juce::Colours::darkgrey, settings, false,
                                                            juce::String(), nullptr,
                                                            juce::Array<StandaloneFilterWindow::PluginInOuts>(), false,
                                                            std::move (factory));
    window->setVisible (true); // as the application does
    return window;
}

// The reference cast throws std::bad_cast if the content has another type, so a test stops here
// and does not go on with a bad pointer.
StandaloneFilterWindow::MainContentComponent& contentOf (StandaloneFilterWindow& window)
{
    return dynamic_cast<StandaloneFilterWindow::MainContentComponent&> (*window.getContentComponent());
}

// JUCE returns a null display when there is no screen, so these tests need a display server. The
// user area leaves out panels and task bars.
juce::Rectangle<int> primaryArea()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
}
} // namespace

class StandaloneFilterWindowTest : public testkit::TempHomeTest {};

//==============================================================================
TEST_F (StandaloneFilterWindowTest, ShowsTheEditorAtItsSizeInAFixedCentredWindow)
{
    juce::PropertySet settings;
    auto window = makeWindow (&settings);

    // Both static lookups must lead to the objects just made, since other code reaches the window
    // and its holder without being handed a pointer.
    EXPECT_EQ (StandaloneFilterWindow::findOnDesktop(), window.get());
    EXPECT_EQ (VrnStandalone::StandalonePluginHolder::getInstance(), window->getPluginHolder());

    auto& content = contentOf (*window);
    auto* editor = dynamic_cast<PluginProjectAudioProcessorEditor*> (content.getEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (window->getPluginHolder()->processor->getActiveEditor(), editor);
    EXPECT_EQ (content.getBounds().getWidth(), PluginProjectAudioProcessorEditor::baseWidth);
    EXPECT_EQ (content.getBounds().getHeight(), PluginProjectAudioProcessorEditor::baseHeight);
    // The program's processor has no input, so there is nothing to mute and no bar takes height
    // from the editor.
    EXPECT_FALSE (content.isNotificationShown());

    EXPECT_FALSE (window->isResizable());
    EXPECT_FALSE (window->isEditorResizable());
    EXPECT_FALSE (window->getWantsKeyboardFocus());
    EXPECT_NE (window->getMinimiseButton(), nullptr);
    EXPECT_NE (window->getCloseButton(), nullptr);
    EXPECT_EQ (window->getMaximiseButton(), nullptr);
    EXPECT_EQ (window->getBounds().getCentre(), primaryArea().getCentre()) << "no stored bounds: centred";

    // The editor changing its own size takes the window along.
    editor->setSize (800, 600);
    EXPECT_EQ (content.getWidth(), 800);
    EXPECT_EQ (content.getHeight(), 600);
    // The content has the editor's size, and the window adds its border around it: 800 plus the
    // left and right border.
    EXPECT_EQ (window->getWidth(), 800 + window->getContentComponentBorder().getLeftAndRight());
}

TEST_F (StandaloneFilterWindowTest, ReopensWhereItWasClosed)
{
    auto settings = shelltest::openShellSettings();
    juce::Rectangle<int> closedAt;
    {
        // The inner scope matters: the window stores its bounds and the processor state when it is
        // destroyed, so the settings can be read only after the closing brace.
        auto window = makeWindow (settings.get());
        window->setTopLeftPosition (100, 120);
        closedAt = window->getBounds();
    }

    const auto stored = settings->getValue (StandaloneFilterWindow::windowBoundsKey);
    // Only the start is compared, which leaves room for further text after the four numbers.
    EXPECT_TRUE (stored.startsWith ("100 120 " + juce::String (closedAt.getWidth()) + " " + juce::String (closedAt.getHeight())))
        << stored;
    EXPECT_EQ (settings->getValue ("filterState"), "0.") << "the window stores the processor state as it goes";
    ASSERT_TRUE (settings->save());

    // A second settings object reads the file again, so the bounds must have survived the trip to
    // disk and not just stayed in memory.
    auto reread = shelltest::openShellSettings();
    auto window = makeWindow (reread.get());
    EXPECT_EQ (window->getBounds(), closedAt);
}

TEST_F (StandaloneFilterWindowTest, AFixedWindowTakesOnlyAReachablePositionFromTheStoredBounds)
{
    const auto area = primaryArea();
    // An expected point is compared exactly; an empty one means that only the reachability checks
    // below apply. In the "fs" row the tokens shift by one: x comes from "fs" and is 0, y is 10,
    // and the numbers after them are not used as a size.
    const struct { const char* stored; std::optional<juce::Point<int>> expected; } cases[] = {
        { "  30;40\t5 5", juce::Point<int> { 30, 40 } }, // the framework's separators; the size is the editor's
        { "fs 10 20 1024 768", juce::Point<int> { 0, 10 } }, // read as four numbers, "fs" giving 0
        { "bogus", juce::Point<int> { 0, 0 } },
        { "-5000 -5000 10 10", std::nullopt },            // off every screen: pulled back
        { "99999 99999 10 10", std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        juce::PropertySet settings;
        // The key has to be set before the window is made, as the stored position is applied
        // during its construction.
        settings.setValue (StandaloneFilterWindow::windowBoundsKey, c.stored);
        auto window = makeWindow (&settings);
        const auto bounds = window->getBounds();

        // A fixed window does not honour the full-screen mark, even in the "fs" row.
        EXPECT_FALSE (window->isFullScreen());
        EXPECT_EQ (window->getContentComponent()->getWidth(), PluginProjectAudioProcessorEditor::baseWidth);
        if (c.expected.has_value())
            EXPECT_EQ (bounds.getPosition(), *c.expected);

        // Reachable: the title bar's top is on the screen, with at least 16
        // pixels of it across and down.
        EXPECT_GE (bounds.getY(), area.getY());
        // With an area from 0 to 1080, the window's top may be at 1064 at the lowest. The stored
        // 99999 must therefore have been pulled back.
        EXPECT_GE (area.getBottom() - bounds.getY(), 16) << bounds.toString();
        // The intersection is empty for a window wholly to the left or right of the screen, so
        // -5000 or 99999 taken as it stands would give a width of 0.
        EXPECT_GE (bounds.getIntersection (area).getWidth(), 16) << bounds.toString();
    }
}

TEST_F (StandaloneFilterWindowTest, AResizableEditorMakesAResizableWindowThatRestoresFullScreen)
{
    juce::PropertySet settings;
    // The same kind of text that a fixed window reads as plain numbers is understood here in full:
    // "fs" asks for full screen and the four numbers are the bounds to return to.
    settings.setValue (StandaloneFilterWindow::windowBoundsKey, "fs 10 20 640 480");
    // Across this file's tests the three switches select, in order, an input, an editor and
    // whether that editor can be resized.
    auto window = makeWindow (&settings, shelltest::passThrough ({ false, true, true }));

    EXPECT_TRUE (window->isResizable());
    EXPECT_NE (window->getMaximiseButton(), nullptr);
    EXPECT_TRUE (window->isFullScreen());

    // Leaving full screen shows that the stored bounds were kept as the restore position and not
    // lost when the window was enlarged.
    window->setFullScreen (false);
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (10, 20, 640, 480));
}

TEST_F (StandaloneFilterWindowTest, AProcessorWithoutEditorLeavesTheWindowEmpty)
{
    juce::PropertySet settings;
    auto window = makeWindow (&settings, shelltest::passThrough ({ true, false, false }));

    // The content component itself still exists, since contentOf() dereferences it; only the
    // editor inside it is null.
    EXPECT_EQ (contentOf (*window).getEditor(), nullptr);
    EXPECT_FALSE (window->isResizable());
}

TEST_F (StandaloneFilterWindowTest, MutingTheInputOfAProcessorWithInputShowsTheBar)
{
    juce::PropertySet settings;
    auto window = makeWindow (&settings, shelltest::passThrough ({ true, true, false }));
    auto& holder = *window->getPluginHolder();
    auto& content = contentOf (*window);
    ASSERT_TRUE (holder.feedbackRisk);

    // The test editor is 200 high and the bar 30, so the content is 230 high while muted and 200
    // otherwise, with the window border added in both states.
    const auto unmutedHeight = 200 + window->getContentComponentBorder().getTopAndBottom();
    EXPECT_TRUE (content.isNotificationShown()) << "input muting starts on";
    EXPECT_EQ (window->getHeight(), unmutedHeight + 30);

    auto& bar = content.getNotificationBar();
    EXPECT_TRUE (bar.isVisible());
    // The bar is as wide as the 300 pixel editor. Its button ends at 225 + 70 = 295, which leaves
    // a margin of 5 on the right, and 5 + 20 + 5 fills the height of 30.
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, 300, 30));
    EXPECT_EQ (bar.messageLabel.getText(), "Audio input is muted to avoid feedback loop");
    EXPECT_EQ (bar.settingsButton.getBounds(), juce::Rectangle<int> (225, 5, 70, 20));
    // The editor moves down by the bar's height, so the bar covers none of it.
    EXPECT_EQ (content.getEditor()->getY(), 30);

    holder.muteInputValue = false;
    // A juce::Value tells its listeners asynchronously, so the bar and the window height change
    // only while messages are pumped.
    ASSERT_TRUE (testkit::pumpUntil ([&] { return ! content.isNotificationShown(); }, 2000));
    EXPECT_FALSE (bar.isVisible());
    EXPECT_EQ (window->getHeight(), unmutedHeight);
    EXPECT_EQ (content.getEditor()->getY(), 0);

    holder.muteInputValue = true;
    // Muting again must restore the larger height, which shows that the height does not drift when
    // the bar goes and returns.
    ASSERT_TRUE (testkit::pumpUntil ([&] { return content.isNotificationShown(); }, 2000));
    EXPECT_EQ (window->getHeight(), unmutedHeight + 30);

    // The bar's button opens the settings dialog; the program's processor
    // never shows the bar, so this is its only way in.
    bar.settingsButton.triggerClick();
    juce::DialogWindow* dialog = nullptr;
    // A triggered click is delivered through the message loop, so the dialog does not exist yet on
    // the first pass. It is found among the desktop's components because the test is handed no
    // pointer to it.
    ASSERT_TRUE (testkit::pumpUntil ([&]
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* d = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)))
                dialog = d;
        return dialog != nullptr;
    }, 2000));
    EXPECT_EQ (dialog->getName(), "Audio/MIDI Settings");
    auto* panel = dynamic_cast<VrnStandalone::StandalonePluginHolder::SettingsComponent*> (dialog->getContentComponent());
    ASSERT_NE (panel, nullptr);
    EXPECT_GE (panel->getWidth(), 500);
    EXPECT_GE (panel->getHeight(), 550);
    // The mute switch belongs in the dialog here because this processor has an input.
    EXPECT_TRUE (panel->getMuteToggle().isVisible());

    // The dialog is deleted a moment after it leaves the modal state; its
    // panel must go before the holder it shows, as the program's quit waits.
    juce::Component::SafePointer<juce::DialogWindow> shown (dialog);
    EXPECT_TRUE (VrnStandalone::StandaloneFilterApp::dismissModalComponents());
    // Leaving the modal state and being deleted are two separate moments, so each gets its own
    // wait. From here on the plain dialog pointer may dangle; only the SafePointer, which turns
    // null on deletion, may be asked. The window and its holder are destroyed when the test
    // returns.
    EXPECT_TRUE (testkit::pumpUntil ([&] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 2000));
    EXPECT_TRUE (testkit::pumpUntil ([&] { return shown == nullptr; }, 2000));
}
