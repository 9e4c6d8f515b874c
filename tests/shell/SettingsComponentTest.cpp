// The audio/MIDI settings panel: its device selector on the holder's device
// manager, the channel counts it reports, the muting switch, and its place on
// the settings page of the user interface.
#include "shell/ShellTestSupport.h"

#include "ui/PluginUI.h"
#include "ui/PluginUIShell.h"

using VrnStandalone::StandaloneFilterWindow;
using VrnStandalone::StandalonePluginHolder;

class SettingsComponentJackTest : public shelltest::ShellJackTest {};

namespace
{
/** Counts the device manager's change messages as a listener beside the
    panel hears them: a JACK device sends more than one after an opening
    while the server shows its connections, one cycle at a time on a loaded
    machine. */
struct ChangeCounter final : public juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++messages; }

    juce::ChangeBroadcaster& broadcaster;
    size_t messages = 0;
};

/** Waits until the device shows all its outputs connected and every change
    message sent so far has been delivered (a message posted now comes after
    them). */
void settle (juce::AudioDeviceManager& dm)
{
    testkit::pumpUntil ([&]
    {
        auto* device = dm.getCurrentAudioDevice();
        return device != nullptr && device->getActiveOutputChannels().countNumberOfSetBits() == 128;
    }, 10000);
    testkit::pumpFor (300);
    bool delivered = false;
    juce::MessageManager::callAsync ([&delivered] { delivered = true; });
    testkit::pumpUntil ([&] { return delivered; }, 10000);
}
} // namespace

TEST_F (SettingsComponentJackTest, ReportsTheDeviceChannelCountsAfterEveryDeviceChange)
{
    StandalonePluginHolder holder (nullptr, false);
    auto& dm = holder.deviceManager;
    ASSERT_EQ (chooseJack (dm), "");
    settle (dm);

    auto panel = holder.createSettingsComponent();
    EXPECT_EQ (panel->numInputChannels, 0);
    EXPECT_EQ (panel->numOutputChannels, 128);

    ChangeCounter changes (dm);
    std::vector<std::pair<int, int>> reports;
    panel->onChannelCountsChanged = [&] (int ins, int outs) { reports.emplace_back (ins, outs); };
    testkit::pumpFor (50);
    EXPECT_EQ (reports.size(), changes.messages) << "not called for the counts it starts with";

    dm.closeAudioDevice();
    const auto reportsBefore = reports.size();
    testkit::pumpFor (100);
    EXPECT_EQ (reports.size(), reportsBefore) << "no device, no report";
    EXPECT_EQ (panel->numOutputChannels, 128) << "the counts stay as they were";

    const auto messagesBefore = changes.messages;
    dm.restartLastAudioDevice();
    ASSERT_TRUE (testkit::pumpUntil ([&] { return reports.size() > reportsBefore; }, 10000));
    settle (dm);
    EXPECT_EQ (reports.size() - reportsBefore, changes.messages - messagesBefore) << "one report per change message";
    for (auto i = reportsBefore; i < reports.size(); ++i)
        EXPECT_EQ (reports[i], std::make_pair (0, 128));

    // Without a feedback risk the selector takes the whole panel (its height
    // then follows its own rows) and the switch stays hidden.
    panel->setSize (500, 550);
    EXPECT_EQ (panel->getSelector().getBounds().withHeight (0), juce::Rectangle<int> (0, 0, 500, 0));
    EXPECT_FALSE (panel->getMuteToggle().isShowing());
    EXPECT_TRUE (panel->isOpaque());
    EXPECT_EQ (panel->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId), juce::Colours::black);
    EXPECT_EQ (panel->getLookAndFeel().findColour (juce::ScrollBar::thumbColourId), juce::Colours::grey);
}

TEST_F (SettingsComponentJackTest, TheSettingsPageHoldsThePanelOfTheMainWindowsHolder)
{
    PluginUIShell::overrideStandaloneForTesting (true);
    juce::PropertySet settings;
    StandaloneFilterWindow window ("Tovrana2", juce::Colours::black, &settings, false);
    auto& holder = *window.getPluginHolder();
    ASSERT_EQ (chooseJack (holder.deviceManager), "");

    auto ui = std::make_unique<PluginUI>();
    ui->ParseXmlUI (R"(<Product Width="1024" Height="768"><MainWindow>
        <Panel ID="panel_device" Name="DEVICE" Color="" ContentColor="0xFF303030" SpecialFunction="AudioMidiSettings"/>
        </MainWindow></Product>)");

    auto* panel = dynamic_cast<StandalonePluginHolder::SettingsComponent*> (ui->getSettingsComponent());
    ASSERT_NE (panel, nullptr) << "the shell's panel, not the placeholder";
    EXPECT_EQ (panel->getPosition(), juce::Point<int>());
    EXPECT_EQ (panel->getHeight(), 690);
    EXPECT_EQ (panel->numOutputChannels, 128);

    auto& look = panel->getLookAndFeel();
    EXPECT_EQ (look.findColour (juce::ResizableWindow::backgroundColourId), juce::Colours::transparentBlack)
        << "an empty page colour reads as fully transparent";
    EXPECT_EQ (look.findColour (juce::ComboBox::backgroundColourId).getARGB(), 0xFF303030u);
    EXPECT_EQ (look.findColour (juce::ListBox::backgroundColourId).getARGB(), 0xFF303030u);

    // The page's panel works on the holder's device manager.
    int reports = 0;
    panel->onChannelCountsChanged = [&] (int, int) { ++reports; };
    holder.deviceManager.closeAudioDevice();
    holder.deviceManager.restartLastAudioDevice();
    EXPECT_TRUE (testkit::pumpUntil ([&] { return reports > 0; }, 10000));

    ui = nullptr;
    PluginUIShell::overrideStandaloneForTesting (std::nullopt);
}

class SettingsComponentTest : public testkit::TempHomeTest {};

TEST_F (SettingsComponentTest, TheMutingSwitchShowsForAProcessorWithInputAndFollowsTheHolder)
{
    StandalonePluginHolder holder (nullptr, false, {}, nullptr, {}, false, shelltest::passThrough());
    ASSERT_TRUE (holder.feedbackRisk);

    auto panel = holder.createSettingsComponent();
    panel->setSize (500, 550);

    auto& toggle = panel->getMuteToggle();
    const auto h = panel->getSelector().getItemHeight();
    EXPECT_TRUE (toggle.isVisible());
    EXPECT_EQ (toggle.getBounds(), juce::Rectangle<int> (175, h / 2, 300, h));
    EXPECT_EQ (panel->getSelector().getBounds().withHeight (0), juce::Rectangle<int> (0, h + h / 2, 500, 0));
    EXPECT_TRUE (toggle.getToggleState());

    toggle.triggerClick();
    ASSERT_TRUE (testkit::pumpUntil ([&] { return ! holder.inputMuted.load(); }, 2000));
    EXPECT_FALSE ((bool) holder.muteInputValue.getValue());

    holder.muteInputValue = true;
    EXPECT_TRUE (toggle.getToggleState()) << "a change elsewhere shows on the switch";
}
