// The main editor as it is built: the main UI scaled into the window, the
// parts the document cannot express and the MIDI output rows in their
// places, the sliders' drag and conversions, the list of the click's groups,
// the notices of files set aside at start-up, and what the editor must not
// take from the processor.
#include "EditorTestSupport.h"

#include "editor/MultiMidiOutPanel.h"
#include "media/TV2VideoPlayer.h"
#include "support/SyntheticMouse.h"
#include "widgets/VrnCustomComboBox.h"
#include "widgets/VrnDialogWindow.h"
#include "widgets/VrnLongPressSlider.h"

using editortest::EditorTest;

TEST_F (EditorTest, TheMainUIKeepsItsDesignSizeScaledUniformlyAndCentred)
{
    open();

    const struct
    {
        int width, height;
        float scale;
        juce::Rectangle<float> area; // where the 1024 x 768 design shows
    } cases[] = {
        { 1024, 768, 1.0f, { 0, 0, 1024, 768 } },
        { 2048, 1536, 2.0f, { 0, 0, 2048, 1536 } },
        { 1280, 768, 1.0f, { 128, 0, 1024, 768 } }, // black bars of 128 pixels left and right
        { 1024, 1000, 1.0f, { 0, 116, 1024, 768 } },
        { 512, 768, 0.5f, { 0, 192, 512, 384 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        editor->setSize (c.width, c.height);

        EXPECT_EQ (ui().getWidth(), 1024);
        EXPECT_EQ (ui().getHeight(), 768);
        EXPECT_EQ (ui().getTransform().isIdentity(), c.scale == 1.0f);
        EXPECT_EQ (editor->getLocalArea (&ui(), ui().getLocalBounds()).toFloat(), c.area);
    }
}

TEST_F (EditorTest, MakeUIPutsTheSharedPartsOnTheMainPage)
{
    open();
    auto* mainPage = page ("panel_main");
    ASSERT_NE (mainPage, nullptr);

    EXPECT_EQ (ui().getTabs().getTabBarDepth(), 0) << "the program alone switches pages";
    EXPECT_EQ (shownPage(), "panel_main");
    EXPECT_EQ (editor->getNavigation().tabHistory, juce::Array<int> ({ 0 }));

    for (auto* bar : { editor->bottomMenu, editor->fileButtons, editor->timeLineControls })
    {
        ASSERT_NE (bar, nullptr);
        EXPECT_EQ (bar->getParentComponent(), mainPage) << bar->getComponentID();
        EXPECT_TRUE (bar->isVisible());
    }
    EXPECT_EQ (editor->bottomMenu->getBounds(), juce::Rectangle<int> (0, 704, 1024, 64));

    auto* timeline = pages().timeline->getTimelineComponent();
    ASSERT_NE (timeline, nullptr);
    EXPECT_EQ (timeline->getParentComponent(), mainPage);
    EXPECT_EQ (timeline->getBounds(), juce::Rectangle<int> (50, 0, 924, 100));
    EXPECT_GT (mainPage->getIndexOfChildComponent (timeline),
               mainPage->getIndexOfChildComponent (editor->timeLineControls))
        << "the timeline lies above its controls";

    // The dialog lies over every page, hidden, scaled 1.25.
    EXPECT_EQ (editor->getDialog().getParentComponent(), &ui());
    EXPECT_FALSE (editor->getDialog().isVisible());
    EXPECT_EQ (editor->getDialog().getTransform(), juce::AffineTransform::scale (1.25f));

    auto* version = ui().getLabel ("lbl_VersionInfo");
    ASSERT_NE (version, nullptr);
    EXPECT_EQ (version->getText(), juce::String ("v.") + JUCE_APPLICATION_VERSION_STRING);

    // The rows of the processor's MIDI output ports, one panel kept by the
    // MIDI-map page, hang below the device selector of the settings page,
    // which grows by their height.
    int rowsHeight = 0;
    auto* midiRows = dynamic_cast<MultiMidiOutPanel*> (pages().midiMap->getMidiOutputPanel (rowsHeight));
    ASSERT_NE (midiRows, nullptr);
    EXPECT_EQ (pages().midiMap->getMidiOutputPanel (rowsHeight), midiRows);
    EXPECT_EQ (rowsHeight, MultiMidiOut::totalHeight);
    EXPECT_EQ (midiRows->getLabel (7)->getText(), "MIDI Output 8: ");

    juce::Component settings;
    settings.setSize (600, 400);
    PluginProjectAudioProcessorEditor::placeMidiOutputPanel (settings, 300, *midiRows, rowsHeight);
    EXPECT_EQ (midiRows->getParentComponent(), &settings);
    EXPECT_TRUE (midiRows->isVisible());
    EXPECT_EQ (midiRows->getBounds(), juce::Rectangle<int> (0, 290, 600, rowsHeight));
    EXPECT_EQ (settings.getHeight(), 300 + rowsHeight);
    settings.removeChildComponent (midiRows);

    // No song yet: the subgroup preset controls are hidden.
    for (auto& id : MixerPage::groupPresetControls)
    {
        auto* control = ui().getChildComponentByID (id);
        ASSERT_NE (control, nullptr) << id;
        EXPECT_FALSE (control->isVisible()) << id;
    }
}

TEST_F (EditorTest, SlidersOnThePagesDragOverAtLeast400PixelsAndOpenTheTypedEntryOnALongPress)
{
    open();
    int sliders = 0;

    for (int tab = 0; tab < ui().getTabs().getNumTabs(); ++tab)
    {
        for (auto* child : ui().getTabs().getTabContentComponent (tab)->getChildren())
        {
            auto* slider = dynamic_cast<juce::Slider*> (child);
            if (slider == nullptr)
                continue;

            ++sliders;
            SCOPED_TRACE (slider->getComponentID());
            EXPECT_EQ (slider->getMouseDragSensitivity(), juce::jmax (400, slider->getWidth()));
            if (auto* pressable = dynamic_cast<VrnLongPressSlider*> (slider))
                EXPECT_NE (pressable->onLongPress, nullptr);
        }
    }

    EXPECT_GT (sliders, 30);
    EXPECT_EQ (ui().getSlider ("sld_PitchShift")->getMouseDragSensitivity(), 400);     // 150 wide
    EXPECT_EQ (ui().getSlider ("sld_SetMinOutputs")->getMouseDragSensitivity(), 470);  // 470 wide
}

TEST_F (EditorTest, TheVolumeAndDelaySlidersShowAndTakeValuesInDecibelsAndMilliseconds)
{
    open();
    auto* volume = ui().getSlider ("sld_Channel_Volume");
    auto* delay = ui().getSlider ("sld_Delay_Time");
    ASSERT_NE (volume, nullptr);
    ASSERT_NE (delay, nullptr);

    EXPECT_EQ (volume->getTextFromValue (1.0), "6.0");
    EXPECT_EQ (volume->getTextFromValue (0.0), "-72.0");
    EXPECT_DOUBLE_EQ (volume->getValueFromText ("10"), 1.0) << "limited to 6 dB";
    EXPECT_DOUBLE_EQ (volume->getValueFromText ("-72"), 0.0);
    EXPECT_DOUBLE_EQ (volume->getValueFromText ("-100"), 0.0);
    EXPECT_NEAR (volume->getValueFromText (volume->getTextFromValue (0.757)), 0.757, 0.002);
    EXPECT_EQ (volume->getHelpText(), "Enter new value in dB between -72 and 6.");

    EXPECT_EQ (delay->getTextFromValue (0.1), "500.0");
    EXPECT_DOUBLE_EQ (delay->getValueFromText ("2500"), 0.5);
    EXPECT_EQ (delay->getHelpText(), "Enter new value in ms.");
}

TEST_F (EditorTest, TheClicksGroupListOffersOffAndEverySubgroup)
{
    open();
    auto* list = pages().settings->clickGlobalBusOut;
    ASSERT_NE (list, nullptr);

    ASSERT_EQ (list->getNumItems(), 9);
    EXPECT_EQ (list->getItemText (0), "OFF");
    EXPECT_EQ (list->getItem (0)->itemId, 0);
    for (int i = 1; i <= 8; ++i)
    {
        EXPECT_EQ (list->getItemText (i), "Group " + juce::String (i));
        EXPECT_EQ (list->getItem (i)->itemId, i);
    }
}

// A press anywhere is recorded in the main UI's coordinates, also inside the
// included bottom menu; a press on a slider reports its unchanged value, so
// that its value bubble can show.
TEST_F (EditorTest, APressIsRecordedInMainUICoordinatesAndAPressOnASliderReportsItsValue)
{
    open();
    testkit::ScopedWindow window (*editor);
    testkit::SyntheticMouse mouse (*editor);

    juce::StringArray reports;
    auto dispatcher = ui().onValueChanged;
    ui().onValueChanged = [&] (const juce::String& code, const juce::String& id, double value)
    {
        reports.add (code + "|" + id + "|" + juce::String (value));
        dispatcher (code, id, value);
    };

    // The bottom menu's page key, nested in the included document.
    mouse.click ({ 130.0f, 736.0f });
    EXPECT_EQ (editor->lastClickedBounds, juce::Rectangle<int> (88, 706, 84, 60));
    EXPECT_EQ (editor->lastMousePosition, juce::Point<int> (130, 736));
    EXPECT_TRUE (testkit::pumpUntil ([&] { return shownPage() == "panel_setlist"; }));

    // A slider pressed and released without moving keeps its value.
    ui().setCurrentTabByID ("panel_main");
    auto* speed = ui().getSlider ("sld_PlaySpeed");
    ASSERT_NE (speed, nullptr);
    reports.clear();
    const auto centre = editor->getLocalArea (speed, speed->getLocalBounds()).getCentre().toFloat();
    mouse.click (centre);
    EXPECT_TRUE (reports.contains ("|sld_PlaySpeed|1")) << reports.joinIntoString (", ");
    EXPECT_EQ (speed->getValue(), 1.0);
}

// The video player belongs to the processor: an editor going away takes it
// off its page but never deletes it, and the next editor finds it again.
TEST_F (EditorTest, TheVideoPlayerOutlivesTheEditorThatShowsIt)
{
    open();
    auto* player = processor->videoPlayer.get();
    ASSERT_NE (player, nullptr);
    page ("panel_video")->addAndMakeVisible (player);

    editor.reset();
    EXPECT_EQ (processor->videoPlayer.get(), player);
    EXPECT_EQ (player->getParentComponent(), nullptr);

    editor.reset (dynamic_cast<PluginProjectAudioProcessorEditor*> (processor->createEditor()));
    ASSERT_NE (editor, nullptr);
    page ("panel_video")->addAndMakeVisible (player);
    editor.reset();
    EXPECT_EQ (player->getParentComponent(), nullptr);
}

// A user whose files could not be read is told, one notice after the other,
// where each went; the program runs on with the defaults.
TEST_F (EditorTest, FilesSetAsideAtStartUpAreReportedOneAfterTheOther)
{
    ASSERT_TRUE (dataFolder().createDirectory());
    dataFolder().getChildFile ("Tovrana2SetLists.xml").replaceWithText ("<TV2SetLists><SetList");
    dataFolder().getChildFile ("Tovrana2.globals").replaceWithText ("not a settings file");
    dataFolder().getChildFile ("Tovrana2.midimap").replaceWithText ("<MIDIMAP><PARAM");

    open();
    auto& dialog = editor->getDialog();
    juce::StringArray titles;

    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE (testkit::pumpUntil ([&] { return dialog.getKind() == VrnDialogWindow::warning
                                                      && ! titles.contains (dialog.getTitle()); }))
            << "notice " << i;
        titles.add (dialog.getTitle());
        EXPECT_TRUE (dialog.getText().contains (".unreadable")) << dialog.getText();
        editortest::click (dialog.getOkButton());
    }

    EXPECT_EQ (titles, juce::StringArray ({ "LIBRARY ERROR", "SETTINGS ERROR", "MIDI MAP ERROR" }));
    testkit::pumpFor (200);
    EXPECT_NE (dialog.getKind(), VrnDialogWindow::warning) << "each notice shows once";

    // A second editor of the same processor has nothing more to tell.
    editor.reset (dynamic_cast<PluginProjectAudioProcessorEditor*> (processor->createEditor()));
    testkit::pumpFor (200);
    EXPECT_EQ (editor->getDialog().getKind(), VrnDialogWindow::closed);
}

// One tooltip window serves the whole window: the UIs inside the main one
// (its includes, the subgroup strips, the song cards) show their tips
// through it. Each tooltip window asks where the mouse is several times a
// second, all the time.
TEST_F (EditorTest, OneTooltipWindowServesTheWholeWindow)
{
    open();
    ASSERT_GE (pages().mixer->subGroupStrips.size(), 8);

    std::function<int (juce::Component&)> countIn = [&countIn] (juce::Component& c)
    {
        int n = dynamic_cast<juce::TooltipWindow*> (&c) != nullptr ? 1 : 0;
        for (auto* child : c.getChildren())
            n += countIn (*child);
        return n;
    };
    EXPECT_EQ (countIn (*editor), 1);
}
