// The typed interface through which the editor's pages change the engine:
// values of tracks and subgroups reach the records and the audio, saves
// write the library, and the notices of files set aside are given once.
#include "support/TestKit.h"

#include "engine/ChannelStripCore.h"
#include "engine/PluginProcessor.h"
#include "engine/SubGroupCore.h"
#include "library/TimeText.h"

#include <limits>
#include <vector>

using namespace TV2DataSets;
using Value = TV2EngineControl::TrackValue;
using GroupValue = TV2EngineControl::SubGroupValue;

namespace
{
// Drives the processor through its TV2EngineControl interface and checks each change at both ends:
// in the song's stored record, and in the atomics that the strip's chain or the subgroup's bus
// holds. open() builds the smallest library that lets a track be addressed, and tests that use it
// end by deleting the strips. The test of notices builds its own processor instead, because its
// damaged files must be on disk before the constructor runs. Timecode formatting is tested at the
// end without the fixture, as it needs no processor.
class EngineControlTest : public testkit::TempHomeTest
{
protected:
    juce::File dataFolder() const { return home.getChildFile (".config/Varnook Sonics/Tovrana2"); }

    /** A processor with one set list, one song and one track (ID 5) whose
        strip is built (its file is missing, which changes nothing here). */
    void open()
    {
        processor = std::make_unique<PluginProjectAudioProcessor>();
        processor->addNewSetList ("Gig");
        SongStructure song;
        song.ID = 3;
        song.UUID = juce::Uuid().toString();
        // The local song has been moved from, so the track must go into this reference to the
        // stored one.
        auto& added = processor->setLists.getLast().songs.add (std::move (song));
        TrackStructure track;
        track.ID = 5;
        track.UUID = juce::Uuid().toString();
        trackRecord = &added.tracks.add (std::move (track));
        // Tracks are looked up in the current song, so ID 5 can be reached only after this
        // selection.
        processor->selectSongByID (3);
        core = processor->addChannelStrip (*trackRecord);
        // A fatal assertion needs a function that returns void, and it leaves open() only, not the
        // test that called it.
        ASSERT_NE (core, nullptr);
    }

    void TearDown() override
    {
        // The processor goes before the base fixture is torn down; trackRecord points into its set
        // lists and is invalid from here on.
        processor.reset();
        testkit::TempHomeTest::TearDown();
    }

    std::unique_ptr<PluginProjectAudioProcessor> processor;
    // Not owned: null until open(), then a record inside the processor's set lists.
    TrackStructure* trackRecord = nullptr;
    TVChannelStripCore* core = nullptr;
};
} // namespace

TEST_F (EngineControlTest, TrackValuesReachTheRecordAndTheStripsChain)
{
    open();
    TV2EngineControl& engine = *processor;
    auto& chain = core->chain;

    const auto& t = *trackRecord;

    // Each value, and what then holds of the record and of the strip's chain.
    const struct
    {
        Value which;
        double value;
        // Captures by reference, so it reads the record and the chain when called, after the value
        // has been set.
        std::function<bool()> holds;
    } cases[] = {
        { Value::volume, 0.25, [&] { return t.volume == 0.25f && chain.fader.volume.load() == 0.25f; } },
        { Value::volume, 7.0, [&] { return t.volume == 1.0f && chain.fader.volume.load() == 1.0f; } },
        { Value::pan, 0.0, [&] { return t.pan == 0.0f && chain.panRight.load() == 0.0f; } },
        { Value::sendA, 0.5, [&] { return t.sendA == 0.5f && chain.sendA.load() == 0.5f; } },
        { Value::sendB, 0.75, [&] { return t.sendB == 0.75f && chain.sendB.load() == 0.75f; } },
        { Value::phase, 1.0, [&] { return t.phase < 0.0f && chain.phase.load() < 0.0f; } },
        { Value::phase, 0.0, [&] { return t.phase > 0.0f && chain.phase.load() > 0.0f; } },
        { Value::mute, 1.0, [&] { return t.toggleMute && chain.fader.muteFactor.load() == 0.0f; } },
        { Value::solo, 1.0, [&] { return t.toggleSolo; } },
        { Value::dynamics, 1.0, [&] { return t.toggleDyn && chain.dynamics.dynamicsActive.load(); } },
        { Value::equaliser, 1.0, [&] { return t.toggleEq && ! chain.equalizer.bypass.load(); } },
    };

    // The cases share one strip and run in order, so state carries over: volume 7.0 is limited to
    // 1.0 and stays there for the checks below. The fractions used are exact in binary, which
    // allows comparison with ==.
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.which);
        ASSERT_TRUE (engine.setTrackValue (5, c.which, c.value));
        EXPECT_TRUE (c.holds());
    }

    EXPECT_FALSE (engine.setTrackValue (6, Value::volume, 0.5)) << "no such track";
    // NaN is refused outright, whereas the out-of-range 7.0 above was accepted and limited.
    EXPECT_FALSE (engine.setTrackValue (5, Value::volume, std::numeric_limits<double>::quiet_NaN()));
    // Still the 1.0 left by the second case, so neither refused call touched the record.
    EXPECT_EQ (trackRecord->volume, 1.0f);

    processor->selectSongByID (99);
    EXPECT_FALSE (engine.setTrackValue (5, Value::volume, 0.5)) << "no current song";
    processor->deleteChannelStrips();
}

TEST_F (EngineControlTest, SubgroupValuesReachTheRecordAndTheBus)
{
    open();
    TV2EngineControl& engine = *processor;
    auto& group = engine.getSubGroupCore (4);
    EXPECT_EQ (group.index, 4);
    EXPECT_EQ (engine.getNumSubGroups(), 8);

    ASSERT_TRUE (engine.setSubGroupValue (4, GroupValue::volume, 0.5));
    EXPECT_EQ (group.groupData->Volume, 0.5f);
    EXPECT_EQ (group.fader.volume.load(), 0.5f);

    ASSERT_TRUE (engine.setSubGroupValue (4, GroupValue::mute, 1.0));
    EXPECT_TRUE (group.groupData->toggleMute);
    // The fader keeps mute as a gain factor, the reverse of the record's flag: true becomes 0.0.
    EXPECT_EQ (group.fader.muteFactor.load(), 0.0f);

    ASSERT_TRUE (engine.setSubGroupValue (4, GroupValue::pitchShiftDefeat, 1.0));
    EXPECT_TRUE (group.groupData->PitchShiftDefeat);
    EXPECT_TRUE (group.bus.pitchShiftDefeat.load());

    // Indices are zero-based, so with 8 subgroups 7 is the last; 8 and -1 are the nearest values
    // outside.
    EXPECT_FALSE (engine.setSubGroupValue (8, GroupValue::mute, 1.0));
    EXPECT_FALSE (engine.setSubGroupValue (-1, GroupValue::mute, 1.0));
    processor->deleteChannelStrips();
}

TEST_F (EngineControlTest, SaveRequestsWriteTheLibraryFile)
{
    open();
    TV2EngineControl& engine = *processor;
    const auto library = dataFolder().getChildFile ("Tovrana2SetLists.xml");
    // Removed first, so that finding the file later proves the request wrote it.
    library.deleteFile();

    // The file is written in the background; the caller hears the result
    // once, when the write has finished.
    const auto saveNow = [&] (TV2EngineControl::SaveRequest what) {
        std::vector<bool> results;
        engine.requestSave (what, {}, [&results] (bool written) { results.push_back (written); });
        // The callback holds a reference to the local results, so the write must finish before
        // this lambda returns.
        processor->fileManager->waitForPendingSaves();
        // Exactly one true passes; no call, a failure or a second call does not.
        return results == std::vector<bool> { true };
    };

    EXPECT_TRUE (saveNow (TV2EngineControl::SaveRequest::wholeLibrary));
    EXPECT_TRUE (library.existsAsFile());

    processor->getCurrentSong()->Name = "Renamed";
    EXPECT_TRUE (saveNow (TV2EngineControl::SaveRequest::currentSong));
    EXPECT_TRUE (library.loadFileAsString().contains ("Renamed"));
    processor->deleteChannelStrips();
}

// Each store's unreadable file is set aside at start-up; the notices come
// once, whoever asks first, even though the options are read twice while
// the processor starts.
TEST_F (EngineControlTest, NoticesOfFilesSetAsideAreGivenOnce)
{
    ASSERT_TRUE (dataFolder().createDirectory());
    // Two kinds of unreadable content: markup declaring an external entity here, and text that is
    // not XML at all below.
    dataFolder().getChildFile ("Tovrana2.globals")
        .replaceWithText ("<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><PROPERTIES/>");
    dataFolder().getChildFile ("Tovrana2.midimap").replaceWithText ("garbage");

    processor = std::make_unique<PluginProjectAudioProcessor>();
    TV2EngineControl& engine = *processor;

    const auto notices = engine.takePendingNotices();
    // Fatal, because the lines below index both notices.
    ASSERT_EQ (notices.size(), 2u);
    EXPECT_EQ (notices[0].title, "SETTINGS ERROR");
    EXPECT_TRUE (notices[0].text.contains ("Tovrana2.globals.unreadable")) << notices[0].text;
    EXPECT_EQ (notices[1].title, "MIDI MAP ERROR");
    EXPECT_TRUE (notices[1].text.contains ("Tovrana2.midimap.unreadable")) << notices[1].text;

    EXPECT_TRUE (engine.takePendingNotices().empty());
}

TEST_F (EngineControlTest, PositionsAndLevelsAreReadFromTheEnginesAtomics)
{
    open();
    TV2EngineControl& engine = *processor;
    processor->prepareToPlay (48000.0, 256);
    // A position in samples: 96000 at the prepared 48000 Hz is 2.0 seconds.
    processor->playPosition = 96000.0;
    EXPECT_DOUBLE_EQ (engine.getPlayPositionSeconds(), 2.0);

    processor->selectedTrackLevels[1] = 0.5f;
    EXPECT_EQ (engine.getSelectedTrackLevel (1), 0.5f);
    // Index 7 falls back to channel 1, the one set to 0.5 above, and not to channel 0.
    EXPECT_EQ (engine.getSelectedTrackLevel (7), 0.5f) << "limited to the two channels";
    processor->deleteChannelStrips();
}

TEST (TimeText, PositionsReadAsHoursMinutesSecondsAndHundredths)
{
    // Hundredths are cut, not rounded: 3599.999 stays at 59:59.99 instead of turning into an hour.
    // Yet 0.29 must read .29, although 0.29 * 100 is slightly below 29 in a double, so bare
    // truncation would give .28. Negative and NaN input read as zero, and huge values stop at
    // 99:59:59.99.
    const struct
    {
        double seconds;
        const char* text;
    } cases[] = {
        { 0.0, "00:00:00.00" },       { 62.5, "00:01:02.50" },     { 0.29, "00:00:00.29" },
        { 3599.999, "00:59:59.99" },  { 3723.04, "01:02:03.04" },  { -5.0, "00:00:00.00" },
        { std::numeric_limits<double>::quiet_NaN(), "00:00:00.00" }, { 1.0e12, "99:59:59.99" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TimeText::secondsToTimecode (c.seconds), juce::String (c.text)) << c.seconds;
}
