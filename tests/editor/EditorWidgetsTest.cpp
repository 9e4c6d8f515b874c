// The main UI document against the code: every widget the editor's pages
// look up exists with the type they expect, every component ID the
// dispatcher routes by exact name is a widget of the documents, and the
// parts the editor needs are there.
#include "EditorTestSupport.h"

using editortest::EditorTest;

namespace
{
/** The widget with that component ID in the main UI or a document it
    includes, or null. */
juce::Component* findAnywhere (PluginUI& ui, const juce::String& id)
{
    if (auto* found = ui.getChildComponentByID (id))
        return found;

    for (int i = 0; i < ui.getNumIncludes(); ++i)
        if (auto* found = findAnywhere (*ui.getIncludeAt (i), id))
            return found;

    return nullptr;
}
} // namespace

TEST_F (EditorTest, EveryWidgetThePagesLookUpExistsWithTheTypeTheyExpect)
{
    open();
    const auto& lookups = editor->getWidgets().getLookups();
    ASSERT_GT (lookups.size(), 30u);

    for (const auto& lookup : lookups)
    {
        SCOPED_TRACE (lookup.id + " as " + lookup.expectedType);
        if (! lookup.required && ! lookup.found)
            continue;

        EXPECT_TRUE (lookup.found) << "missing from the main UI";
        EXPECT_TRUE (lookup.hasExpectedType) << "another type in the main UI";
    }
}

// IDs that the dispatcher tests by name but that are no widget of the
// documents on purpose: options without a widget, the engine-made close
// button of the settings page, and a widget hidden on this platform.
TEST_F (EditorTest, EveryIdTheDispatcherNamesIsAWidgetOfTheDocuments)
{
    open();
    const juce::StringArray notWidgets { "cmb_MidiChannel", "btn_ReceiveMidiPC", "btn_EnableBackgroundAudio" };

    const auto ids = editor->getUiRoutes().getExactIds();
    ASSERT_FALSE (ids.isEmpty());

    for (const auto& id : ids)
        if (! notWidgets.contains (id))
            EXPECT_NE (findAnywhere (ui(), id), nullptr) << id;
}

// What construction relies on, and the pages in their fixed order with the
// names the code compares.
TEST_F (EditorTest, TheDocumentHoldsThePartsTheEditorRequires)
{
    open();
    const juce::StringArray order { "panel_main",        "panel_setlist",     "panel_mixer",
                                    "panel_track",       "panel_effects",     "panel_big_tempo",
                                    "panel_edit_marker", "panel_video",       "panel_midifile",
                                    "panel_edit_marker_text", "panel_marker_text", "panel_karaoke",
                                    "panel_midimap",     "panel_settings",    "panel_help",
                                    "panel_device_settings", "panel_quick_guide" };
    const juce::StringArray names { "MAIN",       "SETLIST",    "MIXER",      "TRACK EDIT",  "EFFECT EDIT",
                                    "BIG TEMPO DISPLAY", "EDIT MARKER EVENT", "VIDEO", "MIDIFILE",
                                    "EDIT MARKER TEXT EVENT", "MARKER TEXT EVENT", "KARAOKE", "MIDI MAP",
                                    "SETTINGS",   "HELP",       "DEVICE SETTINGS", "QUICK GUIDE" };

    auto& tabs = ui().getTabs();
    ASSERT_EQ (tabs.getNumTabs(), order.size());
    for (int i = 0; i < order.size(); ++i)
    {
        EXPECT_EQ (tabs.getTabContentComponent (i)->getName(), order[i]);
        EXPECT_EQ (tabs.getTabNames()[i], names[i]);
    }

    EXPECT_NE (ui().getSettingsComponent(), nullptr) << "the device page holds the settings panel";
    for (auto* include : { "BottomMenu", "FileButtons", "TimeLineControls" })
        EXPECT_NE (ui().getInclude (include), nullptr) << include;

    // The file buttons are found inside their own document, never on a page.
    for (auto* id : { "btn_Mixer_Undo", "btn_Mixer_Save", "btn_Mixer_SaveAs" })
    {
        EXPECT_EQ (ui().getChildComponentByID (id), nullptr) << id;
        EXPECT_NE (editor->fileButtons->getChildComponentByID (id), nullptr) << id;
    }
}
