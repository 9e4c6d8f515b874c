// Keyboard shortcuts on the real window (key events through its peer, as
// the windowing system delivers them), files dropped onto it, and stepping
// from track to track by stored position.
#include "editor/EditorTestSupport.h"

#include "widgets/VrnAnimatedMetronome.h"
#include "widgets/VrnDialogWindow.h"

#include <cmath>

using namespace editortest;
using namespace TV2DataSets;

namespace
{
class KeyboardAndDropTest : public EditorTest
{
protected:
    void openOnDesktop()
    {
        open();
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_NE (editor->getPeer(), nullptr);
    }

    /** Every event the shortcuts hand to the dispatcher, instead of the
        dispatcher, as "id=value". */
    void recordDispatches()
    {
        ui().onValueChanged = [this] (const juce::String&, const juce::String& id, double value)
        { dispatched.add (id + "=" + juce::String (value)); };
    }

    bool pressKey (int code, juce::ModifierKeys mods = {})
    {
        return editor->getPeer()->handleKeyPress (juce::KeyPress (code, mods, (juce::juce_wchar) code));
    }

    void addSongWithTracks (std::initializer_list<int> positions)
    {
        processor->prepareToPlay (48000.0, 256);
        processor->addNewSetList ("Gig");
        SongStructure song;
        song.ID = 1;
        song.UUID = juce::Uuid().toString();
        song.maxLength = 10.0;
        int id = 1;
        for (auto position : positions)
        {
            TrackStructure track;
            track.ID = id++;
            track.Position = position;
            track.lengthSeconds = 10.0;
            song.tracks.add (std::move (track));
        }
        processor->setLists.getLast().songs.add (std::move (song));
        processor->selectSongByID (1);
    }

    juce::StringArray dispatched;
};

constexpr auto none = 0;
constexpr auto shift = juce::ModifierKeys::shiftModifier;
constexpr auto ctrl = juce::ModifierKeys::ctrlModifier;
constexpr auto alt = juce::ModifierKeys::altModifier;
} // namespace

// Each key with its modifiers: what reaches the dispatcher, the cursor step
// the press leaves, and whether the key counts as used (keys the editor
// does not use are left to others).
TEST_F (KeyboardAndDropTest, ShortcutsActAsTheirControls)
{
    openOnDesktop();
    recordDispatches();
    int metronomeClicks = 0;
    pages().metronome->getPendulum()->onClick = [&] { ++metronomeClicks; };

    const struct
    {
        int key;
        int mods;
        const char* dispatches;
        double step;
        bool used;
        int clicks = 0;
    } cases[] = {
        { juce::KeyPress::spaceKey, none, "btn_MMC_Play=1", 1.0, true },
        { juce::KeyPress::spaceKey, shift, "", 1.0, false },
        { juce::KeyPress::leftKey, none, "btn_MMC_PrevMarker=0", 1.0, true },
        { juce::KeyPress::rightKey, none, "btn_MMC_NextMarker=0", 1.0, true },
        { juce::KeyPress::leftKey, ctrl, "", 0.1, false },
        { juce::KeyPress::pageUpKey, none, "btn_Mixer_PrevSong=0", 1.0, true },
        { juce::KeyPress::pageDownKey, none, "btn_Mixer_NextSong=0", 1.0, true },
        { juce::KeyPress::pageDownKey, alt, "", 1.0, false },
        { juce::KeyPress::endKey, none, "btn_ContinuousPlayback=1", 1.0, true },
        { '+', none, "btn_TimeLine_CursorRight=0", 1.0, true },
        { '+', ctrl, "btn_TimeLine_CursorRight=0", 0.1, true },
        { '+', shift, "btn_TimeLine_CursorRight=0 btn_TimeLine_ZoomIn=0", 1.0, true },
        { '-', shift, "btn_TimeLine_CursorLeft=0 btn_TimeLine_ZoomOut=0", 1.0, true },
        { '-', none, "btn_TimeLine_CursorLeft=0", 1.0, true },
        { 'c', none, "", 1.0, true, 1 },
        { 'C', shift, "", 1.0, true, 1 },
        { 'C', none, "", 1.0, true, 1 }, // caps lock
        { 'c', ctrl, "", 0.1, false },   // copy, not the metronome
        { 'c', alt, "", 1.0, false },
        { 'a', none, "", 1.0, false },
        { juce::KeyPress::F1Key, none, "", 1.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " mods " + juce::String (c.mods));
        dispatched.clear();
        const auto clicksBefore = metronomeClicks;

        EXPECT_EQ (pressKey (c.key, juce::ModifierKeys (c.mods)), c.used);
        EXPECT_EQ (dispatched.joinIntoString (" "), juce::String (c.dispatches));
        EXPECT_EQ (pages().timeline->cursorStep, c.step);
        EXPECT_EQ (metronomeClicks - clicksBefore, c.clicks);
    }

    // Space and End toggle from the state shown.
    ui().Update ("btn_MMC_Play", 1.0, juce::dontSendNotification);
    processor->SetGlobalOption ("ContinuousPlayback", "1");
    dispatched.clear();
    pressKey (juce::KeyPress::spaceKey);
    pressKey (juce::KeyPress::endKey);
    EXPECT_EQ (dispatched.joinIntoString (" "), "btn_MMC_Play=0 btn_ContinuousPlayback=0");
}

// Through the real dispatcher: Space starts and stops the current song.
// After another component took the keys, "grabKeyboardFocus" gives them
// back to the editor, so the shortcuts work again.
TEST_F (KeyboardAndDropTest, SpacePlaysAndStopsAndTheFocusComesBack)
{
    openOnDesktop();
    addSongWithTracks ({ 1 });

    EXPECT_TRUE (pressKey (juce::KeyPress::spaceKey));
    EXPECT_TRUE (processor->isPlaying());
    EXPECT_TRUE (pressKey (juce::KeyPress::spaceKey));
    EXPECT_FALSE (processor->isPlaying());

    editor->toFront (true);
    editor->grabKeyboardFocus();
    if (! testkit::pumpUntil ([this] { return editor->hasKeyboardFocus (false); }, 3000))
        GTEST_SKIP() << "the display gives this window no keyboard focus";

    juce::TextEditor field;
    field.setBounds (0, 0, 100, 20);
    ui().addAndMakeVisible (field);
    field.grabKeyboardFocus();
    ASSERT_TRUE (testkit::pumpUntil ([&] { return field.hasKeyboardFocus (false); }));

    editor->sendActionMessage ("grabKeyboardFocus");
    EXPECT_TRUE (testkit::pumpUntil ([this] { return editor->hasKeyboardFocus (false); }));
}

// As in the program: Space plays a song to its stop marker, the engine's
// "StopTransport" reaches the editor's handler soon after the block, and
// Space plays on from there. A marker at the end of a block leaves the
// position on it when the stop comes at once.
TEST_F (KeyboardAndDropTest, SpaceAfterAStopMarkerPlaysOnPastIt)
{
    openOnDesktop();
    constexpr int block = 256;
    constexpr juce::int64 markerSample = 40 * block;
    addSongWithTracks ({ 1 });
    auto& song = *processor->getCurrentSong();
    for (auto& track : song.tracks)
        track.lengthSamples = (juce::uint64) (track.lengthSeconds * 48000.0);
    processor->refreshSongLength();
    MarkerEventStruct stop;
    stop.Time = std::nextafter ((double) markerSample / 48000.0, 1.0);
    stop.jumpEvent = true;
    stop.jumpToWhat = 2;
    song.markers.add (stop);

    // Whatever the engine asked of the message thread so far, carried out.
    const auto carryOutMessages = [this]
    {
        processor->messageQueue.deliverPending();
        return testkit::pumpPosted();
    };
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const auto playBlock = [&]
    {
        processor->processBlock (buffer, midi);
        return carryOutMessages();
    };
    ASSERT_TRUE (carryOutMessages()); // the song shown, as after audio preparation

    pressKey (juce::KeyPress::spaceKey);
    for (int b = 0; b < 100 && processor->isPlaying(); ++b)
        ASSERT_TRUE (playBlock());
    ASSERT_FALSE (processor->isPlaying()) << "the stop marker stopped the song";
    ASSERT_EQ (ui().GetValue ("btn_MMC_Play"), 0.0);
    const auto stoppedAt = processor->playPosition.load();
    EXPECT_EQ (stoppedAt, (double) markerSample);

    pressKey (juce::KeyPress::spaceKey);
    for (int b = 0; b < 20; ++b)
        ASSERT_TRUE (playBlock());
    EXPECT_TRUE (processor->isPlaying());
    EXPECT_EQ (ui().GetValue ("btn_MMC_Play"), 1.0);
    EXPECT_EQ (processor->playPosition.load(), stoppedAt + 20 * block);
}

// Only audio and MIDI files are taken, whatever the case of their
// extensions; one other file refuses the whole drag.
TEST_F (KeyboardAndDropTest, OnlyAudioAndMidiFilesAreAccepted)
{
    open();
    const struct
    {
        juce::StringArray files;
        bool accepted;
    } cases[] = {
        { { "/m/a.wav", "/m/notes.txt" }, false },
        { { "/m/A.WAV", "/m/B.KAR" }, true },
        { { "/m/x.flac", "/m/y.mid", "/m/z.aiff", "/m/w.Ogg", "/m/v.mp3", "/m/u.aif" }, true },
        { { "/m/wav" }, false },
        { { "/m/a.wav.zip" }, false },
        { {}, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (editor->isInterestedInFileDrag (c.files), c.accepted) << c.files.joinIntoString (" ");
}

// Audio files dropped with no song to take them say so and change nothing;
// with a song the mixer shows, and MIDI files then show the set list.
TEST_F (KeyboardAndDropTest, DroppedFilesGoToTheirPagesOrSayWhyNot)
{
    // No song (no set list either): a new song takes the files.
    open();
    pages().mediaImport->askHowToImport = [] (auto) {}; // no answer: nothing imported
    editor->filesDropped ({ "/m/a.wav", "/m/b.wav" }, 10, 10);
    ASSERT_NE (processor->getCurrentSong(), nullptr);
    EXPECT_EQ (processor->getCurrentSong()->Name, "New Song");
    EXPECT_EQ (processor->setLists.getLast().Name, "New Set List");
    EXPECT_TRUE (testkit::pumpUntil ([this] { return shownPage() == "panel_mixer"; }));

    addSongWithTracks ({ 1 });
    editor->getNavigation().showPage ("panel_main");
    ASSERT_TRUE (testkit::pumpUntil ([this] { return shownPage() == "panel_main"; }));
    editor->filesDropped ({ "/m/a.wav" }, 10, 10);
    EXPECT_TRUE (testkit::pumpUntil ([this] { return shownPage() == "panel_mixer"; }));

    editor->filesDropped ({ "/m/a.wav", "/m/c.MID" }, 10, 10);
    EXPECT_TRUE (testkit::pumpUntil ([this] { return shownPage() == "panel_setlist"; }));
}

// Stepping follows the stored positions, gaps and all, without wrapping.
TEST (TrackStepping, TheNeighbourTrackIsFoundByStoredPosition)
{
    SongStructure song;
    for (const auto position : { 10, 1, 2 })
    {
        TrackStructure track;
        track.ID = position * 100;
        track.Position = position;
        song.tracks.add (std::move (track));
    }

    const struct
    {
        int from, direction, expectedID; // 0: none
    } cases[] = {
        { 2, 1, 1000 }, { 1, 1, 200 }, { 10, 1, 0 }, { 10, -1, 200 }, { 1, -1, 0 }, { 5, -1, 200 },
    };

    for (const auto& c : cases)
    {
        const auto* found = KeyboardAndDrop::findNeighbourTrack (song, c.from, c.direction);
        EXPECT_EQ (found != nullptr ? found->ID : 0, c.expectedID) << c.from << " " << c.direction;
    }
}
