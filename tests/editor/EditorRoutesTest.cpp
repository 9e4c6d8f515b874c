// The routing tables of the editor: the widget-event chain (row order,
// exact and prefix tests, suffix branches that stop or go on) and the one
// decoder of action messages.
#include "editor/EditorRoutes.h"

#include <gtest/gtest.h>

namespace
{
/** Routes whose branches write what ran into a log. */
struct Recorder
{
    juce::StringArray log;

    UiBranch branch (const juce::String& name, Chain answer)
    {
        return [this, name, answer] (const UiEvent&)
        {
            log.add (name);
            return answer;
        };
    }

    std::function<void (const UiEvent&)> action (const juce::String& name)
    {
        return [this, name] (const UiEvent& e) { log.add (name + ":" + e.componentID); };
    }
};
} // namespace

// A chain shaped like the program's: rows registered out of order run in row
// order, the first matching row wins unless its branch goes on, prefixes are
// case-sensitive unless asked otherwise, and suffix rows stop or go on when
// no suffix matches.
TEST (EditorRoutes, TheChainRunsRowsInOrderWithTheirStopAndContinueRules)
{
    Recorder r;
    UiEventRoutes routes;

    // Registered in a shuffled order on purpose.
    routes.addIds (UiRow::settings, { "btn_Mixer_SoloMode", "btn_AutoSaveOnExit" }, r.branch ("settings", Chain::stop));
    routes.addPrefix (UiRow::mixerButtons, "btn_Mixer",
                      SuffixBranch (Chain::next).on ("Save", r.action ("save")).on ("SaveAs", r.action ("saveAs")),
                      true);
    routes.addIds (UiRow::pageButtons, { "btn_Tab_Home" }, r.branch ("home", Chain::stop));
    routes.addPrefix (UiRow::mainPageButtons, "btn_Main",
                      SuffixBranch (Chain::next).on ("Lock", r.action ("lock")).on ("EditVideo", r.action ("video")));
    routes.addPrefix (UiRow::channelButtons, "btn_Channel", SuffixBranch (Chain::stop).on ("Mute", r.action ("mute")));
    routes.addIds (UiRow::markerLabels, { "lbl_EditMarker_Name" }, r.branch ("markerName", Chain::next));
    routes.addIds (UiRow::settings, { "lbl_EditMarker_Name" }, r.branch ("afterMarkerName", Chain::stop));
    routes.addIds (UiRow::settings, { "btn_Channel_Later" }, r.branch ("neverReached", Chain::stop));

    const struct
    {
        const char* id;
        const char* expected; // the log, joined by spaces
        bool matched;
    } cases[] = {
        { "btn_Tab_Home", "home", true },
        { "btn_Mixer_Save", "save:btn_Mixer_Save", true },
        { "BTN_MIXER_Save", "save:BTN_MIXER_Save", true },          // the btn_Mixer prefix ignores case
        { "btn_Mixer_SaveAs", "saveAs:btn_Mixer_SaveAs", true },    // "Save" does not end "SaveAs"
        { "btn_Mixer_SoloMode", "settings", true },                 // no suffix: on to the settings row
        { "btn_Main_StageLock", "lock:btn_Main_StageLock", true },  // any btn_Main...Lock
        { "btn_main_Lock", "", false },                             // other prefixes respect case
        { "btn_Channel_Later", "", true },                          // the stopping row swallows it
        { "btn_Channel_Mute", "mute:btn_Channel_Mute", true },
        { "lbl_EditMarker_Name", "markerName afterMarkerName", true },
        { "nothing_matches", "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        r.log.clear();
        EXPECT_EQ (routes.dispatch ({ "Main", c.id, 1.0 }), c.matched);
        EXPECT_EQ (r.log.joinIntoString (" "), juce::String (c.expected));
    }

    EXPECT_EQ (routes.getExactIds(),
               juce::StringArray ({ "btn_Tab_Home", "lbl_EditMarker_Name", "btn_Mixer_SoloMode", "btn_AutoSaveOnExit",
                                    "lbl_EditMarker_Name", "btn_Channel_Later" }));
}

TEST (EditorRoutes, MessagesDecodeToOneCommandAndTheirArgument)
{
    const struct
    {
        const char* text;
        EditorMessage command;
        const char* argument;
    } cases[] = {
        { "UpdateUI", EditorMessage::UpdateUI, "" },
        { "UpdateUI=3", EditorMessage::unknown, "" },             // bare names match whole
        { "updateui", EditorMessage::unknown, "" },               // and in their case
        { "SwitchPanel=panel_main", EditorMessage::SwitchPanel, "panel_main" },
        { "SwitchPanel=", EditorMessage::SwitchPanel, "" },
        { "OpenWaitDialog=TITLE;text=with;parts", EditorMessage::OpenWaitDialog, "TITLE;text=with;parts" },
        { "UpdateGroups", EditorMessage::UpdateGroups, "" },
        { "UpdateGroup=7", EditorMessage::UpdateGroup, "7" },
        { "UpdateGroup", EditorMessage::unknown, "" },
        { "markerShowTextForIndex=12", EditorMessage::markerShowTextForIndex, "12" },
        { "markerHideText", EditorMessage::markerHideText, "" },
        { "NewUpdateAvailable=2.6\nhttps://example.org/x", EditorMessage::NewUpdateAvailable,
          "2.6\nhttps://example.org/x" },
        { "SaveAll", EditorMessage::unknown, "" },                // the file manager's, not the editor's
        { "", EditorMessage::unknown, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto decoded = decodeEditorMessage (c.text);
        EXPECT_EQ (decoded.command, c.command);
        EXPECT_EQ (decoded.argument, juce::String (c.argument));
    }

    // Every command's own text decodes back to it.
    for (int i = (int) EditorMessage::UpdateUI; i <= (int) EditorMessage::FinishedCreatingSongsFromFiles; ++i)
    {
        const auto command = (EditorMessage) i;
        const auto decoded = decodeEditorMessage (editorMessageText (command, "5"));
        EXPECT_EQ (decoded.command, command) << editorMessageText (command, "5");
    }
}

TEST (EditorRoutes, AMessageRunsTheHandlerRegisteredForItsCommand)
{
    EditorMessageRoutes routes;
    juce::StringArray log;
    routes.add (EditorMessage::SwitchPanel, [&log] (const juce::String& a) { log.add ("switch " + a); });
    routes.add (EditorMessage::UpdateUI, [&log] (const juce::String& a) { log.add ("update" + a); });

    EXPECT_TRUE (routes.dispatch ("SwitchPanel=panel_help"));
    EXPECT_TRUE (routes.dispatch ("UpdateUI"));
    EXPECT_FALSE (routes.dispatch ("CloseDialog")) << "a known message without a handler";
    EXPECT_FALSE (routes.dispatch ("Nonsense"));
    EXPECT_EQ (log, juce::StringArray ({ "switch panel_help", "update" }));
}
