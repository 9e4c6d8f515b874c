// The MIDI-file page: a MIDI file attached to and removed from a song with
// the song's fields, a subtitle file turned into the song's karaoke file,
// loading with the song's tempo, transposition and mutes, the page's lists,
// the piano roll following the player, and the karaoke page.
#include "editor/MixerTestSupport.h"

#include "editor/MidiFilePage.h"
#include "editor/TV2VideoWindow.h"
#include "editor/VideoPage.h"
#include "media/TV2VideoPlayer.h"
#include "engine/VrnMidiFilePlayer.h"
#include "engine/VrnSimpleMetronome.h"
#include "library/LocalMediaFile.h"
#include "library/MediaFolders.h"
#include "support/MidiFixtures.h"
#include "widgets/HighlightTextComponent.h"
#include "widgets/MidifileViewerComponent.h"

#include <optional>

using namespace editortest;
using testkit::at;

namespace
{
/** A 96 BPM file: notes on channels 1, 2 and 10 over 16 beats, and three
    lyric lines ("One two", "Three", "Four") at beats 0, 4 and 8. */
juce::MemoryBlock songFileBytes()
{
    auto lyric = [] (const char* text, double tick) { return at (juce::MidiMessage::textMetaEvent (5, text), tick); };
    return testkit::midiFileBytes (
        { testkit::midiTrack ({ at (juce::MidiMessage::tempoMetaEvent (625000), 0), lyric ("One ", 0),
                                lyric ("two\r", 960), lyric ("Three\r", 1920), lyric ("Four\r", 3840) }),
          testkit::midiTrack ({ at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0),
                                at (juce::MidiMessage::noteOff (1, 60), 480),
                                at (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 100), 960),
                                at (juce::MidiMessage::noteOff (2, 64), 1440),
                                at (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100), 1920),
                                at (juce::MidiMessage::noteOff (10, 36), 7680) }) });
}

/** The desktop seen by the pages: two displays side by side. */
juce::Array<juce::Rectangle<int>> twoDisplays()
{
    juce::Array<juce::Rectangle<int>> areas;
    areas.add ({ 0, 0, 1024, 768 });
    areas.add ({ 1024, 0, 800, 600 });
    return areas;
}

class MidiFilePageTest : public MixerTest
{
protected:
    void SetUp() override
    {
        MixerTest::SetUp();
        openWithSong ("AC/DC: Live, \"best\"");
        showSong();
        page().chooseMidiFile = [this] (const juce::File& start, std::function<void (const juce::File&)> done)
        {
            chooserStarts.add (start.getFullPathName());
            done (nextChoice);
        };
    }

    MidiFilePage& page() const { return *pages().midiFile; }
    const VrnMidiFilePlayer& player() const { return processor->getMidiFilePlayer(); }
    MidifileViewerComponent& roll() const { return *page().getPianoRoll(); }

    juce::String label (const juce::String& id) const
    {
        auto* l = dynamic_cast<juce::Label*> (ui().getChildComponentByID (id));
        return l != nullptr ? l->getText() : juce::String ("(none)");
    }

    float alpha (const juce::String& id) const { return ui().getChildComponentByID (id)->getAlpha(); }

    juce::File midiFile (const juce::String& name = "Song.mid")
    {
        return testkit::writeMidiFile (scratch().getChildFile ("Files").getChildFile (name), songFileBytes());
    }

    void choose (const juce::File& file)
    {
        nextChoice = file;
        operate ("btn_MidifileEdit_Add", 1.0);
    }

    juce::File nextChoice;
    juce::StringArray chooserStarts;
};
} // namespace

TEST_F (MidiFilePageTest, AMidiFileIsAttachedAndRemovedWithTheSongsFields)
{
    // Cancelled: nothing changes.
    choose ({});
    ASSERT_EQ (chooserStarts.size(), 1);
    EXPECT_TRUE (song->midifileURL.isEmpty());
    EXPECT_FALSE (song->modified);
    EXPECT_EQ (label ("lbl_MidifileEdit_Info"), "No Midifile.");

    const auto file = midiFile();
    choose (file);
    EXPECT_EQ (localMediaFile (song->midifileURL), file);
    EXPECT_TRUE (song->modified);
    EXPECT_TRUE (player().isLoaded());
    EXPECT_EQ (label ("lbl_MidifileEdit_Info"), "96 BPM - Song.mid");
    EXPECT_EQ (alpha ("btn_Main_EditMidifile"), 1.0f);
    EXPECT_EQ (alpha ("btn_MidifileEdit_OpenKaraoke"), 1.0f);
    EXPECT_TRUE (roll().image.isValid());
    EXPECT_EQ (processor->GetGlobalOption ("lastMidifileDirectory", {}), file.getParentDirectory().getFullPathName());
    EXPECT_EQ (editor->lastMidifileDirectory, file.getParentDirectory().getFullPathName());
    // 16 beats at the song's 120: 8 seconds, and the song is as long.
    EXPECT_DOUBLE_EQ (song->midifileLengthSeconds, 8.0);
    EXPECT_DOUBLE_EQ (song->maxLength, 8.0);
    EXPECT_EQ (processor->getPlayPositionSeconds(), 0.0);

    // The next chooser starts in that folder.
    choose ({});
    EXPECT_EQ (chooserStarts[2], file.getParentDirectory().getFullPathName());

    // Removing asks first; Cancel keeps the file.
    song->modified = false;
    operate ("btn_MidifileEdit_Remove", 1.0);
    ASSERT_EQ (boxes.questions, juce::StringArray ("REMOVE MIDIFILE?"));
    boxes.answer (false);
    EXPECT_FALSE (song->midifileURL.isEmpty());
    EXPECT_TRUE (player().isLoaded());

    operate ("btn_MidifileEdit_Remove", 1.0);
    boxes.answer (true);
    EXPECT_TRUE (song->midifileURL.isEmpty());
    EXPECT_TRUE (song->modified);
    EXPECT_FALSE (player().isLoaded());
    EXPECT_EQ (label ("lbl_MidifileEdit_Info"), "No Midifile.");
    EXPECT_NEAR (alpha ("btn_Main_EditMidifile"), 0.2f, 1e-6);
    EXPECT_FALSE (roll().image.isValid());
    EXPECT_TRUE (page().karaokeLines.isEmpty());
    EXPECT_EQ (song->maxLength, 0.0);
    EXPECT_TRUE (file.existsAsFile()); // the file itself stays

    // A file that does not load is dropped again; the song is marked modified.
    song->modified = false;
    choose (testkit::writeMidiFile (scratch().getChildFile ("Files/Broken.mid"), juce::MemoryBlock ("MThd", 4)));
    EXPECT_TRUE (song->midifileURL.isEmpty());
    EXPECT_TRUE (song->modified);
    EXPECT_EQ (label ("lbl_MidifileEdit_Info"), "No Midifile.");
    EXPECT_EQ (boxes.texts, juce::StringArray ("The MIDI file Broken.mid could not be loaded: it is not a MIDI file."));

    // An answer that comes after another song was chosen leaves that song alone.
    choose (file);
    operate ("btn_MidifileEdit_Remove", 1.0);
    auto& other = processor->setLists.getLast().songs.add (TV2DataSets::SongStructure());
    other.ID = 2;
    other.UUID = juce::Uuid().toString();
    other.midifileURL = juce::URL (file);
    processor->selectSongByID (2);
    boxes.answer (true);
    EXPECT_FALSE (other.midifileURL.isEmpty());

    // Without a song the page's buttons do nothing.
    processor->selectSongByID (0);
    const auto asked = chooserStarts.size();
    choose (file);
    EXPECT_EQ (chooserStarts.size(), asked);
}

// Attaching a file changes the song's tempo when the song takes it from the
// file; the click keeps time with the song from then on, not from the next
// time the song is chosen.
TEST_F (MidiFilePageTest, TheClickTakesTheTempoTheAttachedFileGivesTheSong)
{
    const auto file = midiFile(); // 96 BPM, 16 beats
    const struct
    {
        bool tempoFromFile;
        double songTempo, expected;
    } cases[] = { { true, 120.0, 96.0 }, { false, 100.0, 100.0 }, { true, 150.0, 96.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.songTempo) + (c.tempoFromFile ? " with the file's tempo" : " its own tempo"));
        song->Tempo = c.songTempo;
        song->midifileGetTempoFromFile = c.tempoFromFile;
        choose (file);

        ASSERT_TRUE (player().isLoaded());
        EXPECT_DOUBLE_EQ (song->Tempo, c.expected);
        EXPECT_DOUBLE_EQ (processor->getMetronome().getTempo(), c.expected);
        EXPECT_NEAR (processor->getMetronome().getSamplesPerBeat(), 60.0 / c.expected * rate, 1.0);
        EXPECT_NEAR (song->midifileLengthSeconds, 16.0 * 60.0 / c.expected, 1e-9);
    }
}

// Choosing a song whose MIDI file is not there (a drive not mounted) keeps
// the link, names the file and plays the song without it; a file that is
// there but is no MIDI file, or a folder, is still dropped.
TEST_F (MidiFilePageTest, AMissingMidiFileStaysTheSongsAndIsNamedWhenTheSongIsChosen)
{
    addTrack ("Bass", 0, stem ("bass.wav", 2.0));
    const auto gone = scratch().getChildFile ("Offline/Drive/Gone.mid");
    const auto notMidi = scratch().getChildFile ("Files/Notes.mid");
    notMidi.create();
    notMidi.replaceWithText ("not a MIDI file");
    const auto folder = scratch().getChildFile ("Files/Folder.mid");
    folder.createDirectory();

    const struct
    {
        const char* what;
        juce::File file;
        bool kept;
    } cases[] = { { "missing", gone, true }, { "no MIDI file", notMidi, false }, { "a folder", folder, false } };

    auto& dialog = editor->getDialog();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        dialog.Close();
        testkit::pumpFor (20);
        song->midifileURL = juce::URL (c.file);
        song->modified = false;
        showSong();

        EXPECT_FALSE (player().isLoaded());
        EXPECT_FALSE (song->modified);
        EXPECT_DOUBLE_EQ (song->maxLength, 2.0) << "the tracks load";
        EXPECT_EQ (mixer().channelStrips.size(), 1);
        if (c.kept)
        {
            EXPECT_EQ (localMediaFile (song->midifileURL), c.file);
            // A notice that goes by itself: nothing waits for a tap on stage.
            EXPECT_EQ (dialog.getKind(), VrnDialogWindow::selfClosingMessage);
            EXPECT_EQ (dialog.getTitle(), "MISSING FILE!");
            EXPECT_TRUE (dialog.getText().contains (c.file.getFullPathName())) << dialog.getText();
            EXPECT_EQ (label ("lbl_MidifileEdit_Info"), "MISSING FILE! - Gone.mid");
            // Frames as the display shows them (the editor is on no screen here).
            EXPECT_TRUE (testkit::pumpUntil ([&]
                                             {
                                                 editor->refreshDisplays();
                                                 return dialog.getKind() == VrnDialogWindow::closed;
                                             },
                                             30000))
                << "the box is still open";
            EXPECT_TRUE (testkit::pumpUntil ([&] { return ! dialog.isVisible(); }));

            // Edits of the song rebuild its page; the user has heard of the file.
            mixer().CreateMixer();
            EXPECT_EQ (dialog.getKind(), VrnDialogWindow::closed) << dialog.getTitle();
            EXPECT_EQ (label ("lbl_MidifileEdit_Info"), "MISSING FILE! - Gone.mid");
        }
        else
        {
            EXPECT_TRUE (song->midifileURL.isEmpty());
            EXPECT_EQ (dialog.getKind(), VrnDialogWindow::closed) << dialog.getTitle();
            EXPECT_EQ (label ("lbl_MidifileEdit_Info"), "No Midifile.");
        }
    }

    // Chosen again after another state, the song tells of its file again.
    dialog.Close();
    testkit::pumpFor (20);
    song->midifileURL = juce::URL (gone);
    showSong();
    EXPECT_EQ (dialog.getKind(), VrnDialogWindow::selfClosingMessage);
    EXPECT_EQ (dialog.getTitle(), "MISSING FILE!");

    // The link outlives a save and a new start, and finds the file once it is back.
    const auto uuid = song->UUID;
    std::optional<bool> written;
    processor->requestSave (TV2EngineControl::SaveRequest::wholeLibrary, {}, [&] (bool ok) { written = ok; });
    ASSERT_TRUE (testkit::pumpUntil ([&] { return written.has_value(); }, 10000));
    ASSERT_TRUE (*written);
    editor.reset();
    processor.reset();
    open();
    processor->prepareToPlay (rate, blockSize);
    song = nullptr;
    for (auto& setList : processor->setLists)
        for (auto& s : setList.songs)
            if (s.UUID == uuid)
            {
                processor->selectSetListByID (setList.ID);
                song = &s;
            }
    ASSERT_NE (song, nullptr);
    EXPECT_EQ (localMediaFile (song->midifileURL), gone);

    testkit::writeMidiFile (gone, songFileBytes());
    showSong();
    EXPECT_TRUE (player().isLoaded());
    EXPECT_EQ (label ("lbl_MidifileEdit_Info"), "96 BPM - Gone.mid");
}

TEST_F (MidiFilePageTest, ATapOnTheInfoLabelShowsTheFilesPathAboveThePressInsideTheWindow)
{
    auto& bubbles = *pages().valueBubbles;
    const auto pressAt = [this] (juce::Point<int> inMainUI)
    {
        editor->lastMousePosition = editor->getLocalPoint (&ui(), inMainUI);
        operate ("lbl_MidifileEdit_Info", 0.0);
    };

    // Without a MIDI file nothing shows.
    pressAt ({ 500, 300 });
    EXPECT_TRUE (bubbles.getBubble() == nullptr || ! bubbles.getBubble()->isVisible());

    const auto file = midiFile();
    choose (file);
    pressAt ({ 500, 300 });
    auto* bubble = bubbles.getBubble();
    ASSERT_NE (bubble, nullptr);
    EXPECT_TRUE (bubble->isVisible());
    EXPECT_EQ (bubbles.getShownText(), file.getFullPathName());
    EXPECT_TRUE (bubble->getComponentID().isEmpty()) << "tied to no control";
    EXPECT_LE (bubble->getBottom(), 300 - 20 + 2) << "above the press";
    EXPECT_NEAR (bubble->getBounds().getCentreX(), 500, 2);

    // Near either edge of the window the bubble stays whole.
    for (const int x : { 3, 1020 })
    {
        pressAt ({ x, 300 });
        EXPECT_GE (bubble->getX(), 0) << x;
        EXPECT_LE (bubble->getRight(), ui().getWidth()) << x;
    }
}

TEST_F (MidiFilePageTest, ASubtitleFileBecomesAKaraokeFileInTheSongsMediaFolder)
{
    const auto srt = scratch().getChildFile ("Files/Lyrics.srt");
    srt.getParentDirectory().createDirectory();
    srt.replaceWithText ("1\n00:00:01,000 --> 00:00:03,500\nHello,\nworld\n\n2\n00:00:04,500 --> 00:00:06,000\nAgain\n");

    choose (srt);
    const auto karaoke = localMediaFile (song->midifileURL);
    ASSERT_TRUE (karaoke.existsAsFile());
    EXPECT_EQ (karaoke.getFileName(), "ACDC Live best.mid"); // the name made safe
    EXPECT_TRUE (karaoke.getParentDirectory().getFileName().endsWith (song->UUID));
    EXPECT_TRUE (karaoke.isAChildOf (processor->getImportFolder().getLocalFile()));

    // Read back through the player: the lines at their times at 120 BPM.
    ASSERT_EQ (page().karaokeLines.size(), 2);
    EXPECT_EQ (page().karaokeLines[0].text, "Hello, world");
    EXPECT_DOUBLE_EQ (page().karaokeLines[0].time, 1.0);
    EXPECT_EQ (page().karaokeLines[1].text, "Again");
    EXPECT_DOUBLE_EQ (page().karaokeLines[1].time, 4.5);
    EXPECT_TRUE (song->modified);

    // The same file again replaces the karaoke file of that name.
    srt.replaceWithText ("00:00:02,000 --> 00:00:03,000\nOnly\n");
    choose (srt);
    EXPECT_EQ (localMediaFile (song->midifileURL), karaoke);
    ASSERT_EQ (page().karaokeLines.size(), 1);
    EXPECT_EQ (page().karaokeLines[0].text, "Only");

    // A name that would climb out of the folder or is too long for one file
    // name stays one shortened name inside the song's folder.
    song->Name = "../../" + juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 300);
    choose (srt);
    const auto longName = localMediaFile (song->midifileURL);
    ASSERT_TRUE (longName.existsAsFile());
    EXPECT_TRUE (longName.getParentDirectory().getFileName().endsWith (song->UUID));
    EXPECT_LE (longName.getFileName().getNumBytesAsUTF8(), 255u);
    EXPECT_TRUE (longName.getFileName().startsWith ("..")); // the dots stay, the slashes go
    EXPECT_TRUE (longName.isAChildOf (processor->getImportFolder().getLocalFile()));

    // A subtitle file that does not read says so and keeps the song's file.
    const auto bad = scratch().getChildFile ("Files/Nothing.srt");
    bad.replaceWithText ("no subtitles here\n");
    choose (bad);
    EXPECT_EQ (localMediaFile (song->midifileURL), longName);
    EXPECT_EQ (boxes.messages, juce::StringArray ("ERROR"));
    EXPECT_EQ (page().karaokeLines.size(), 1);
}

// A song and set list named with a "~" get their karaoke file in the song's
// folder below the import folder, not in a home folder or the working folder.
TEST_F (MidiFilePageTest, AKaraokeFileOfASongNamedWithATildeIsMadeInTheSongsFolder)
{
    const auto srt = scratch().getChildFile ("Files/Lyrics.srt");
    srt.getParentDirectory().createDirectory();
    srt.replaceWithText ("1\n00:00:01,000 --> 00:00:03,500\nHello\n");
    testkit::ScratchWorkingFolder cwd (scratch().getChildFile ("cwd"));
    const auto imports = processor->getImportFolder().getLocalFile();

    for (const auto& name : testkit::namesWithATilde())
    {
        SCOPED_TRACE (name);
        song->Name = name;
        processor->setLists.getLast().Name = name;
        choose (srt);
        const auto karaoke = localMediaFile (song->midifileURL);
        EXPECT_TRUE (karaoke.existsAsFile()) << karaoke.getFullPathName();
        EXPECT_EQ (karaoke.getFileName(), name + ".mid");
        EXPECT_EQ (karaoke.getParentDirectory().getFileName(), MediaFolders::folderName (name, song->UUID));
        EXPECT_TRUE (karaoke.isAChildOf (imports)) << karaoke.getFullPathName();
        EXPECT_EQ (page().karaokeLines.size(), 1);
    }
    EXPECT_TRUE (cwd.contents().isEmpty()) << cwd.contents().joinIntoString (", ");
}

// An import folder whose path the joins do not keep ("imports/.") names no
// media folder for the song: the karaoke file is refused with the reason,
// the song keeps its MIDI file, and nothing is written (the folder's path
// used to come back as "/", the filesystem root).
TEST_F (MidiFilePageTest, WithNoMediaFolderForTheSongNoKaraokeFileIsWritten)
{
    const auto srt = scratch().getChildFile ("Files/Lyrics.srt");
    srt.getParentDirectory().createDirectory();
    srt.replaceWithText ("1\n00:00:01,000 --> 00:00:03,500\nHello\n");
    const auto attached = midiFile();
    choose (attached);
    ASSERT_EQ (localMediaFile (song->midifileURL), attached);

    const auto imports = scratch().getChildFile ("imports");
    imports.createDirectory();
    const juce::File unusable (imports.getFullPathName() + "/.");
    processor->setImportFolder (juce::URL (unusable));
    song->Name = "tovrana no media folder"; // a name nothing else writes at the root
    boxes.messages.clear();
    boxes.texts.clear();

    choose (srt);
    EXPECT_EQ (boxes.messages, juce::StringArray ("ERROR"));
    EXPECT_EQ (boxes.texts, juce::StringArray ("The karaoke MIDI file was not written: no media folder for the song can be "
                                               "made in the import folder \"" + unusable.getFullPathName()
                                               + "\". The song's MIDI file was not changed."))
        << boxes.texts.joinIntoString ("\n");
    EXPECT_EQ (localMediaFile (song->midifileURL), attached);
    EXPECT_FALSE (juce::File ("/tovrana no media folder.mid").exists());
    EXPECT_EQ (imports.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (MidiFilePageTest, AKaraokeFileShowsEachSubtitleAtItsTimeAndAsItWasWrittenAtAnyTempo)
{
    // The file is written for the song it is made for: its tempo is the
    // song's, so the lyrics keep the subtitles' times whether or not the song
    // takes its tempo from the file, and the song's tempo stays. Slashes,
    // backslashes and a leading "@" (which karaoke readers take as line
    // marks and tags) still show.
    const auto srt = scratch().getChildFile ("Files/Tour.srt");
    srt.getParentDirectory().createDirectory();
    srt.replaceWithText ("1\n00:00:01,000 --> 00:00:02,000\nAC/DC\n\n2\n00:00:03,000 --> 00:00:04,000\n@home\n\n"
                         "3\n01:02:03,004 --> 01:02:05,000\nback\\slash /and/ \\more\n");
    const juce::String slash (juce::CharPointer_UTF8 ("\xe2\x88\x95")), backslash (juce::CharPointer_UTF8 ("\xe2\x88\x96"));

    for (const bool tempoFromFile : { false, true })
    {
        SCOPED_TRACE (tempoFromFile ? "tempo from the file" : "the song's tempo");
        song->Tempo = 96.0;
        song->midifileGetTempoFromFile = tempoFromFile;
        choose (srt);

        EXPECT_DOUBLE_EQ (song->Tempo, 96.0);
        ASSERT_EQ (page().karaokeLines.size(), 3);
        const double times[] = { 1.0, 3.0, 3723.004 };
        const juce::String texts[] = { "AC" + slash + "DC", "@home", "back" + backslash + "slash " + slash + "and" + slash + " " + backslash + "more" };
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR (page().karaokeLines[i].time, times[i], 0.001) << i;
            EXPECT_EQ (page().karaokeLines[i].text, texts[i]) << i;
            EXPECT_EQ (page().karaokeSyllables[i].text.trim(), texts[i]) << i;
        }
        // The file lasts to the end of the last subtitle.
        EXPECT_GE (song->midifileLengthSeconds, 3725.0);
    }
}

TEST_F (MidiFilePageTest, AKaraokeFileThatCannotBeMadeSaysWhyAndKeepsTheSongsFile)
{
    const auto file = midiFile();
    choose (file);
    ASSERT_TRUE (player().isLoaded());

    const auto srt = scratch().getChildFile ("Files/Edge.srt");
    struct Case
    {
        const char* what;
        const char* text;
        bool attached;
        const char* reason; // in the message when not attached
    };
    const Case cases[] = {
        { "every subtitle at the start", "1\n00:00:00,000 --> 00:00:00,000\nStart\n\n2\n00:00:00,000 --> 00:00:02,000\nAgain\n", true, "" },
        // At 120 quarter notes a minute, 28 bits of ticks last 77:40:20.
        { "a time no MIDI file can hold", "1\n00:00:01,000 --> 00:00:02,000\nFirst\n\n2\n77:40:21,000 --> 77:40:22,000\nLate\n", false, "77:40:21" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        song->Tempo = 120.0;
        choose (file);
        boxes.messages.clear();
        boxes.texts.clear();
        srt.replaceWithText (c.text);
        choose (srt);
        if (c.attached)
        {
            EXPECT_TRUE (player().isLoaded());
            EXPECT_EQ (localMediaFile (song->midifileURL).getFileExtension(), ".mid");
            EXPECT_NE (localMediaFile (song->midifileURL), file);
            EXPECT_EQ (page().karaokeLines.size(), 2);
            EXPECT_TRUE (boxes.messages.isEmpty()) << boxes.texts.joinIntoString ("\n");
        }
        else
        {
            EXPECT_EQ (localMediaFile (song->midifileURL), file);
            EXPECT_TRUE (player().isLoaded());
            ASSERT_EQ (boxes.messages, juce::StringArray ("ERROR"));
            EXPECT_TRUE (boxes.texts[0].contains (c.reason)) << boxes.texts[0];
        }
    }
}

TEST_F (MidiFilePageTest, LoadingAppliesTheSongsTempoTranspositionAndMutesAndTheListsChangeThem)
{
    song->midifileURL = juce::URL (midiFile());
    song->midifileTranspose = 3;
    song->midifileMutedChannels = { 2, 10 };
    song->midifileGetTempoFromFile = true;
    showSong();

    EXPECT_DOUBLE_EQ (song->Tempo, 96.0);
    for (int channel = 1; channel <= 16; ++channel)
    {
        SCOPED_TRACE (channel);
        EXPECT_EQ (player().getTranspose (channel), channel == 10 ? 0 : 3);
        EXPECT_EQ (player().isMuted (channel), channel == 2 || channel == 10);
        EXPECT_EQ (roll().channelMutes[channel], channel == 2 || channel == 10);
    }
    EXPECT_EQ (ui().GetValue ("cmb_MidifileEdit_Transpose"), 11.0);
    EXPECT_EQ (list ("cmb_MidifileEdit_Transpose").getCurrentText(), "+3");
    EXPECT_EQ (list ("cmb_MidifileEdit_MuteChannel").getSelectedIDs(), juce::Array<int> ({ 2, 10 }));
    EXPECT_EQ (ui().GetValue ("btn_MidifileEdit_TempoFromFile"), 1.0);
    EXPECT_FALSE (song->modified);

    operate ("cmb_MidifileEdit_Transpose", 1.0);
    EXPECT_EQ (song->midifileTranspose, -7);
    EXPECT_EQ (player().getTranspose (1), -7);
    EXPECT_EQ (player().getTranspose (10), 0);
    EXPECT_TRUE (song->modified);

    list ("cmb_MidifileEdit_MuteChannel").setSelectedIDs ({ 3 });
    operate ("cmb_MidifileEdit_MuteChannel", 3.0);
    EXPECT_EQ (song->midifileMutedChannels, juce::Array<int> ({ 3 }));
    EXPECT_TRUE (player().isMuted (3));
    EXPECT_FALSE (player().isMuted (2));
    EXPECT_TRUE (roll().channelMutes[3]);
    EXPECT_FALSE (roll().channelMutes[10]);

    operate ("btn_MidifileEdit_TempoFromFile", 0.0);
    EXPECT_FALSE (song->midifileGetTempoFromFile);

    // The zoom slider redraws the roll wider; a click moves playback.
    operate ("sld_MidifileEdit_ZoomX", 1.0);
    EXPECT_EQ (roll().image.getWidth(), 10140);
    roll().onClick (0.25f);
    EXPECT_NEAR (processor->getPlayPositionSeconds(), 0.25 * song->midifileLengthSeconds, 1e-3);
}

TEST_F (MidiFilePageTest, TheKaraokePageShowsTheLineUnderWayAndThePianoRollFollows)
{
    song->midifileURL = juce::URL (midiFile());
    showSong();
    ASSERT_EQ (page().karaokeLines.size(), 3); // at 0, 2 and 4 s at the song's 120
    ui().setCurrentTabByID ("panel_midifile");

    // Opened at 3 s: the line begun last shows at once, not the first one.
    processor->setPlayPosition (3.0);
    operate ("btn_MidifileEdit_OpenKaraoke", 1.0);
    EXPECT_EQ (shownPage(), "panel_karaoke");
    auto* view = page().getKaraokeView();
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->text, "Three");
    EXPECT_EQ (view->getParentComponent(), EditorTest::page ("panel_karaoke"));

    // The refresh: the next line half a second early, lit once its time comes.
    auto& refresh = editor->getFrameRefresh();
    double now = 1.0e6;
    const struct
    {
        double position;
        const char* text;
        int lit;
    } frames[] = { { 3.0, "Three", 5 }, { 3.6, "Four", 0 }, { 4.0, "Four", 4 }, { 0.5, "One two", 4 }, { 1.0, "One two", 7 } };
    for (const auto& f : frames)
    {
        SCOPED_TRACE (f.position);
        processor->setPlayPosition (f.position);
        now += 100.0;
        ASSERT_TRUE (refresh.run (now));
        EXPECT_EQ (view->text, juce::String (f.text));
        EXPECT_EQ (view->highlightStart, 0);
        EXPECT_EQ (view->highlightEnd, f.lit);
        EXPECT_FLOAT_EQ (roll().position, (float) (player().getCurrentTick() / (double) player().getLengthInTicks()));
    }
    EXPECT_NEAR (roll().position, 0.125f, 1e-3);

    // Closing empties the view and goes back.
    operate ("btn_KaraokeViewer_close", 1.0);
    EXPECT_EQ (view->text, "");
    EXPECT_EQ (shownPage(), "panel_midifile");

    // Hidden, the view is not written.
    processor->setPlayPosition (4.0);
    now += 100.0;
    refresh.run (now);
    EXPECT_EQ (view->text, "");

    // The video holds the external window: the external choice is refused.
    song->videoEnable = true;
    operate ("btn_MidifileEdit_ExtScreen", 1.0);
    EXPECT_EQ (boxes.messages, juce::StringArray ("EXTERNAL WINDOW"));
    EXPECT_FALSE (song->karaokeExtScreen);
    EXPECT_EQ (ui().GetValue ("btn_MidifileEdit_ExtScreen"), 0.0);

    // A song without lyrics: the open button does nothing.
    song->midifileURL = juce::URL();
    showSong();
    operate ("btn_MidifileEdit_OpenKaraoke", 1.0);
    EXPECT_EQ (shownPage(), "panel_midifile");
}

TEST_F (MidiFilePageTest, WithTwoDisplaysTheKaraokeFillsTheExternalWindowOnTheChosenOne)
{
    auto& displays = *pages().video;
    displays.displayAreas = [] { return twoDisplays(); };
    song->midifileURL = juce::URL (midiFile());
    song->karaokeDisplaySelect = 4; // clamped to the second display
    showSong();
    ui().setCurrentTabByID ("panel_midifile");
    EXPECT_TRUE (ui().getChildComponentByID ("btn_MidifileEdit_ExtScreen")->isVisible());
    EXPECT_EQ (ui().GetValue ("btn_MidifileEdit_DisplaySelect"), 1.0);
    EXPECT_EQ (displays.getExternalWindow(), nullptr) << "no window before an external choice";

    song->modified = false;
    operate ("btn_MidifileEdit_ExtScreen", 1.0);
    EXPECT_TRUE (song->karaokeExtScreen);
    EXPECT_TRUE (song->modified);
    auto* window = displays.getExternalWindow();
    ASSERT_NE (window, nullptr);
    auto* view = page().getKaraokeView();
    EXPECT_EQ (window->getContentComponent(), view);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (view->getBounds(), window->getLocalBounds()) << "the view fills the window";

    // Opened in the middle of the song: the line begun last shows at once on
    // the other display, and the main window stays on its page.
    processor->setPlayPosition (3.0);
    operate ("btn_MidifileEdit_OpenKaraoke", 1.0);
    EXPECT_EQ (shownPage(), "panel_midifile");
    view = page().getKaraokeView();
    ASSERT_EQ (window->getContentComponent(), view);
    EXPECT_EQ (view->text, "Three");

    // The refresh follows the song there, whatever page the main window shows,
    // until the window is closed (hidden).
    auto& refresh = editor->getFrameRefresh();
    double now = 1.0e6;
    const auto frameAt = [&] (double position)
    {
        processor->setPlayPosition (position);
        now += 100.0;
        refresh.run (now);
    };
    frameAt (4.0);
    EXPECT_EQ (view->text, "Four");
    EXPECT_EQ (view->highlightEnd, 4);
    window->closeButtonPressed();
    EXPECT_FALSE (window->isVisible());
    frameAt (0.5);
    EXPECT_EQ (view->text, "Four");

    // Another display: a new view there, the window shown again.
    operate ("btn_MidifileEdit_DisplaySelect", 0.0);
    EXPECT_EQ (song->karaokeDisplaySelect, 0);
    ASSERT_EQ (displays.getExternalWindow(), window);
    view = page().getKaraokeView();
    EXPECT_EQ (window->getContentComponent(), view);
    EXPECT_TRUE (window->isVisible());
    frameAt (0.5);
    EXPECT_EQ (view->text, "One two");

    // Back to "INT": the view on the karaoke page, the window stays, empty.
    operate ("btn_MidifileEdit_ExtScreen", 0.0);
    EXPECT_FALSE (song->karaokeExtScreen);
    view = page().getKaraokeView();
    EXPECT_EQ (view->getParentComponent(), EditorTest::page ("panel_karaoke"));
    ASSERT_EQ (displays.getExternalWindow(), window);
    EXPECT_EQ (window->getContentComponent(), nullptr);
    EXPECT_TRUE (window->isVisible());

    // One display: the external choice is hidden and a request stays on the page.
    displays.displayAreas = []
    {
        juce::Array<juce::Rectangle<int>> one;
        one.add ({ 0, 0, 1024, 768 });
        return one;
    };
    operate ("btn_MidifileEdit_ExtScreen", 1.0);
    EXPECT_FALSE (ui().getChildComponentByID ("btn_MidifileEdit_ExtScreen")->isVisible());
    EXPECT_EQ (page().getKaraokeView()->getParentComponent(), EditorTest::page ("panel_karaoke"));
    EXPECT_EQ (window->getContentComponent(), nullptr);
}

TEST_F (MidiFilePageTest, TheKaraokeAndTheVideoTakeTheExternalWindowInTurn)
{
    auto& displays = *pages().video;
    displays.displayAreas = [] { return twoDisplays(); };
    song->midifileURL = juce::URL (midiFile());
    showSong();
    const auto* video = processor->videoPlayer.get();
    ASSERT_NE (video, nullptr);

    // The video holds the window: the karaoke is refused and stays on its page.
    operate ("btn_VideoEdit_Enable", 1.0);
    auto* window = displays.getExternalWindow();
    ASSERT_NE (window, nullptr);
    operate ("btn_MidifileEdit_ExtScreen", 1.0);
    EXPECT_EQ (boxes.messages, juce::StringArray ("EXTERNAL WINDOW"));
    EXPECT_FALSE (song->karaokeExtScreen);
    EXPECT_EQ (ui().GetValue ("btn_MidifileEdit_ExtScreen"), 0.0);
    EXPECT_EQ (window->getContentComponent(), video);

    // The video comes back to its page: the karaoke takes the same window.
    operate ("btn_VideoEdit_Enable", 0.0);
    operate ("btn_MidifileEdit_ExtScreen", 1.0);
    ASSERT_EQ (displays.getExternalWindow(), window);
    EXPECT_EQ (window->getContentComponent(), page().getKaraokeView());

    // Now the video is refused.
    operate ("btn_VideoEdit_Enable", 1.0);
    EXPECT_EQ (boxes.messages, juce::StringArray ({ "EXTERNAL WINDOW", "EXTERNAL WINDOW" }));
    EXPECT_FALSE (song->videoEnable);
    EXPECT_EQ (window->getContentComponent(), page().getKaraokeView());
    EXPECT_EQ (video->getParentComponent(), EditorTest::page ("panel_video"));

    // The karaoke gives it up, the video has it again.
    operate ("btn_MidifileEdit_ExtScreen", 0.0);
    operate ("btn_VideoEdit_Enable", 1.0);
    ASSERT_EQ (displays.getExternalWindow(), window);
    EXPECT_EQ (window->getContentComponent(), video);
    EXPECT_EQ (page().getKaraokeView()->getParentComponent(), EditorTest::page ("panel_karaoke"));

    // A rebuild for a song whose karaoke is external (the video not): the
    // karaoke takes the window from the video, which goes to its page.
    song->videoEnable = false;
    song->karaokeExtScreen = true;
    showSong();
    ASSERT_EQ (displays.getExternalWindow(), window);
    EXPECT_EQ (window->getContentComponent(), page().getKaraokeView());
    EXPECT_EQ (video->getParentComponent(), EditorTest::page ("panel_video"));
}

TEST (KaraokeOpening, TheLastLineBegunAtThePosition)
{
    juce::Array<KaraokeLyric> lines;
    for (const auto& [time, text] : { std::pair { 1.0, "a" }, { 2.0, "b" }, { 2.0, "c" }, { 5.0, "d" } })
        lines.add ({ time, text });
    const struct
    {
        double t;
        int line;
    } cases[] = { { 0.0, -1 }, { 0.99, -1 }, { 1.0, 0 }, { 1.5, 0 }, { 2.0, 2 }, { 4.9, 2 }, { 5.0, 3 }, { 99.0, 3 } };
    for (const auto& c : cases)
        EXPECT_EQ (MidiFilePage::lineAt (lines, c.t), c.line) << c.t;
}
