// The editor's action messages and what each visibly does: the transport
// driven as by the play button, songs started from the set list, the wait
// dialog, a marker's text page, imports that end.
#include "editor/EditorTestSupport.h"

#include "widgets/MobileStyleTextEditor.h"
#include "widgets/NativeMessageBoxes.h"
#include "widgets/VrnDialogWindow.h"
#include "widgets/VrnHtmlTextEdit.h"

using namespace editortest;
using namespace TV2DataSets;

namespace
{
struct AnsweringBoxes : NativeMessageBoxes
{
    void showMessage (Icon, const juce::String& title, const juce::String&, juce::Component*) override
    {
        messages.add (title);
    }

    void askOkCancel (const juce::String& title, const juce::String& text, juce::Component*,
                      std::function<void (bool)> onResult) override
    {
        questions.add (title + " | " + text);
        answer = std::move (onResult);
    }

    juce::StringArray messages, questions;
    std::function<void (bool)> answer;
};

class ActionMessagesTest : public EditorTest
{
protected:
    /** A set list of three songs (IDs 1, 2, 3 at positions 1, 2, 10), each
        10 s long, the first selected. */
    void openWithSongs()
    {
        open();
        processor->prepareToPlay (48000.0, 256);
        processor->addNewSetList ("Gig");
        for (const auto& [id, position] : { std::pair { 1, 1 }, { 2, 2 }, { 3, 10 } })
        {
            SongStructure song;
            song.ID = id;
            song.Position = position;
            song.UUID = juce::Uuid().toString();
            song.maxLength = 10.0;
            TV2DataSets::TrackStructure track; // a 10-second track (its file missing)
            track.ID = 1;
            track.lengthSeconds = 10.0;
            track.lengthSamples = 480000;
            song.tracks.add (std::move (track));
            processor->setLists.getLast().songs.add (std::move (song));
        }
        processor->selectSongByID (1);
        editor->getDialog().setNativeMessageBoxes (&boxes);
    }

    SongStructure& song (int index) { return processor->setLists.getLast().songs[index]; }

    void send (const juce::String& message) { editor->actionListenerCallback (message); }

    int currentSong() const { return processor->getCurrentSongID(); }

    AnsweringBoxes boxes;
};
} // namespace

// The transport messages press the play button for the engine and for the
// machine control; the song steps follow the set list's positions and
// start the song they reach, or stop after the last.
TEST_F (ActionMessagesTest, TransportMessagesActAsThePlayButton)
{
    openWithSongs();

    send ("StartTransport");
    EXPECT_TRUE (processor->isPlaying());
    EXPECT_EQ (ui().GetValue ("btn_MMC_Play"), 1.0);

    send ("StopTransport");
    EXPECT_FALSE (processor->isPlaying());
    EXPECT_EQ (ui().GetValue ("btn_MMC_Play"), 0.0);

    send ("StartNextSong");
    EXPECT_EQ (currentSong(), 2);
    EXPECT_TRUE (processor->isPlaying());

    send ("StartNextSong"); // positions 2 -> 10: the gap is skipped
    EXPECT_EQ (currentSong(), 3);
    EXPECT_TRUE (processor->isPlaying());

    send ("StartNextSong"); // the last song: the transport stops
    EXPECT_EQ (currentSong(), 3);
    EXPECT_FALSE (processor->isPlaying());
    EXPECT_EQ (ui().GetValue ("btn_MMC_Play"), 0.0);

    send ("StartPrevSong");
    EXPECT_EQ (currentSong(), 2);
    EXPECT_TRUE (processor->isPlaying());

    // A marker's jump to another song: that song plays; an unknown song, or
    // none named, changes nothing.
    send ("markerJumpToSongUUID=" + song (0).UUID);
    EXPECT_EQ (currentSong(), 1);
    EXPECT_TRUE (processor->isPlaying());
    EXPECT_EQ (ui().GetValue ("btn_MMC_Play"), 1.0);

    for (const auto* message : { "markerJumpToSongUUID=not-a-song", "markerJumpToSongUUID=" })
    {
        send (message);
        EXPECT_EQ (currentSong(), 1) << message;
        EXPECT_TRUE (processor->isPlaying()) << message;
    }
}

// "OpenWaitDialog=" splits title and text at ";" (missing parts empty, a
// third part ignored); "CloseDialog" closes a wait box but never a
// question the user is answering.
TEST_F (ActionMessagesTest, WaitDialogsOpenAndOnlyWaitDialogsClose)
{
    openWithSongs();
    auto& dialog = editor->getDialog();

    const struct
    {
        const char* message;
        const char* title;
        const char* text;
    } cases[] = {
        { "OpenWaitDialog=Please wait...;Indexing;ignored", "Please wait...", "Indexing" },
        { "OpenWaitDialog=Only a title", "Only a title", "" },
        { "OpenWaitDialog=", "", "" },
        { "OpenWaitDialog=;Only a text", "", "Only a text" },
    };

    for (const auto& c : cases)
    {
        send (c.message);
        EXPECT_EQ (dialog.getKind(), (int) VrnDialogWindow::wait) << c.message;
        EXPECT_EQ (dialog.getTitle(), juce::String (c.title)) << c.message;
        EXPECT_EQ (dialog.getText(), juce::String (c.text)) << c.message;
    }

    send ("CloseDialog");
    EXPECT_TRUE (testkit::pumpUntil ([&] { return dialog.getKind() == VrnDialogWindow::closed; }));

    bool answered = false;
    dialog.Open (VrnDialogWindow::question, "DELETE MARKER?", "Sure?", [&] (bool) { answered = true; }, false);
    send ("CloseDialog");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (dialog.getKind(), (int) VrnDialogWindow::question);
    EXPECT_FALSE (answered);
}

// A marker's text page shows the text in the marker's size and colour, as
// text: markup in it is escaped, never followed. The page shown before is
// remembered once, and "markerHideText" returns to it (only from the text
// page). Markers without text, or out of range, change nothing.
TEST_F (ActionMessagesTest, MarkerTextsShowEscapedOnTheirPage)
{
    MarkerEventStruct marker;
    marker.text = "  <a href=\"https://evil.example\">Tom & Jerry</a>\nsecond line ";
    marker.textFontHeight = 40.7f;
    marker.textColor = juce::Colour (0xff00a0ff);
    EXPECT_EQ (MarkerEditorPage::markerTextHtml (marker),
               "<br><span style=\"font-family: NotoSansMonoRegular.ttf; font-size: 40px; color: #00A0FF\">"
               "&nbsp;&nbsp;&lt;a&nbsp;href=&quot;https://evil.example&quot;&gt;Tom&nbsp;&amp;&nbsp;Jerry&lt;/a&gt;"
               "<br />second&nbsp;line&nbsp;</span>");

    marker.textColor = juce::Colour (0x80000102); // small channels keep their zeros; alpha is dropped
    EXPECT_TRUE (MarkerEditorPage::markerTextHtml (marker).contains ("color: #000102\""));

    openWithSongs();
    MarkerEventStruct empty;
    song (0).markers.add (std::move (marker));
    song (0).markers.add (std::move (empty));
    editor->getNavigation().showPage ("panel_mixer");

    send ("markerShowTextForIndex=1"); // no text
    send ("markerShowTextForIndex=7"); // no such marker
    EXPECT_EQ (shownPage(), "panel_mixer");

    send ("markerShowTextForIndex=0");
    EXPECT_EQ (shownPage(), "panel_marker_text");
    auto* viewer = pages().markers->textViewer;
    ASSERT_NE (viewer, nullptr);
    juce::String shown;
    for (const auto& run : viewer->getStyledRuns())
        shown << run.text;
    EXPECT_TRUE (shown.contains ("<a href=\"https://evil.example\">Tom & Jerry</a>")) << shown;
    EXPECT_TRUE (viewer->getHyperLinks().isEmpty());

    send ("markerShowTextForIndex=0"); // shown again: the page before stays the mixer
    EXPECT_EQ (pages().markers->panelBeforeMarkerText, "panel_mixer");

    send ("markerHideText");
    EXPECT_EQ (shownPage(), "panel_mixer");

    // The engine also hides a text that is not shown (a hide-text marker, the
    // end of an empty text's time): the page shown stays, never a step back.
    editor->getNavigation().showPage ("panel_setlist");
    send ("markerHideText");
    EXPECT_EQ (shownPage(), "panel_setlist");
}

// An import that ends: with no file the warning shows; either way the
// loading flag is cleared. The songs made from MIDI files: the wait box
// closes and the set list's first song is selected.
TEST_F (ActionMessagesTest, ImportsThatEndClearLoadingAndSelectTheFirstSong)
{
    openWithSongs();
    processor->isLoading = true;
    send ("ConversionDone=0");
    EXPECT_FALSE (processor->isLoading.load());
    EXPECT_EQ (boxes.messages, juce::StringArray ("INVALID FILES!"));
    EXPECT_FALSE (song (0).modified);

    processor->isLoading = true;
    send ("ConversionDone=2");
    EXPECT_FALSE (processor->isLoading.load());
    EXPECT_TRUE (song (0).modified);

    processor->selectSongByID (3);
    send ("OpenWaitDialog=Creating songs;");
    send ("FinishedCreatingSongsFromFiles");
    EXPECT_EQ (currentSong(), 1);
    EXPECT_TRUE (testkit::pumpUntil ([this] { return editor->getDialog().getKind() == VrnDialogWindow::closed; }));
}

// Messages that need a song do nothing without one; "MarkSongAsModified"
// marks the current song; the group messages take the index's number.
TEST_F (ActionMessagesTest, SongAndGroupMessagesNeedTheirSongAndGroup)
{
    open();
    for (const auto* message : { "MarkSongAsModified", "SaveMixer", "OpenRenameGroup=1", "UpdateTrackEditPanel",
                                 "RestoreAllDelayParameters", "UpdateGroup=abc", "UpdateGroup=9", "UpdateGroups",
                                 "ShowNotifications", "CloseDownloader", "ResumeVideo", "NoSuchMessage" })
        send (message);

    for (auto* child : ui().getChildren())
        if (auto* form = dynamic_cast<MobileStyleTextEditor*> (child))
            EXPECT_FALSE (form->isVisible()) << "a text form opened";

    editor.reset();
    processor.reset();
    openWithSongs();
    send ("MarkSongAsModified");
    EXPECT_TRUE (song (0).modified);
    EXPECT_FALSE (song (1).modified);
}
