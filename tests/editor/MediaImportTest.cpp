// Audio files into the current song and songs from MIDI files, through the
// editor: how the option decides, what the tracks and songs look like, what
// the user is told about files that could not be used, and that workers
// never outlive the editor or leave half-written files.
#include "editor/MixerTestSupport.h"

#include "editor/MediaImport.h"
#include "editor/SongComponent.h"
#include "editor/SongPage.h"
#include "editor/ThreadedAudioFileLoader.h"
#include "library/LocalMediaFile.h"
#include "library/MediaFolders.h"
#include "support/MidiFixtures.h"
#include "support/SyntheticMouse.h"
#include "widgets/VrnDialogWindow.h"

using namespace editortest;
using namespace TV2DataSets;
using testkit::AudioFileKind;

namespace
{
struct RecordedMessages : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};

juce::Array<juce::URL> urls (const std::vector<juce::File>& files)
{
    juce::Array<juce::URL> result;
    for (const auto& f : files)
        result.add (juce::URL (f));
    return result;
}

class MediaImportTest : public EditorTest
{
protected:
    /** A set list "Live" with the song "Song 1" (ID 1) selected, an import
        folder of its own and the native boxes recorded. */
    void openWithSong()
    {
        open();
        processor->prepareToPlay (48000.0, 256);
        processor->addNewSetList ("Live");
        addSong (1, "Song 1");
        pages().song->doSongAction (1, "SELECT");
        editor->getDialog().setNativeMessageBoxes (&boxes);
        importFolder = home.getChildFile ("imports");
        importFolder.createDirectory();
        processor->setImportFolder (juce::URL (importFolder));
    }

    /** A song of the set list at the position of its ID. */
    SongStructure& addSong (int id, const juce::String& name) { return EditorTest::addSong (setList(), id, id, name); }

    SetListStructure& setList() { return processor->setLists.getLast(); }
    SongStructure& currentSong() { return *processor->getCurrentSong(); }
    MediaImport& import() { return *pages().mediaImport; }

    juce::File songFolder() { return MediaFolders::songMediaFolder (importFolder, setList(), currentSong()); }

    void waitForImportEnd()
    {
        ASSERT_TRUE (testkit::pumpUntil ([this] { return ! import().isImporting(); }, 30000));
    }

    juce::File fixture (const char* name, AudioFileKind kind, double seconds = 0.5)
    {
        return testkit::writeSineFile (scratch().getChildFile (name), kind, { 44100.0, 2, seconds, 440.0, 0.5f, 16 });
    }

    juce::File notAudio (const char* name)
    {
        auto file = scratch().getChildFile (name);
        file.create();
        file.replaceWithText ("no audio in here");
        return file;
    }

    juce::StringArray trackFiles()
    {
        juce::StringArray paths;
        for (int i = 0; i < currentSong().tracks.size(); ++i)
            paths.add (localMediaFile (currentSong().tracks[i].fileURL).getFullPathName());
        return paths;
    }

    RecordingMessageBoxes boxes;
    juce::File importFolder;
};
} // namespace

// The option "ImportFileMethod": 1 asks (Convert, Reference, Cancel), 2
// converts and every other value references, without asking. Converted
// files land in the song's media folder as WAV; referenced ones stay where
// they lie. Cancel changes nothing and leaves the engine running strips.
TEST_F (MediaImportTest, TheImportOptionDecidesBetweenConvertingAndReferencing)
{
    openWithSong();
    const auto wav = fixture ("a.wav", AudioFileKind::wav);
    const auto flac = fixture ("b.flac", AudioFileKind::flac);

    struct Case
    {
        const char* option;
        int answer; // -1: not asked
        int tracks;
        bool converted;
    };
    int asked = 0;
    int answer = -1;
    import().askHowToImport = [&] (std::function<void (int)> reply)
    {
        ++asked;
        reply (answer);
    };

    int songID = 1;
    for (const auto& c : { Case { "1", 0, 2, true }, Case { "1", 1, 2, false }, Case { "1", 2, 0, false },
                           Case { "2", -1, 2, true }, Case { "3", -1, 2, false }, Case { "0", -1, 2, false },
                           Case { "x", -1, 2, false } })
    {
        SCOPED_TRACE (juce::String (c.option) + " answered " + juce::String (c.answer));
        addSong (++songID, "Song " + juce::String (songID));
        pages().song->doSongAction (songID, "SELECT");
        processor->SetGlobalOption ("ImportFileMethod", c.option);
        asked = 0;
        answer = c.answer;

        import().AddFilesToSongWithRequests (urls ({ wav, flac }));
        EXPECT_EQ (asked, c.answer >= 0 ? 1 : 0);
        if (c.tracks > 0)
            EXPECT_TRUE (processor->isLoading.load());
        waitForImportEnd();

        EXPECT_FALSE (processor->isLoading.load());
        ASSERT_EQ (currentSong().tracks.size(), c.tracks);
        if (c.tracks == 0)
            continue;

        const auto expected = c.converted ? juce::StringArray (songFolder().getChildFile ("a.wav").getFullPathName(),
                                                               songFolder().getChildFile ("b.wav").getFullPathName())
                                          : juce::StringArray (wav.getFullPathName(), flac.getFullPathName());
        EXPECT_EQ (trackFiles(), expected);
        EXPECT_EQ (currentSong().tracks[0].Name, "a");
        EXPECT_EQ (currentSong().tracks[1].Name, "b");
        EXPECT_TRUE (currentSong().modified);
        EXPECT_TRUE (boxes.messages.isEmpty()) << boxes.texts.joinIntoString ("\n");
    }
}

// The question itself, as the program shows it: each of its buttons does
// what it says (the framework's own three-button box reports its buttons
// as 1, 2, 0 on Linux, which made Cancel convert and Reference do nothing).
TEST_F (MediaImportTest, EachButtonOfTheImportQuestionDoesWhatItSays)
{
    openWithSong();
    const auto wav = fixture ("a.wav", AudioFileKind::wav);
    processor->SetGlobalOption ("ImportFileMethod", "1");

    struct Case
    {
        const char* button;
        int tracks;
        bool converted;
    };
    int songID = 1;
    for (const auto& c : { Case { "Convert", 1, true }, Case { "Reference", 1, false }, Case { "Cancel", 0, false } })
    {
        SCOPED_TRACE (c.button);
        addSong (++songID, "Song " + juce::String (songID));
        pages().song->doSongAction (songID, "SELECT");

        import().AddFilesToSongWithRequests (urls ({ wav }));
        auto* box = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), "ADD AUDIO TRACK(s)");
        juce::Button* button = nullptr;
        for (auto* child : box->getChildren())
            if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == c.button)
                button = b;
        ASSERT_NE (button, nullptr);
        button->triggerClick();
        ASSERT_TRUE (testkit::pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; },
                                         10000));
        waitForImportEnd();

        ASSERT_EQ (currentSong().tracks.size(), c.tracks);
        if (c.tracks > 0)
            EXPECT_EQ (trackFiles()[0], c.converted ? songFolder().getChildFile ("a.wav").getFullPathName()
                                                    : wav.getFullPathName());
    }
}

// Five files with the third unreadable: the worker reports
// "ConversionDone=4" and names the third; the song gains four tracks with
// consecutive IDs and positions after its own (IDs 8-11 after 7; the mixer
// then renumbers positions 0, 1, 2 ...), and the user is told which
// file was left out. Importing the same files again takes " (2)" names.
TEST_F (MediaImportTest, FiveFilesWithTheThirdUnreadableGiveFourTracksAndNameTheThird)
{
    openWithSong();
    TrackStructure existing;
    existing.ID = 7;
    existing.Position = 3;
    existing.UUID = juce::Uuid().toString();
    currentSong().tracks.add (existing);
    pages().setList->CreateSetListPage();
    pages().mixer->CreateMixer();

    const std::vector<juce::File> files { fixture ("1.wav", AudioFileKind::wav), fixture ("2.aif", AudioFileKind::aiff),
                                          notAudio ("3.flac"), fixture ("4.ogg", AudioFileKind::ogg),
                                          fixture ("5.flac", AudioFileKind::flac) };

    {
        RecordedMessages recorded;
        ThreadedAudioFileLoader loader (urls (files), true, songFolder());
        loader.addActionListener (&recorded);
        loader.start();
        ASSERT_TRUE (testkit::pumpUntil ([&] { return ! recorded.messages.isEmpty(); }, 30000));
        EXPECT_EQ (recorded.messages, juce::StringArray ("ConversionDone=4"));
        ASSERT_EQ (loader.failures().size(), 1);
        EXPECT_TRUE (loader.failures()[0].startsWith ("3.flac: "));
    }

    processor->SetGlobalOption ("ImportFileMethod", "2");
    import().AddFilesToSongWithRequests (urls (files));
    waitForImportEnd();

    ASSERT_EQ (currentSong().tracks.size(), 5);
    for (int i = 1; i <= 4; ++i)
    {
        EXPECT_EQ (currentSong().tracks[i].ID, 7 + i);
        EXPECT_EQ (currentSong().tracks[i].Position, i); // as the mixer renumbers them
        EXPECT_EQ (currentSong().tracks[i].Name, juce::StringArray ({ "1 (2)", "2 (2)", "4 (2)", "5 (2)" })[i - 1]);
    }

    // The song's card counts the tracks added (and their length).
    ASSERT_NE (currentSong().songCard, nullptr);
    auto* info = dynamic_cast<juce::Label*> (currentSong().songCard->content->xmlUI->getChildComponentByID ("lbl_Song_Info1"));
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->getText(), TVSongComponent::infoText (5, currentSong().maxLength));
    EXPECT_GT (currentSong().maxLength, 0.0);
    ASSERT_EQ (boxes.messages, juce::StringArray ("INVALID FILES!"));
    EXPECT_TRUE (boxes.texts[0].startsWith ("The following files could not be added:\n3.flac: ")) << boxes.texts[0];

    // Nothing usable at all: the same warning title, the files named.
    boxes.messages.clear();
    boxes.texts.clear();
    import().AddFilesToSongWithRequests (urls ({ notAudio ("x.wav") }));
    waitForImportEnd();
    EXPECT_EQ (currentSong().tracks.size(), 5);
    ASSERT_EQ (boxes.messages, juce::StringArray ("INVALID FILES!"));
    EXPECT_TRUE (boxes.texts[0].contains ("not valid")) << boxes.texts[0];
    EXPECT_TRUE (boxes.texts[0].contains ("x.wav: ")) << boxes.texts[0];
}

// A press on the overlay pauses the worker between files and asks "STOP
// CONVERSION?": Cancel goes on with every file, OK ends before the next file.
TEST_F (MediaImportTest, ThePressOnTheOverlayPausesAndTheAnswerStopsOrResumes)
{
    openWithSong();
    const std::vector<juce::File> files { fixture ("1.wav", AudioFileKind::wav), fixture ("2.wav", AudioFileKind::wav) };

    for (const bool stop : { false, true })
    {
        SCOPED_TRACE (stop ? "OK" : "Cancel");
        RecordedMessages recorded;
        ThreadedAudioFileLoader loader (urls (files), false, {});
        loader.addActionListener (&recorded);
        int questions = 0;
        loader.onClick = [&] { ++questions; };
        loader.setBounds (0, 0, 400, 300);

        loader.mouseDown (mouseEventAt (loader, { 10.0f, 10.0f }));
        EXPECT_GE (questions, 1);
        EXPECT_TRUE (loader.isPaused());

        loader.start();
        testkit::pumpFor (250);
        EXPECT_FALSE (loader.isFinished());

        if (stop)
            loader.stop();
        else
            loader.resume();
        ASSERT_TRUE (testkit::pumpUntil ([&] { return ! recorded.messages.isEmpty(); }));
        EXPECT_EQ (recorded.messages, juce::StringArray (stop ? "ConversionDone=0" : "ConversionDone=2"));
    }

    // Through the editor: the press asks the native question.
    import().doAddFilesToSong (urls (files), false);
    ASSERT_NE (import().getLoader(), nullptr);
    import().getLoader()->mouseDown (mouseEventAt (*import().getLoader(), { 10.0f, 10.0f }));
    EXPECT_EQ (boxes.questions, juce::StringArray ("STOP CONVERSION?"));
    boxes.answer (false);
    waitForImportEnd();
    EXPECT_EQ (currentSong().tracks.size(), 2);
}

// A press that reaches the overlay once every file is done, while the
// message thread is still busy and has not yet taken the import's end, is
// no press on the import: it asks no question and reaches the control
// beneath, here the mixer's page key, which shows its page.
TEST_F (MediaImportTest, APageKeyPressedAsTheImportEndsShowsItsPage)
{
    openWithSong();
    testkit::ScopedWindow window (*editor);
    testkit::SyntheticMouse mouse (*editor);
    ASSERT_NE (shownPage(), "panel_mixer");

    const std::vector<juce::File> files { fixture ("1.wav", AudioFileKind::wav), fixture ("2.wav", AudioFileKind::wav) };
    import().doAddFilesToSong (urls (files), false);
    auto* loader = import().getLoader();
    ASSERT_NE (loader, nullptr);

    // No messages meanwhile: "ConversionDone=" waits in the queue.
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (! loader->isFinished() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);
    ASSERT_TRUE (loader->isFinished());

    auto* key = editor->getWidgets().findAnywhere<juce::Component> ("btn_Tab_Mixer");
    ASSERT_NE (key, nullptr);
    mouse.click (editor->getLocalArea (key, key->getLocalBounds()).getCentre().toFloat());
    EXPECT_TRUE (boxes.questions.isEmpty()) << boxes.questions.joinIntoString (", ");

    waitForImportEnd();
    EXPECT_EQ (currentSong().tracks.size(), 2);
    EXPECT_TRUE (testkit::pumpUntil ([&] { return shownPage() == "panel_mixer"; }, 5000)) << shownPage();
    EXPECT_TRUE (boxes.questions.isEmpty()) << boxes.questions.joinIntoString (", ");
}

// A second import while one runs is refused with a message and adds nothing
// of its own; quitting during a conversion ends the worker before the
// editor is gone, leaves no partial file and lets the strips play again.
TEST_F (MediaImportTest, ASecondImportIsRefusedAndQuittingStopsTheWorker)
{
    openWithSong();
    const auto longFile = fixture ("long.flac", AudioFileKind::flac, 30.0);
    const auto other = fixture ("other.wav", AudioFileKind::wav);

    import().doAddFilesToSong (urls ({ longFile }), true);
    import().doAddFilesToSong (urls ({ other }), false);
    import().CreateMultipleSongsFromFileSelector (urls ({ other }));
    EXPECT_EQ (boxes.messages, juce::StringArray ("IMPORT IN PROGRESS", "IMPORT IN PROGRESS"));
    waitForImportEnd();
    EXPECT_EQ (trackFiles(), juce::StringArray (songFolder().getChildFile ("long.wav").getFullPathName()));
    EXPECT_EQ (setList().songs.size(), 1);

    for (int attempt = 0; attempt < 3; ++attempt)
    {
        import().doAddFilesToSong (urls ({ longFile }), true);
        testkit::pumpFor (attempt * 20);
        editor.reset();
        EXPECT_FALSE (processor->isLoading.load());

        for (const auto& f : songFolder().findChildFiles (juce::File::findFiles, false))
            EXPECT_FALSE (f.getFileName().startsWith (".")) << "left behind: " << f.getFileName();

        editor.reset (dynamic_cast<PluginProjectAudioProcessorEditor*> (processor->createEditor()));
        editor->getDialog().setNativeMessageBoxes (&boxes);
    }
}

// The mixer's add-files button: without songs it says so; with a song it
// asks for audio files from the remembered folder, remembers the new one and
// imports what was chosen; a cancelled chooser changes nothing.
TEST_F (MediaImportTest, TheAddFilesButtonAsksForAudioFiles)
{
    open();
    editor->dispatchUiEvent ({}, "btn_Mixer_AddFiles", 1.0);
    EXPECT_EQ (editor->getDialog().getTitle(), "THERE ARE NO SONGS");

    editor.reset();
    processor.reset();
    openWithSong();
    processor->SetGlobalOption ("ImportFileMethod", "3");
    const auto wav = fixture ("sub/kick.wav", AudioFileKind::wav);

    juce::String title, patterns;
    juce::Array<juce::URL> answer;
    import().chooseFiles = [&] (const juce::String& t, const juce::File&, const juce::String& p, auto done)
    {
        title = t;
        patterns = p;
        done (answer);
    };

    editor->dispatchUiEvent ({}, "btn_Mixer_AddFiles", 1.0);
    EXPECT_EQ (title, "Select file(s) to import");
    EXPECT_EQ (patterns, "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg");
    EXPECT_FALSE (import().isImporting());
    const auto before = processor->GetGlobalOption ("lastAudioFilesDirectory", {});

    answer = urls ({ wav });
    editor->dispatchUiEvent ({}, "btn_Mixer_AddFiles", 1.0);
    waitForImportEnd();
    EXPECT_EQ (trackFiles(), juce::StringArray (wav.getFullPathName()));
    EXPECT_NE (before, wav.getParentDirectory().getFullPathName());
    EXPECT_EQ (processor->GetGlobalOption ("lastAudioFilesDirectory", {}), wav.getParentDirectory().getFullPathName());
    EXPECT_EQ (editor->lastAudioFilesDirectory, wav.getParentDirectory().getFullPathName());
}

// "CREATEMULTI" with MIDI files: one song per file after the set list's
// songs, with the next IDs and positions, palette colours in turn, tempo,
// metre and length from the file and a copy of the file in the song's media
// folder; a file that is no MIDI file is named under "LOAD ERROR"; the set
// list is saved and its first song selected. Without a set list one is made.
TEST_F (MediaImportTest, MidiFilesBecomeSongsOfTheCurrentSetList)
{
    using testkit::at;
    using juce::MidiMessage;
    const auto tempo = [] (double bpm) { return at (MidiMessage::tempoMetaEvent ((int) (60000000.0 / bpm)), 0); };
    const auto note = [] (double tick) { return at (MidiMessage::noteOn (1, 60, (juce::uint8) 100), tick); };

    open();
    editor->getDialog().setNativeMessageBoxes (&boxes);
    importFolder = home.getChildFile ("imports");
    processor->setImportFolder (juce::URL (importFolder));

    const std::vector<juce::File> files {
        testkit::writeMidiFile (scratch().getChildFile ("midi/one.mid"),
                                testkit::midiFileBytes ({ testkit::midiTrack ({ tempo (100), note (9600) }) }, 480)),
        testkit::writeMidiFile (scratch().getChildFile ("midi/two.kar"),
                                testkit::midiFileBytes ({ testkit::midiTrack ({ at (MidiMessage::textMetaEvent (1, "@TThe Title"), 0),
                                                                                 at (MidiMessage::timeSignatureMetaEvent (6, 8), 0), note (960) }) },
                                                        960)),
        notAudio ("midi/broken.mid"),
        testkit::writeMidiFile (scratch().getChildFile ("midi/three.MID"),
                                testkit::midiFileBytes ({ testkit::midiTrack ({ tempo (60), note (480) }) }, 480)),
    };

    juce::String patterns;
    juce::Array<juce::URL> answer;
    import().chooseFiles = [&] (const juce::String&, const juce::File&, const juce::String& p, auto done)
    {
        patterns = p;
        done (answer);
    };

    // Cancelled: a set list is made, nothing else.
    pages().song->doSongAction (-1, "CREATEMULTI");
    EXPECT_EQ (patterns, "*.mid;*.kar");
    ASSERT_EQ (processor->setLists.size(), 1);
    EXPECT_EQ (setList().Name, "New Set List");
    EXPECT_TRUE (setList().songs.isEmpty());

    SongStructure& first = addSong (3, "Old");
    first.Position = 1;
    addSong (7, "Older").Position = 2;

    answer = urls (files);
    pages().song->doSongAction (-1, "CREATEMULTI");
    waitForImportEnd();

    ASSERT_EQ (setList().songs.size(), 5);
    struct Expected
    {
        const char* name;
        int id, position;
        double tempo;
        int bars, beats;
        double length;
        const char* file;
    };
    // Positions as the set-list page renumbers them (0, 1, 2 ...) once the
    // songs have joined after positions 1 and 2.
    const Expected expected[] = { { "one", 8, 2, 100.0, 4, 4, 12.0, "one.mid" },
                                  { "The Title", 9, 3, 120.0, 6, 8, 0.5, "two.kar" },
                                  { "three", 10, 4, 60.0, 4, 4, 1.0, "three.MID" } };
    for (int i = 0; i < 3; ++i)
    {
        const auto& e = expected[i];
        const auto& song = setList().songs[2 + i];
        SCOPED_TRACE (e.name);
        EXPECT_EQ (song.Name, e.name);
        EXPECT_EQ (song.ID, e.id);
        EXPECT_EQ (song.Position, e.position);
        EXPECT_EQ (song.UUID.length(), 32);
        EXPECT_EQ (song.Color, backgroundColorPalette[(size_t) i]);
        EXPECT_NEAR (song.Tempo, e.tempo, 0.01);
        EXPECT_EQ (song.divBars, e.bars);
        EXPECT_EQ (song.divBeats, e.beats);
        EXPECT_NEAR (song.maxLength, e.length, 0.01);
        const auto copy = localMediaFile (song.midifileURL);
        EXPECT_EQ (copy, MediaFolders::songMediaFolder (importFolder, setList(), song).getChildFile (e.file));
        EXPECT_TRUE (copy.hasIdenticalContentTo (files[i < 2 ? (size_t) i : 3u]));
    }

    EXPECT_EQ (boxes.messages, juce::StringArray ("LOAD ERROR"));
    EXPECT_EQ (boxes.texts, juce::StringArray ("The following files could not be loaded:\nbroken.mid (it is not a MIDI file)"));
    EXPECT_EQ (processor->getCurrentSongID(), 3);
    EXPECT_EQ (processor->GetGlobalOption ("lastAudioFilesDirectory", {}), files[0].getParentDirectory().getFullPathName());

    // The set list was written with its new songs.
    const auto library = dataFolder().getChildFile ("Tovrana2SetLists.xml");
    EXPECT_TRUE (testkit::pumpUntil ([&] { return library.loadFileAsString().contains ("The Title"); }, 10000));
}

// A set list, songs, stems and MIDI files named with a "~": converted stems
// and the MIDI files of new songs go into the songs' folders below the import
// folder, never into a home folder or the working folder.
TEST_F (MediaImportTest, FilesAndSongsNamedWithATildeGoBelowTheImportFolder)
{
    openWithSong();
    testkit::ScratchWorkingFolder cwd (scratch().getChildFile ("cwd"));
    processor->SetGlobalOption ("ImportFileMethod", "2");
    juce::Array<juce::URL> answer;
    import().chooseFiles = [&] (const juce::String&, const juce::File&, const juce::String&, auto done) { done (answer); };

    int songID = 1;
    for (const auto& name : testkit::namesWithATilde())
    {
        SCOPED_TRACE (name);
        setList().Name = name;
        addSong (++songID, name);
        pages().song->doSongAction (songID, "SELECT");
        const testkit::SineSpec tone { 44100.0, 2, 0.5, 440.0, 0.5f, 16 };
        const auto wav = testkit::writeSineFile (testkit::fileIn (scratch(), name + ".wav"), AudioFileKind::wav, tone);
        const auto flac = testkit::writeSineFile (testkit::fileIn (scratch(), name + ".flac"), AudioFileKind::flac, tone);

        import().AddFilesToSongWithRequests (urls ({ wav, flac }));
        waitForImportEnd();
        EXPECT_TRUE (songFolder().isAChildOf (importFolder)) << songFolder().getFullPathName();
        EXPECT_EQ (trackFiles(), juce::StringArray (testkit::fileIn (songFolder(), name + ".wav").getFullPathName(),
                                                    testkit::fileIn (songFolder(), name + " (2).wav").getFullPathName()));

        const auto midi = testkit::writeMidiFile (testkit::fileIn (scratch(), name + ".mid"),
                                                  testkit::midiFileBytes ({ testkit::midiTrack ({ testkit::at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 480) }) }, 480));
        answer = urls ({ midi });
        pages().song->doSongAction (-1, "CREATEMULTI");
        waitForImportEnd();
        const SongStructure* made = nullptr;
        for (const auto& s : setList().songs)
            if (localMediaFile (s.midifileURL).getFileName() == name + ".mid")
                made = &s;
        ASSERT_NE (made, nullptr) << boxes.texts.joinIntoString ("\n");
        const auto copy = localMediaFile (made->midifileURL);
        EXPECT_EQ (copy, testkit::fileIn (MediaFolders::songMediaFolder (importFolder, setList(), *made), name + ".mid"));
        EXPECT_TRUE (copy.isAChildOf (importFolder)) << copy.getFullPathName();
        EXPECT_TRUE (copy.hasIdenticalContentTo (midi));
        EXPECT_TRUE (boxes.messages.isEmpty()) << boxes.texts.joinIntoString ("\n");
    }
    EXPECT_TRUE (cwd.contents().isEmpty()) << cwd.contents().joinIntoString (", ");
}

// An import folder whose path the joins do not keep ("imports/.") names no
// media folder for a song: a converted import is refused before it starts,
// songs from MIDI files name the reason, and nothing is written (the folder's
// path used to come back as "/", the filesystem root).
TEST_F (MediaImportTest, WithNoMediaFolderForTheSongNothingIsWrittenAndTheReasonIsShown)
{
    openWithSong();
    const juce::File unusable (importFolder.getFullPathName() + "/.");
    processor->setImportFolder (juce::URL (unusable));
    processor->SetGlobalOption ("ImportFileMethod", "2");
    const auto reason = "no media folder for the song can be made in the import folder \"" + unusable.getFullPathName() + "\"";

    // Names that nothing else writes, so that the root is checked for them alone.
    const auto wav = fixture ("tovrana-no-media-folder.wav", AudioFileKind::wav);
    import().AddFilesToSongWithRequests (urls ({ wav }));
    EXPECT_FALSE (import().isImporting());
    EXPECT_FALSE (processor->isLoading.load());
    waitForImportEnd();
    EXPECT_TRUE (currentSong().tracks.isEmpty());
    EXPECT_EQ (boxes.messages, juce::StringArray ("ERROR!")) << boxes.messages.joinIntoString (", ");
    EXPECT_EQ (boxes.texts, juce::StringArray ("The files were not added: " + reason + ".")) << boxes.texts.joinIntoString ("\n");

    const auto midi = testkit::writeMidiFile (scratch().getChildFile ("tovrana-no-media-folder.mid"),
                                              testkit::midiFileBytes ({ testkit::midiTrack ({ testkit::at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 480) }) }, 480));
    import().chooseFiles = [&] (const juce::String&, const juce::File&, const juce::String&, auto done) { done (urls ({ midi })); };
    pages().song->doSongAction (-1, "CREATEMULTI");
    waitForImportEnd();
    EXPECT_EQ (setList().songs.size(), 1);
    EXPECT_EQ (boxes.messages, juce::StringArray ({ "ERROR!", "LOAD ERROR" })) << boxes.messages.joinIntoString (", ");
    EXPECT_EQ (boxes.texts[1], "The following files could not be loaded:\ntovrana-no-media-folder.mid (" + reason + ")");

    for (const auto* name : { "tovrana-no-media-folder.wav", "tovrana-no-media-folder.mid" })
        EXPECT_FALSE (juce::File ("/").getChildFile (name).exists()) << name;
    EXPECT_EQ (importFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

// After songs were reordered the set list's first record is not the first
// card: the song selected after the import is the first card the page shows.
TEST_F (MediaImportTest, SongsFromMidiFilesSelectTheFirstCardThePageShows)
{
    openWithSong();
    addSong (2, "Opener").Position = 0; // moved before "Song 1"
    setList().songs[0].Position = 1;
    pages().setList->CreateSetListPage();

    const auto note = testkit::at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 960);
    const auto file = testkit::writeMidiFile (scratch().getChildFile ("midi/new.mid"),
                                              testkit::midiFileBytes ({ testkit::midiTrack ({ note }) }));
    import().CreateMultipleSongsFromFileSelector (urls ({ file }));
    waitForImportEnd();

    ASSERT_EQ (setList().songs.size(), 3);
    auto& cards = pages().setList->songCards;
    const TVSongComponent* firstCard = nullptr;
    for (auto* card : cards)
        if (card->getBounds() == pages().setList->slotBounds (0))
            firstCard = card;
    ASSERT_NE (firstCard, nullptr);
    EXPECT_EQ (firstCard->song->Name, "Opener");
    EXPECT_EQ (processor->getCurrentSongID(), 2);
}
