#include "PluginUITestSupport.h"

using uitest::PluginUITest;
using uitest::Report;
using Reports = std::vector<Report>;
using List = PluginUIWidgetList;

namespace
{
bool bubbleOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* bubble = dynamic_cast<juce::BubbleMessageComponent*> (desktop.getComponent (i)))
            if (bubble->isVisible())
                return true;
    return false;
}
} // namespace

TEST_F (PluginUITest, EveryUserChangeIsReportedOnceWithCodeIdAndValue)
{
    const auto ui = buildExample();
    Reports reports;
    collectReports (*ui, reports);

    // A latching button: on at start, so the first click reports 0.0.
    auto* play = ui->getChildComponentByID ("btn_Play");
    uitest::click (*play);
    uitest::click (*play);
    EXPECT_EQ (reports, (Reports { { "Example", "btn_Play", 0.0 }, { "Example", "btn_Play", 1.0 } }));

    // A slider dragged by the mouse: one report per change of value.
    reports.clear();
    auto* volume = ui->getSlider ("sld_Volume");
    volume->mouseDown (uitest::mouseEventAt (*volume, { 5.0f, 15.0f }));
    volume->mouseUp (uitest::mouseEventAt (*volume, { 5.0f, 15.0f }));
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0], (Report { "Example", "sld_Volume", volume->getValue() }));
    EXPECT_NE (volume->getValue(), 2.5);

    // A momentary button shows its help text first, then reports 0.0.
    reports.clear();
    bool bubbleBeforeReport = false;
    ui->onValueChanged = [&] (const juce::String& code, const juce::String& id, double value)
    {
        bubbleBeforeReport = bubbleOnDesktop();
        reports.push_back ({ code, id, value });
    };
    uitest::click (*ui->getChildComponentByID ("btn_Help"));
    EXPECT_EQ (reports, (Reports { { "Example", "btn_Help", 0.0 } }));
    EXPECT_TRUE (bubbleBeforeReport);

    // Nested documents report with their own Code, also when the callback was
    // assigned after the build; a clickable label reports 0.0.
    reports.clear();
    collectReports (*ui, reports);
    uitest::click (*ui->getInclude ("ExampleMenu")->getChildComponentByID ("btn_Menu_Home"));
    uitest::click (*ui->getInclude ("ExampleInner")->getChildComponentByID ("btn_Play"));
    ui->getChildComponentByID ("lbl_Title")->mouseUp (uitest::mouseEventAt (*ui->getChildComponentByID ("lbl_Title"), {}));
    EXPECT_EQ (reports, (Reports { { "Menu", "btn_Menu_Home", 0.0 }, { "Inner", "btn_Play", 1.0 },
                                   { "Example", "lbl_Title", 0.0 } }));

    // Unassigned callbacks drop the events.
    ui->onValueChanged = nullptr;
    uitest::click (*play);
}

TEST_F (PluginUITest, UpdateSetsEveryMatchingWidgetAndReportsOnlyWhenAsked)
{
    const auto ui = buildExample();
    Reports reports;
    collectReports (*ui, reports);

    auto* outerPlay = dynamic_cast<juce::Button*> (ui->getChildComponentByID ("btn_Play"));
    auto* innerPlay = dynamic_cast<juce::Button*> (ui->getInclude ("ExampleInner")->getChildComponentByID ("btn_Play"));
    ASSERT_NE (innerPlay, nullptr);

    // A setter never reports: values change silently, here and two levels deep.
    ui->Update ("btn_Play", 0.0, juce::dontSendNotification);
    ui->Update ("btn_Play", 0.5, juce::dontSendNotification);
    ui->Update ("sld_Volume", 99.0, juce::dontSendNotification);
    ui->Update ("sld_Inner", 42.0, juce::dontSendNotification);
    ui->Update ("cmb_Speed", 3.9, juce::dontSendNotification);
    ui->Update ("no_such_id", 1.0, juce::sendNotification);
    EXPECT_TRUE (reports.empty());
    EXPECT_TRUE (outerPlay->getToggleState());
    EXPECT_TRUE (innerPlay->getToggleState());
    EXPECT_EQ (ui->GetValue ("sld_Volume"), 10.0) << "a slider keeps to its range";
    EXPECT_EQ (ui->getSlider ("sld_Inner")->getValue(), 42.0);
    EXPECT_EQ (ui->GetValue ("cmb_Speed"), 3.0) << "the item ID is the value truncated";

    // With a notification the change comes back as a user change would:
    // once per widget that actually changes.
    ui->Update ("btn_Play", -1.0, juce::sendNotification);
    ui->Update ("btn_Play", -1.0, juce::sendNotification);
    ui->Update ("cmb_Speed", 1.0, juce::sendNotificationSync);
    ui->Update ("btn_Help", 1.0, juce::sendNotification);
    EXPECT_EQ (reports, (Reports { { "Example", "btn_Play", 0.0 }, { "Inner", "btn_Play", 0.0 },
                                   { "Example", "cmb_Speed", 1.0 }, { "Example", "btn_Help", 0.0 } }));

    // A slider's asynchronous notification arrives once, later.
    reports.clear();
    ui->Update ("sld_Volume", 4.0, juce::sendNotificationAsync);
    EXPECT_TRUE (reports.empty());
    EXPECT_TRUE (testkit::pumpUntil ([&] { return ! reports.empty(); }, 2000));
    testkit::pumpFor (50);
    EXPECT_EQ (reports, (Reports { { "Example", "sld_Volume", 4.0 } }));
}

TEST_F (PluginUITest, GetValueFindsTheFirstWidgetWithAValue)
{
    const auto ui = buildExample();

    EXPECT_EQ (ui->GetValue ("sld_Volume"), 2.5);
    EXPECT_EQ (ui->GetValue ("btn_View_Cards"), 1.0);
    EXPECT_EQ (ui->GetValue ("sld_Menu_Zoom"), 4.0) << "a widget of a nested UI";
    EXPECT_EQ (ui->GetValue ("lbl_Title"), 0.0) << "a label has no value";
    EXPECT_EQ (ui->GetValue ("no_such_id"), 0.0);

    // The outer button comes first; the nested one with the same ID is not read.
    ui->getInclude ("ExampleInner")->Update ("btn_Play", 1.0);
    dynamic_cast<juce::Button*> (ui->getChildComponentByID ("btn_Play"))->setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (ui->GetValue ("btn_Play"), 0.0);
}

TEST_F (PluginUITest, KeyboardNotesBecomeMidiMessages)
{
    const auto ui = buildExample();
    std::vector<juce::MidiMessage> messages;
    ui->onMidiMessage = [&] (const juce::MidiMessage& m) { messages.push_back (m); };

    const struct { bool on; int channel, note; float velocity; juce::uint8 status, data1, data2; } cases[] = {
        { true, 1, 60, 1.0f, 0x90, 60, 127 },
        { true, 0, 60, 0.25f, 0x90, 60, 32 },  // channel below 1 counts as 1; 31.75 rounds to 32
        { true, 20, 61, 2.0f, 0x9F, 61, 127 }, // channel above 16 counts as 16; velocity clamped
        { false, 3, 200, 0.5f, 0x82, 200 & 0x7F, 64 },
    };

    for (auto& c : cases)
    {
        if (c.on)
            ui->handleNoteOn (&ui->keyboardState, c.channel, c.note, c.velocity);
        else
            ui->handleNoteOff (&ui->keyboardState, c.channel, c.note, c.velocity);
    }

    ASSERT_EQ (messages.size(), std::size (cases));
    for (size_t i = 0; i < messages.size(); ++i)
    {
        SCOPED_TRACE (i);
        ASSERT_EQ (messages[i].getRawDataSize(), 3);
        const auto* raw = messages[i].getRawData();
        EXPECT_EQ (raw[0], cases[i].status);
        EXPECT_EQ (raw[1], cases[i].data1);
        EXPECT_EQ (raw[2], cases[i].data2);
        EXPECT_EQ (messages[i].getTimeStamp(), 0.0);
    }

    // The UI listens to its keyboard state once, however often it is asked.
    messages.clear();
    ui->listenToKeyboardState();
    ui->listenToKeyboardState();
    ui->keyboardState.noteOn (2, 64, 1.0f);
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].getRawData()[0], 0x91);
}

TEST_F (PluginUITest, TabChangesAreReportedOnceByIdOrName)
{
    const auto ui = buildExample();
    std::vector<std::pair<int, juce::String>> changes;
    ui->onTabChanged = [&] (int index, const juce::String& name) { changes.emplace_back (index, name); };

    ui->setCurrentTabByID ("panel_second");
    ui->setCurrentTabByID ("panel_second"); // already there: no change
    ui->setCurrentTabByID ("no_such_panel");
    ui->setCurrentTabByName ("DEVICE");
    ui->setCurrentTabByName ("device");     // names are compared exactly
    ui->setCurrentTabByName ("FIRST");

    using Change = std::pair<int, juce::String>;
    EXPECT_EQ (changes, (std::vector<Change> { { 1, "SECOND" }, { 2, "DEVICE" }, { 0, "FIRST" } }));
    EXPECT_EQ (ui->getTabs().getCurrentContentComponent(), ui->getTabContentComponentByTabID ("panel_first"));

    // A tab change inside a nested UI arrives as one of the outer UI.
    changes.clear();
    ui->getInclude ("ExampleInner")->onTabChanged (0, "INNER");
    EXPECT_EQ (changes, (std::vector<Change> { { 0, "INNER" } }));
}

TEST_F (PluginUITest, DestroyingAUiReportsNothing)
{
    std::vector<juce::String> events;
    {
        const auto ui = buildExample();
        ui->onTabChanged = [&] (int, const juce::String& name) { events.push_back (name); };
        ui->onValueChanged = [&] (const juce::String&, const juce::String& id, double) { events.push_back (id); };
        ui->setCurrentTabByID ("panel_second");
        events.clear();
    }
    EXPECT_TRUE (events.empty());
}
