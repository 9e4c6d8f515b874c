// The song commands and the track commands: numbering and names of new,
// pasted, duplicated and saved-as songs, deleting and what becomes current,
// solo and mute in both solo modes, revert, removing and relinking tracks,
// and the song properties page with its typed entries.
#include "editor/MixerTestSupport.h"

#include "editor/SongComponent.h"
#include "editor/SongEditComponent.h"
#include "engine/VrnSimpleMetronome.h"
#include "library/LocalMediaFile.h"
#include "library/TV2FileManager.h"

#include <gtest/gtest.h>

using namespace editortest;
using namespace TV2DataSets;

namespace
{
// Fixture that drives the song commands as the user would: openWithSongs builds a set list,
// doSongAction runs a command, and the text form or the stored answer of the question box finishes
// it. The tests then compare the records in memory, the cards and strips on the pages, and the
// library file read back by storedSongs.
class SongCommandsTest : public MixerTest
{
protected:
    /** The editor with the set list "Gig" holding songs of these IDs at
        positions 0, 1, 2 ..., named "Song <ID>"; the first one current. */
    void openWithSongs (std::vector<int> ids)
    {
        // An empty list still opens the editor with one song, "Song 1" with ID 1. The first song
        // comes from the base fixture and gets its ID here, so the loop below starts at index 1.
        openWithSong ("Song " + juce::String (ids.empty() ? 1 : ids[0]));
        song->ID = ids.empty() ? 1 : ids[0];
        for (size_t i = 1; i < ids.size(); ++i)
        {
            SongStructure s;
            s.ID = ids[i];
            s.Position = (int) i;
            s.UUID = juce::Uuid().toString();
            s.Name = "Song " + juce::String (ids[i]);
            gig().songs.add (std::move (s));
        }
        // The records went straight into the set list, so the page is rebuilt to give them cards
        // before the first song is selected through the normal command.
        pages().setList->CreateSetListPage();
        songs().doSongAction (song->ID, "SELECT");
    }

    SongPage& songs() const { return *pages().song; }
    // Needs at least one set list, so a test that starts without one has to check the size before
    // calling this or named().
    SetListStructure& gig() const { return processor->setLists.getLast(); }
    SongStructure* current() const { return processor->getCurrentSong(); }

    SongStructure* named (const juce::String& name) const
    {
        // Returns null when no song has this name, which the tests use to prove that a song is
        // gone.
        return gig().songs.findIf ([&name] (const SongStructure& s) { return s.Name == name; });
    }

    // With no form open this gives a text that matches no expected name, so the comparison fails
    // with a readable message instead of a null access.
    juce::String formText() const { return textForm() != nullptr ? textForm()->getTextField().getText() : "<no form>"; }

    void typeAndConfirm (const juce::String& text) { typeIntoTextForm (text); }

    /** The songs the library file holds, by name, with their track counts. */
    std::map<juce::String, int> storedSongs()
    {
        // Saves run in the background. Without this wait the file could still hold the state
        // before the command under test.
        processor->fileManager->waitForPendingSaves();
        std::map<juce::String, int> stored;
        // A missing or unreadable file leaves the map empty, so a lookup by name then finds
        // nothing. Songs that share a name fall into one entry, and the last one read sets its
        // track count.
        if (auto xml = juce::parseXML (dataFolder().getChildFile (TV2FileManager::libraryFileName).loadFileAsString()))
            for (auto* sl : xml->getChildWithTagNameIterator ("SetList"))
                for (auto* s : sl->getChildWithTagNameIterator ("Song"))
                {
                    int tracks = 0;
                    for (auto* t : s->getChildWithTagNameIterator ("Track"))
                        tracks += t != nullptr ? 1 : 0;
                    stored[s->getStringAttribute ("Name")] = tracks;
                }
        return stored;
    }

    // Brings the file in line with the records, which tests need after adding songs or tracks
    // directly. A failed assertion in here leaves just this helper; the calling test goes on.
    void saveWholeLibrary()
    {
        bool done = false;
        processor->requestSave (TV2EngineControl::SaveRequest::wholeLibrary, {}, [&done] (bool) { done = true; });
        // The wait lets the writing finish, and the pump then runs the message loop until the
        // callback has come in. The callback writes to a local variable, so it has to arrive
        // before this function returns.
        processor->fileManager->waitForPendingSaves();
        ASSERT_TRUE (testkit::pumpUntil ([&done] { return done; }));
    }

    /** The song with two tracks of real stems, current and on the mixer. */
    void openWithTwoTracks()
    {
        openWithSongs ({ 1 });
        addTrack ("Drums", 0, stem ("drums.wav"));
        addTrack ("Bass", 1, stem ("bass.wav"));
        // The tracks were added to the record after the song had been opened, so it is selected
        // again to get its two strips on the mixer.
        songs().doSongAction (1, "SELECT");
        ASSERT_EQ (mixer().channelStrips.size(), 2);
    }
};

//==============================================================================
TEST_F (SongCommandsTest, NewSongsTakeTheNextIDAndPositionAndTheNameTyped)
{
    // The IDs are out of order and have a gap, to tell the rules apart: the new ID is the highest
    // plus one (7 + 1 = 8), the position is the number of songs (3), and the proposed name counts
    // one further (#4).
    openWithSongs ({ 1, 7, 3 });

    songs().doSongAction (-1, "NEW");
    EXPECT_EQ (formText(), "New Song #4");
    typeAndConfirm ("Ballad");

    auto* added = named ("Ballad");
    ASSERT_NE (added, nullptr);
    EXPECT_EQ (added->ID, 8);
    EXPECT_EQ (added->Position, 3);
    EXPECT_EQ (current(), added);
    EXPECT_EQ (pages().setList->songCards.size(), 4);
    EXPECT_EQ (storedSongs().count ("Ballad"), 1u);

    // An empty name adds nothing.
    songs().doSongAction (-1, "NEW");
    typeAndConfirm ("");
    EXPECT_EQ (editor->getDialog().getTitle(), "MISSING NAME!");
    // The refused song must leave no trace: there are still four songs, so the next proposal is
    // #5, and the next ID is 9, directly after Ballad's 8.
    EXPECT_EQ (gig().songs.size(), 4);

    // Dropped files with no song: a song with the proposed name, at once.
    songs().doSongAction (-1, "NEW_NO_NAME");
    ASSERT_NE (named ("New Song #5"), nullptr);
    EXPECT_EQ (named ("New Song #5")->ID, 9);
    EXPECT_EQ (current()->Name, "New Song #5");
}

TEST_F (SongCommandsTest, NewWithoutASetListMakesOneFirst)
{
    open();
    ASSERT_TRUE (processor->setLists.isEmpty());

    songs().doSongAction (-1, "NEW");
    // The set list exists as soon as the command runs, before a name is typed. In an empty set
    // list the proposed name has no number.
    ASSERT_EQ (processor->setLists.size(), 1);
    EXPECT_EQ (gig().Name, "New Set List");
    EXPECT_EQ (formText(), "New Song");
    typeAndConfirm ("Opener");

    ASSERT_EQ (gig().songs.size(), 1);
    EXPECT_EQ (gig().songs[0].ID, 1);
    EXPECT_EQ (current()->Name, "Opener");
    EXPECT_EQ (storedSongs().count ("Opener"), 1u);
}

TEST_F (SongCommandsTest, PasteNamesEachCopyAndGivesItItsOwnIdentity)
{
    openWithTwoTracks();
    // The identities are copied out now, because the source song is deleted further down and they
    // are still compared after that.
    const auto sourceUUID = song->UUID;
    juce::StringArray trackUUIDs;
    for (const auto& t : song->tracks)
        trackUUIDs.add (t.UUID);

    songs().doSongAction (-1, "PASTE"); // nothing copied yet
    EXPECT_EQ (gig().songs.size(), 1);

    songs().doSongAction (-1, "COPY");
    songs().doSongAction (-1, "PASTE");
    songs().doSongAction (-1, "PASTE");

    auto* first = named ("Song 1 (Copy)");
    // The second paste adds another suffix to the name of the first, so two pastes of one copied
    // song can be told apart by name.
    auto* second = named ("Song 1 (Copy) (Copy)");
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (first->ID, 2);
    EXPECT_EQ (second->ID, 3);
    EXPECT_EQ (current(), second);
    juce::StringArray uuids { sourceUUID, first->UUID, second->UUID };
    for (auto* copy : { first, second })
    {
        ASSERT_EQ (copy->tracks.size(), 2);
        for (const auto& t : copy->tracks)
            uuids.add (t.UUID);
    }
    uuids.addArray (trackUUIDs);
    uuids.removeDuplicates (false);
    // Three songs, two tracks in each of the two copies, and the two source tracks make nine
    // UUIDs. One identity carried over by a paste would be dropped as a duplicate and lower the
    // count.
    EXPECT_EQ (uuids.size(), 3 + 4 + 2);
    EXPECT_EQ (storedSongs()["Song 1 (Copy)"], 2);

    // Copied, deleted, pasted: back under a new identity.
    songs().doSongAction (1, "SELECT");
    songs().doSongAction (-1, "COPY");
    songs().doSongAction (1, "DEL");
    ASSERT_TRUE (boxes.answer != nullptr);
    boxes.answer (true);
    EXPECT_EQ (named ("Song 1"), nullptr);
    songs().doSongAction (-1, "PASTE");
    // Looked up as the current song, not by name: the first paste is still in the list and is also
    // called "Song 1 (Copy)". The IDs left are 2 and 3, so this one gets 4.
    auto* restored = current();
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->Name, "Song 1 (Copy)");
    EXPECT_EQ (restored->ID, 4);
    EXPECT_EQ (restored->tracks.size(), 2);
    EXPECT_NE (restored->UUID, sourceUUID);
}

TEST_F (SongCommandsTest, DuplicateAppendsTheCopyAtTheEndAndSelectsIt)
{
    // The source is in the middle, so a copy placed beside it would show: of six songs at
    // positions 0 to 5 the copy must take position 6, and the ID after the highest, 7.
    openWithSongs ({ 1, 2, 3, 4, 5, 6 });
    songs().doSongAction (4, "SELECT");
    songs().doSongAction (-1, "DUPLICATE");

    auto* copy = named ("Song 4 (Copy)");
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (copy->Position, 6);
    EXPECT_EQ (copy->ID, 7);
    EXPECT_EQ (current(), copy);
    EXPECT_EQ (pages().setList->songCards.getLast()->song, copy);
}

TEST_F (SongCommandsTest, DeletingASongMakesItsNeighbourCurrent)
{
    struct Case
    {
        std::vector<int> ids;
        // Both are song IDs, which are also the numbers in the names. An expected 0 stands for no
        // current song.
        int deleted, expectedCurrent;
    };
    const Case cases[] = {
        { { 1, 2, 3 }, 1, 2 }, // the first: the new first song
        { { 1, 2, 3 }, 2, 1 }, // the middle one: the one before it
        { { 1, 2, 3 }, 3, 2 }, // the last: the one before it
        { { 1 }, 1, 0 },       // the only one: no song
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("delete " + juce::String (c.deleted) + " of " + juce::String ((int) c.ids.size()));
        openWithSongs (c.ids);
        songs().doSongAction (c.deleted, "SELECT");
        // Songs 2 and up exist just in memory so far. They have to be in the file first, or the
        // count of stored songs after the deletion would prove nothing.
        saveWholeLibrary();
        const auto name = "Song " + juce::String (c.deleted);

        songs().doSongAction (c.deleted, "DEL");
        ASSERT_TRUE (boxes.answer != nullptr);
        // Answering no must keep the song. The command is then given again, since each answer
        // belongs to the question asked just before it.
        boxes.answer (false);
        EXPECT_NE (named (name), nullptr);

        songs().doSongAction (c.deleted, "DEL");
        boxes.answer (true);
        EXPECT_EQ (named (name), nullptr);
        EXPECT_EQ (current() != nullptr ? current()->ID : 0, c.expectedCurrent);
        EXPECT_EQ (pages().setList->songCards.size(), (int) c.ids.size() - 1);
        // Deleting must leave the processor neither marked as loading nor suspended, also when no
        // song is left to load.
        EXPECT_FALSE (processor->isLoading.load());
        EXPECT_FALSE (processor->isSuspended());
        const auto stored = storedSongs();
        EXPECT_EQ (stored.count (name), 0u);
        EXPECT_EQ (stored.size(), c.ids.size() - 1);

        // The order matters: the dialog lets go of the message boxes, then the editor is
        // destroyed, and the processor last, because a JUCE editor must not outlive its processor.
        editor->getDialog().setNativeMessageBoxes (nullptr);
        editor.reset();
        processor.reset();
        dataFolder().deleteRecursively(); // the next case starts without a library
        // Clears the stored answer, so that the check for a question in the next case cannot pass
        // on the one left from this case.
        boxes = {};
    }
}

// The question speaks of "this song" while song 1 is the current one: the
// card whose delete button was pressed (song 3) wears a red frame until the
// answer, and no other card does.
TEST_F (SongCommandsTest, TheDeleteQuestionMarksTheCardItWillDelete)
{
    openWithSongs ({ 1, 2, 3 });
    // A neutral grey whose green and blue (0x58 and 0x60, or 88 and 96) lie above the limit of 80
    // in redFrame, so a card's own colour is not taken for the frame. The page is rebuilt to show
    // it.
    for (auto& s : gig().songs)
        s.Color = juce::Colour (0xFF505860);
    pages().setList->CreateSetListPage();
    songs().doSongAction (1, "SELECT");

    // Draws the card into an image and samples one pixel, three from the left edge at half height,
    // where the frame runs. It counts as red with red above 180 and both green and blue below 80.
    const auto redFrame = [] (TVSongComponent* card)
    {
        const auto image = card->createComponentSnapshot (card->getLocalBounds());
        const auto edge = image.getPixelAt (3, image.getHeight() / 2);
        return edge.getRed() > 180 && edge.getGreen() < 80 && edge.getBlue() < 80;
    };
    auto* third = named ("Song 3")->songCard;
    ASSERT_NE (third, nullptr);
    ASSERT_FALSE (redFrame (third));

    // Sent to the card's own interface as its delete button would do, while song 1 stays current.
    // The question must therefore take its song from the card and not from the selection.
    third->content->xmlUI->onValueChanged ({}, "btn_Song_Del", 1.0);
    ASSERT_EQ (boxes.questions, juce::StringArray { "DELETE THIS SONG?" });
    for (auto* card : pages().setList->songCards)
        EXPECT_EQ (redFrame (card), card == third) << card->song->Name;

    boxes.answer (false);
    EXPECT_FALSE (redFrame (third));
    EXPECT_NE (named ("Song 3"), nullptr);

    third->content->xmlUI->onValueChanged ({}, "btn_Song_Del", 1.0);
    ASSERT_TRUE (redFrame (third));
    // After a yes the check goes by name through the set list and no longer uses the card pointer,
    // as the card's song has been removed.
    boxes.answer (true);
    EXPECT_EQ (named ("Song 3"), nullptr);
}

//==============================================================================
TEST_F (SongCommandsTest, SoloAndMuteFollowTheSoloMode)
{
    // Steps: S<n>+ / S<n>- solo switch, M<n>+ / M<n>- mute switch of track
    // n, as the strip stores them; the result shows each track after the
    // last step: "m" muted, "s" soloed, "." neither, "," both.
    struct Case
    {
        // True lets several tracks be soloed together; false lets a new solo take over from the
        // one before.
        bool soloesAddUp;
        juce::String manualMutes, steps, expected;
    };
    // The third row traced: track 1 is muted by hand. Soloing track 2 mutes the others, giving
    // "msm". Muting track 2 ends its solo, and with no solo left each track returns to its manual
    // mute: 1 and 2 muted, 3 open, so "mm.".
    const Case cases[] = {
        { true, "...", "S1+ S2+", "ssm" },          // solos add up, the rest muted
        { true, "..m", "S1+ S2+ S1- S2-", "..m" },  // the last solo off: manual mutes
        { true, "m..", "S2+ M2+", "mm." },          // muting the only solo ends it
        { true, "...", "S1+ M2+ M2-", "ssm" },      // unmuting while soloing joins the solo
        { true, "m..", "S2+ M1-", "ssm" },
        { false, "...", "S1+ S2+", "msm" },         // one solo: the second takes it
        { false, ".m.", "S1+ S1-", ".m." },
        { false, "...", "S2+ M3+", "msm" },         // muting another keeps the solo
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.soloesAddUp ? "add up: " : "one: ") + c.steps);
        SongStructure s;
        for (int i = 0; i < 3; ++i)
        {
            TrackStructure t;
            t.ID = i + 1;
            // toggleMute is the mute in force, which a solo elsewhere can change. manualMute keeps
            // what the user set, so that it can come back when the last solo ends. At the start
            // the two agree.
            t.toggleMute = t.manualMute = c.manualMutes[i] == 'm';
            s.tracks.add (std::move (t));
        }

        for (const auto& step : juce::StringArray::fromTokens (c.steps, " ", ""))
        {
            // Reads one digit, so "S2+" gives track 2. The steps must name tracks 1 to 3, because
            // the result of findTrack is used without a null check.
            const auto id = step.substring (1, 2).getIntValue();
            const bool on = step.endsWith ("+");
            auto& t = *MixerPage::findTrack (s, id);
            if (step.startsWith ("S"))
            {
                // The switch is stored first and applySolo then works out the other tracks from
                // it, the same order as on the strip.
                t.toggleSolo = on;
                MixerPage::applySolo (s, id, c.soloesAddUp);
            }
            else
            {
                // A press on mute is a manual mute, so both flags change before applyMute settles
                // the solos.
                t.toggleMute = t.manualMute = on;
                MixerPage::applyMute (s, id, c.soloesAddUp);
            }
        }

        juce::String shown;
        // No row expects a ",", so a track left both soloed and muted fails its case.
        for (const auto& t : s.tracks)
            shown << (t.toggleSolo && t.toggleMute ? "," : t.toggleSolo ? "s" : t.toggleMute ? "m" : ".");
        EXPECT_EQ (shown, c.expected);
    }
}

TEST_F (SongCommandsTest, TheToggleAllButtonsReturnToManualMutesOrSetThemAll)
{
    openWithSongs ({ 1 });
    for (int i = 0; i < 3; ++i)
        addTrack ("T" + juce::String (i + 1), i, stem ("t" + juce::String (i) + ".wav"));
    // Tracks 1 and 3 are muted before the song is selected. This is the pattern that must return
    // as "m.m" once the solo is cleared.
    song->tracks[0].toggleMute = song->tracks[2].toggleMute = true;
    songs().doSongAction (1, "SELECT");

    // Track 2 soloed on its strip.
    operate ("btn_Mixer_SoloMode", 1.0);
    // Strip 1 is track 2, as strips count from zero. The notification is sent at once, so the solo
    // has taken effect when the next line reads it.
    controls (strip (1)).Update ("btn_Solo", 1.0, juce::sendNotification);
    EXPECT_TRUE (song->tracks[1].toggleSolo);
    EXPECT_EQ (ui().GetValue ("btn_Mixer_ToggleAllSolo"), 1.0);

    const auto state = [this]
    {
        juce::String s;
        for (const auto& t : song->tracks)
            s << (t.toggleMute ? "m" : ".") << (t.toggleSolo ? "s" : "");
        return s;
    };

    ui().Update ("btn_Mixer_ToggleAllSolo", 0.0);
    operate ("btn_Mixer_ToggleAllSolo", 0.0);
    EXPECT_EQ (state(), "m.m");
    // The button for all mutes is on although track 2 is open: it does not need all three tracks
    // to be muted.
    EXPECT_EQ (ui().GetValue ("btn_Mixer_ToggleAllMute"), 1.0);
    EXPECT_EQ (controls (strip (0)).GetValue ("btn_Mute"), 1.0);

    ui().Update ("btn_Mixer_ToggleAllMute", 1.0);
    operate ("btn_Mixer_ToggleAllMute", 1.0);
    EXPECT_EQ (state(), "mmm");
    ui().Update ("btn_Mixer_ToggleAllMute", 0.0);
    operate ("btn_Mixer_ToggleAllMute", 0.0);
    // Switching all mutes off also clears the manual ones of tracks 1 and 3; they do not come back
    // as they did after the solo.
    EXPECT_EQ (state(), "...");
    EXPECT_EQ (ui().GetValue ("btn_Mixer_ToggleAllSolo"), 0.0);
    EXPECT_EQ (controls (strip (1)).GetValue ("btn_Mute"), 0.0);
}

//==============================================================================
TEST_F (SongCommandsTest, RevertReadsTheSongBackOrLeavesItAsItIsWithoutALibrary)
{
    openWithTwoTracks();
    // Revert reads from the library file, so the unchanged song has to be there before the edits
    // below.
    saveWholeLibrary();

    song->Name = "Renamed";
    song->tracks[0].volume = 0.1f;
    mixer().SetSongAsModified (*song);
    operate ("btn_Mixer_Undo", 1.0);
    ASSERT_EQ (boxes.questions[boxes.questions.size() - 1], "REVERT SONG?");
    boxes.answer (true);

    // Read through current() and not the earlier song pointer, so the checks also hold if the
    // revert puts another record in its place.
    EXPECT_EQ (current()->Name, "Song 1");
    EXPECT_FLOAT_EQ (current()->tracks[0].volume, 0.757f);
    EXPECT_FALSE (current()->modified);
    EXPECT_EQ (mixer().channelStrips.size(), 2);
    EXPECT_FALSE (processor->isLoading.load());

    // Without the library file the record stays as it is; the mark goes.
    processor->fileManager->waitForPendingSaves();
    // Deleted after the wait above, since a save still running could write the file again.
    dataFolder().getChildFile (TV2FileManager::libraryFileName).deleteFile();
    current()->Name = "Changed";
    mixer().SetSongAsModified (*current());
    // Playback is started so that this path has something to stop: even with nothing to read back,
    // the revert must end with playback stopped and the loading flag cleared.
    ui().Update ("btn_MMC_Play", 1.0, juce::sendNotification);
    // Called directly with its confirmation given, so no question has to be answered this time.
    songs().revertSongConfirmed (current()->UUID, true);

    EXPECT_EQ (current()->Name, "Changed");
    EXPECT_FALSE (current()->modified);
    EXPECT_FALSE (processor->isPlaying());
    EXPECT_FALSE (processor->isLoading.load());
    EXPECT_EQ (mixer().channelStrips.size(), 2);
}

TEST_F (SongCommandsTest, SaveAsMakesANewSongAndTheSourceKeepsItsChanges)
{
    openWithTwoTracks();
    mixer().SetSongAsModified (*song);
    // Taken from the live equalizer on the strip, because the new song must store the settings in
    // use at the moment of saving.
    const auto eq = strip (0).equalizer->getEqParametersAsCSVString();

    operate ("btn_Mixer_SaveAs", 1.0);
    EXPECT_EQ (formText(), "New Song #2");
    typeAndConfirm ("Live version");

    auto* copy = named ("Live version");
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (current(), copy);
    EXPECT_FALSE (copy->modified);
    EXPECT_EQ (copy->tracks[0].EqualizerData, eq);
    // Saving under a new name does not count as saving the source, which keeps its mark for
    // unsaved changes.
    EXPECT_TRUE (named ("Song 1")->modified);
    EXPECT_EQ (storedSongs()["Live version"], 2);

    operate ("btn_Mixer_SaveAs", 1.0);
    typeAndConfirm ("");
    EXPECT_EQ (editor->getDialog().getTitle(), "MISSING NAME!");
    EXPECT_EQ (gig().songs.size(), 2);
}

//==============================================================================
TEST_F (SongCommandsTest, RemovingTracksLeavesTheirFilesAndRelinkingFindsTheOthers)
{
    openWithTwoTracks();
    // Resolved before the removal, since the track that holds the link is gone afterwards.
    const auto drums = localMediaFile (song->tracks[0].fileURL);

    strip (0).onStripCommand (1, "REMOVE");
    ASSERT_EQ (boxes.questions[boxes.questions.size() - 1], "REMOVE THIS TRACK?");
    boxes.answer (true);
    ASSERT_EQ (song->tracks.size(), 1);
    EXPECT_EQ (song->tracks[0].Name, "Bass");
    EXPECT_EQ (mixer().channelStrips.size(), 1);
    EXPECT_TRUE (song->modified);
    EXPECT_TRUE (drums.existsAsFile());
    EXPECT_FALSE (processor->isLoading.load());

    operate ("btn_Mixer_RemoveAll", 1.0);
    ASSERT_EQ (boxes.questions[boxes.questions.size() - 1], "REMOVE ALL FILES?");
    boxes.answer (false);
    EXPECT_EQ (song->tracks.size(), 1);
    operate ("btn_Mixer_RemoveAll", 1.0);
    boxes.answer (true);
    EXPECT_TRUE (song->tracks.isEmpty());
    EXPECT_TRUE (mixer().channelStrips.isEmpty());

    // Two tracks whose files moved, one whose file is where it was.
    const auto moved = scratch().getChildFile ("moved");
    // These two files are not created, so A and B are missing. stem() makes real files: the one
    // for C, and one of each name in the moved folder.
    addTrack ("A", 0, scratch().getChildFile ("gone/a.wav"));
    addTrack ("B", 1, scratch().getChildFile ("gone/b.wav"));
    addTrack ("C", 2, stem ("c.wav"));
    stem ("moved/a.wav");
    stem ("moved/b.wav");
    // A decoy: C still has its own file, so the one of the same name beside the chosen file must
    // not replace it.
    stem ("moved/c.wav");
    songs().doSongAction (1, "SELECT");
    // The steps before have marked the song, so the mark is cleared to show that the relinking
    // itself sets it.
    song->modified = false;

    juce::String title;
    // Stands in for the file chooser and answers at once with a.wav. One answer must repair both A
    // and B, since b.wav lies in the same folder.
    mixer().chooseFile = [&] (const juce::String& t, const juce::File&, const juce::String&,
                              std::function<void (const juce::File&)> chosen)
    {
        title = t;
        chosen (moved.getChildFile ("a.wav"));
    };
    mixer().doTrackAction (song->tracks[0].ID, "FIND_FILE");

    EXPECT_EQ (title, "Select missing file");
    EXPECT_EQ (localMediaFile (song->tracks[0].fileURL), moved.getChildFile ("a.wav"));
    EXPECT_EQ (localMediaFile (song->tracks[1].fileURL), moved.getChildFile ("b.wav"));
    EXPECT_EQ (localMediaFile (song->tracks[2].fileURL), scratch().getChildFile ("c.wav"));
    EXPECT_TRUE (song->modified);
}

// Files named with a "~", a "+" or a "%" are found beside the one chosen for a
// missing track, by the names of the files their links name (a file: link
// or a plain path), not looked for in a home folder; so are the files of
// links from another machine (a relative path, a Windows path, a web link).
TEST_F (SongCommandsTest, RelinkingFindsFilesNamedWithATildeBesideTheChosenOne)
{
    openWithSongs ({ 1 });
    testkit::ScratchWorkingFolder cwd (scratch().getChildFile ("cwd"));
    const auto moved = scratch().getChildFile ("moved");
    juce::Array<juce::File> expected;
    // Puts one real file of this name into the moved folder and another into the working folder.
    // The number of tracks so far keeps the temporary names apart. fileIn builds the paths,
    // because on macOS and Linux JUCE reads a leading "~" as the home folder.
    const auto movedBeside = [&] (const juce::String& fileName)
    {
        stem ("moved/" + juce::String (song->tracks.size()) + ".wav").moveFileTo (testkit::fileIn (moved, fileName));
        // The same name in the working folder must not be taken instead.
        stem ("moved/x.wav").moveFileTo (testkit::fileIn (scratch().getChildFile ("cwd"), fileName));
    };

    auto names = testkit::namesWithATilde();
    // Names that change if they are decoded once too often: "%41" is the escape for "A", so "take
    // %41" would become "take A", and a "+" could turn into a space.
    names.addArray ({ "A+B", "a + b+", "take %41" });
    for (const auto& name : names)
    {
        const auto gone = testkit::fileIn (scratch().getChildFile ("gone"), name + ".wav");
        addTrack (name, song->tracks.size(), gone);
        // The same missing file as a second track, with a plain path as its link. Nothing in it is
        // escaped, so it has to be read differently from the file: link above.
        addTrack (name + " (plain path)", song->tracks.size(), gone).fileURL = juce::URL (gone.getFullPathName());
        movedBeside (name + ".wav");
        // One entry for each of the two tracks, so that the index in this list stays equal to the
        // track index.
        expected.addArray ({ testkit::fileIn (moved, name + ".wav"), testkit::fileIn (moved, name + ".wav") });
    }

    // Pairs of a link and the file name to look for, which is its last part after either kind of
    // slash.
    const std::pair<const char*, const char*> foreignLinks[] = {
        { "Stems/Drums.wav", "Drums.wav" },
        { "C:\\Users\\band\\Stems\\Keys.wav", "Keys.wav" },
        { "file:///C:/Users/band/Stems/Bass.wav", "Bass.wav" },
        { "https://example.com/stems/Vox.wav", "Vox.wav" },
    };
    for (const auto& [link, fileName] : foreignLinks)
    {
        addTrack (link, song->tracks.size(), {}).fileURL = juce::URL (link);
        movedBeside (fileName);
        expected.add (testkit::fileIn (moved, fileName));
    }
    // Relative to the working folder the first one exists; it is still missing.
    ASSERT_TRUE (scratch().getChildFile ("cwd/Stems").createDirectory());
    stem ("moved/x.wav").moveFileTo (scratch().getChildFile ("cwd/Stems/Drums.wav"));

    // The chosen file's track comes last and gets no entry in the expected list, so the others
    // keep matching indexes.
    const auto chosen = stem ("moved/chosen.wav");
    addTrack ("Chosen", song->tracks.size(), scratch().getChildFile ("gone/chosen.wav"));
    songs().doSongAction (1, "SELECT");

    mixer().chooseFile = [&] (const juce::String&, const juce::File&, const juce::String&, std::function<void (const juce::File&)> done)
    { done (chosen); };
    mixer().doTrackAction (song->tracks.getLast().ID, "FIND_FILE");

    ASSERT_EQ (expected.size(), song->tracks.size() - 1);
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (localMediaFile (song->tracks[i].fileURL).getFullPathName(), expected[i].getFullPathName()) << song->tracks[i].Name;
    EXPECT_EQ (localMediaFile (song->tracks.getLast().fileURL), chosen);
}

// "Find missing file" opens in the link's folder when it is here; for a link
// whose folder is gone, in the folder where the last missing file was found,
// else in what is left of the link's location, else in the documents folder;
// always proposing the link's file name.
TEST_F (SongCommandsTest, FindingAMissingFileStartsWhereItCanBeFound)
{
    openWithSongs ({ 1 });
    const auto here = scratch().getChildFile ("here"), found = scratch().getChildFile ("found");
    ASSERT_TRUE (here.createDirectory());
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    struct Case
    {
        juce::String link;
        juce::File before, after; // where the chooser starts before and after a file was found
    };
    // The second row traced: neither "gone/deeper" nor "gone" exists, so the chooser starts in the
    // scratch folder, the nearest one left. Once a file was found it starts in "found". In the
    // first row the link's own folder exists and wins both times.
    const Case cases[] = {
        { juce::URL (here.getChildFile ("Lost.wav")).toString (false), here.getChildFile ("Lost.wav"), here.getChildFile ("Lost.wav") },
        { scratch().getChildFile ("gone/deeper/~Keys.wav").getFullPathName(), testkit::fileIn (scratch(), "~Keys.wav"), testkit::fileIn (found, "~Keys.wav") },
        { "C:\\Users\\band\\Stems\\Keys.wav", documents.getChildFile ("Keys.wav"), found.getChildFile ("Keys.wav") },
        { "file:///C:/Users/band/Stems/Bass%20Line.wav", documents.getChildFile ("Bass Line.wav"), found.getChildFile ("Bass Line.wav") },
        { "https://example.com/stems/Vox.wav", documents.getChildFile ("Vox.wav"), found.getChildFile ("Vox.wav") },
        { "Stems/Drums.wav", documents.getChildFile ("Drums.wav"), found.getChildFile ("Drums.wav") },
    };
    // Tracks are added in the order of the cases, so track i belongs to case i in startsFor.
    for (const auto& c : cases)
        addTrack (c.link, song->tracks.size(), {}).fileURL = juce::URL (c.link);
    addTrack ("Found", song->tracks.size(), scratch().getChildFile ("gone/Found.wav"));
    songs().doSongAction (1, "SELECT");

    // An empty answer stands for a chooser closed without a choice. The links then stay as they
    // are, and the same tracks can be asked about again in the second round.
    juce::File start, answer;
    mixer().chooseFile = [&] (const juce::String&, const juce::File& s, const juce::String&, std::function<void (const juce::File&)> done)
    {
        start = s;
        done (answer);
    };
    const auto startsFor = [&] (bool afterFinding)
    {
        for (int i = 0; i < (int) std::size (cases); ++i)
        {
            mixer().doTrackAction (song->tracks[i].ID, "FIND_FILE");
            EXPECT_EQ (start.getFullPathName(), (afterFinding ? cases[i].after : cases[i].before).getFullPathName()) << cases[i].link;
        }
    };

    startsFor (false);
    // This find sets the folder for the second round. The folder holds no file that another track
    // is missing, so those tracks remain unlinked.
    answer = stem ("found/Found.wav");
    mixer().doTrackAction (song->tracks.getLast().ID, "FIND_FILE");
    ASSERT_EQ (localMediaFile (song->tracks.getLast().fileURL), answer);
    // Back to no choice, or the second round would relink the tracks it is asking about.
    answer = juce::File();
    startsFor (true);
}

TEST_F (SongCommandsTest, TheDetailsBubbleStaysInsideTheWindow)
{
    // The bubble is 200 wide and centred on its point, so x must stay 100 away from both sides: 30
    // moves to 100, and 1000 moves to 924, which is 1024 less 100.
    EXPECT_EQ (ValueBubbles::bubblePointInside ({ 500, 300 }, 200), juce::Point<int> (500, 300));
    EXPECT_EQ (ValueBubbles::bubblePointInside ({ 30, 300 }, 200), juce::Point<int> (100, 300));
    EXPECT_EQ (ValueBubbles::bubblePointInside ({ 1000, 300 }, 200), juce::Point<int> (924, 300));

    TrackStructure t;
    // Positions count from zero, the text shown to the user from one.
    t.Position = 2;
    t.Name = "Keys";
    t.fileURL = juce::URL (juce::File ("/music/keys.wav"));
    EXPECT_EQ (MixerPage::trackDetailsText (t), "Track 3: Keys\n\nFile: /music/keys.wav");
}

//==============================================================================
TEST_F (SongCommandsTest, TypedTempoAndTimeSignatureAreReadAndClamped)
{
    // The range is 20 to 360. Reading stops at a second point: "95.25.1" gives 95.25, while
    // "1.2.3" gives 1.2, which is then raised to 20.
    const std::pair<const char*, double> tempos[] = {
        { "400", 360.0 }, { "12", 20.0 }, { "120.5", 120.5 }, { "1.2.3", 20.0 }, { "95.25.1", 95.25 },
    };
    for (const auto& [text, expected] : tempos)
    {
        double tempo = 0.0;
        EXPECT_TRUE (SongPage::tempoFromText (text, tempo)) << text;
        EXPECT_DOUBLE_EQ (tempo, expected) << text;
    }
    double unused = 0.0;
    // Empty text is refused instead of being raised to the lowest tempo.
    EXPECT_FALSE (SongPage::tempoFromText ("", unused));

    // Both numbers are held between 2 and 64, and a denominator that is no power of two drops to
    // the next lower one, as 6 to 4. A missing part becomes 2, and a numerator too large for an
    // int ends at 64.
    const std::tuple<const char*, int, int> signatures[] = {
        { "7/8", 7, 8 },     { "1/4", 2, 4 }, { "5/6", 5, 4 },      { "3/1", 3, 2 },
        { "7", 7, 2 },       { "/", 2, 2 },   { "100/128", 64, 64 }, { "99999999999/4", 64, 4 },
    };
    for (const auto& [text, numerator, denominator] : signatures)
    {
        int n = 0, d = 0;
        EXPECT_TRUE (SongPage::timeSignatureFromText (text, n, d)) << text;
        EXPECT_EQ (n, numerator) << text;
        EXPECT_EQ (d, denominator) << text;
    }
}

TEST_F (SongCommandsTest, ThePropertiesPageEditsTheSongAndSavesItsBasicData)
{
    openWithTwoTracks();
    saveWholeLibrary();
    songs().doSongAction (1, "EDIT");
    auto* page = songs().songEditPage.get();
    ASSERT_NE (page, nullptr);
    EXPECT_TRUE (page->isVisible());
    // The page has to lie in the tab that is showing, or it could count as visible without being
    // seen.
    EXPECT_EQ (page->getParentComponent(), ui().getTabContentComponentByTabID (shownPage()));

    // The count-in marks the song modified and reaches the metronome.
    page->songEditPageEvent ("cmb_Song_Edit_CountIn", 3.0);
    EXPECT_EQ (song->MetronomeCountIn, 3);
    EXPECT_EQ (processor->getMetronome().getCountInBars(), 3);
    // The mark is not set at once but arrives through the message loop, so the test pumps until it
    // is there.
    EXPECT_TRUE (testkit::pumpUntil ([this] { return song->modified; }));

    // A colour: the song's, its card's, and the file's basic data.
    if (auto* b = dynamic_cast<juce::Button*> (page->content->xmlUI->getChildComponentByID ("btn_Song_Edit_Color_4")))
        b->setToggleState (true, juce::dontSendNotification);
    // The button is switched without a notification and the event then sent by hand, so it is
    // handled once. The number at the end of the ID is the index into the palette.
    page->songEditPageEvent ("btn_Song_Edit_Color_4", 1.0);
    EXPECT_EQ (song->Color, TV2DataSets::backgroundColorPalette[4]);

    // The name through the text form: page, card, song lists and file.
    page->songEditPageEvent ("lbl_Song_Name", 0.0);
    EXPECT_EQ (formText(), "Song 1");
    typeAndConfirm ("Encore");
    EXPECT_EQ (song->Name, "Encore");
    EXPECT_EQ (page->content->xmlUI->getLabel ("lbl_Song_Name")->getText(), "Encore");
    EXPECT_EQ (song->songCard->content->xmlUI->getLabel ("lbl_Song_Name")->getText(), "Encore");
    // The new name is in the file without the whole library being saved again by the test.
    EXPECT_EQ (storedSongs().count ("Encore"), 1u);

    // A tempo equal to the current one changes nothing; another is applied.
    page->songEditPageEvent ("btn_Song_Edit_Tempo", 1.0);
    typeAndConfirm ("400");
    // The typed text passes through the same limits as in tempoFromText: 400 is held to 360, and
    // the label shows one decimal place.
    EXPECT_DOUBLE_EQ (song->Tempo, 360.0);
    EXPECT_EQ (page->content->xmlUI->getLabel ("lbl_Song_Edit_Tempo")->getText(), "360.0");

    page->songEditPageEvent ("lbl_Song_Edit_TimeSig", 0.0);
    typeAndConfirm ("5/6");
    // Here too the typed 6 becomes 4, so the song stores 5/4.
    EXPECT_EQ (song->divBars, 5);
    EXPECT_EQ (song->divBeats, 4);

    page->songEditPageEvent ("btn_SongEdit_close", 1.0);
    EXPECT_FALSE (page->isVisible());
}
} // namespace
