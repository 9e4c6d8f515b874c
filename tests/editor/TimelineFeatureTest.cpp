// The editor's timeline: the song shown on it, the cursor and zoom buttons,
// the cursor's marker jumps, markers added and deleted on the timeline kept
// in step with the song, the switches stored in the song, marker navigation
// and the waveform behind the markers.
#include "editor/EditorTestSupport.h"

#include "engine/VrnSimpleMetronome.h"
#include "widgets/TimeLineX2.h"
#include "widgets/VrnAnimatedMetronome.h"
#include "widgets/WidgetTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace editortest;

namespace
{
TV2DataSets::MarkerEventStruct markerAt (double seconds, double jumpTo = -1.0)
{
    TV2DataSets::MarkerEventStruct m;
    m.Time = seconds;
    m.jumpEvent = jumpTo >= 0.0;
    m.jumpToSeconds = jumpTo;
    return m;
}
} // namespace

class TimelineFeatureTest : public EditorTest
{
protected:
    /** A 100-second song at 120 BPM in 4/4, current, shown on the timeline.
        Its length is that of its one track (without a file), as the mixer
        page works it out again whenever it rebuilds. */
    void openWithSong (std::initializer_list<TV2DataSets::MarkerEventStruct> markers = {})
    {
        song = &openWithTimedSong (100.0, markers);
        processor->selectSongByID (1);
        ASSERT_EQ (processor->getCurrentSong(), song);
        feature().showSong();
    }

    TimelineFeature& feature() const { return *pages().timeline; }
    TimeLineX2& timeline() const { return feature().getTimeline(); }
    double position() const { return processor->getPlayPositionSeconds(); }
    void press (const juce::String& id) { editor->dispatchUiEvent ({}, id, 1.0); }

    TV2DataSets::SongStructure* song = nullptr;
};

TEST_F (TimelineFeatureTest, TheTimelineShowsTheSongsLengthMarkersAndViewSettings)
{
    openWithSong ({ markerAt (10.0), markerAt (42.5) });
    EXPECT_EQ (timeline().lengthSeconds, 100.0f);
    ASSERT_EQ (timeline().markers.size(), 2);
    EXPECT_EQ (timeline().markers[1].seconds, 42.5f);
    EXPECT_EQ (timeline().displayType, song->timeLineType);
    EXPECT_EQ (timeline().getParentComponent(), page ("panel_main"));
    EXPECT_EQ (timeline().getBounds(), juce::Rectangle<int> (50, 0, 924, 100));

    // Without a length the timeline is cleared to one second.
    song->maxLength = 0.0;
    feature().showSong();
    EXPECT_EQ (timeline().lengthSeconds, 1.0f);
    EXPECT_TRUE (timeline().markers.isEmpty());
}

TEST_F (TimelineFeatureTest, CursorButtonsStepByBeatInMeasuresAndByTheCursorStepInTimecode)
{
    openWithSong();
    timeline().displayType = 1;
    timeline().Recalculate();

    const struct
    {
        int displayType;
        double cursorStep, from;
        const char* button;
        double to;
    } cases[] = {
        { 1, 0.1, 2.0, "btn_TimeLine_CursorLeft", 1.5 },   { 1, 0.1, 2.2, "btn_TimeLine_CursorLeft", 1.5 },
        { 1, 0.1, 2.6, "btn_TimeLine_CursorLeft", 2.0 },   { 1, 0.1, 1.5, "btn_TimeLine_CursorRight", 2.0 },
        { 1, 0.1, 2.2, "btn_TimeLine_CursorRight", 2.5 },  { 1, 0.1, 0.2, "btn_TimeLine_CursorLeft", 0.0 },
        { 1, 0.1, 99.9, "btn_TimeLine_CursorRight", 100.0 }, { 0, 0.1, 0.05, "btn_TimeLine_CursorLeft", 0.0 },
        { 0, 0.1, 5.0, "btn_TimeLine_CursorRight", 5.1 },  { 0, 1.0, 5.0, "btn_TimeLine_CursorRight", 6.0 },
        { 0, 1.0, 5.0, "btn_TimeLine_CursorLeft", 4.0 },   { 2, 0.1, 5.0, "btn_TimeLine_CursorRight", 5.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.button) + " from " + juce::String (c.from) + " in type "
                      + juce::String (c.displayType));
        timeline().displayType = c.displayType;
        feature().cursorStep = c.cursorStep;
        processor->setPlayPosition (c.from);
        press (c.button);
        EXPECT_NEAR (position(), c.to, 1.0e-4);
    }
}

TEST_F (TimelineFeatureTest, ZoomButtonsZoomWithinTheLimitsAndStoreTheZoomInTheSong)
{
    openWithSong();
    const auto step = timeline().zoomStep;

    press ("btn_TimeLine_ZoomOut");
    EXPECT_EQ (timeline().zoom, 1.0f);

    press ("btn_TimeLine_ZoomIn");
    EXPECT_FLOAT_EQ (timeline().zoom, 1.0f + step);
    EXPECT_FLOAT_EQ (song->timeLineZoom, 1.0f + step);

    for (int i = 0; i < 100; ++i)
        press ("btn_TimeLine_ZoomIn");
    EXPECT_EQ (timeline().zoom, timeline().maxZoom);

    song->timeLineZoom = 3.0f;
    press ("btn_TimeLine_ZoomIn"); // at the limit: nothing reported
    EXPECT_EQ (song->timeLineZoom, 3.0f);

    // An unknown button of the family does nothing and ends the dispatch.
    press ("btn_TimeLine_Other");
    EXPECT_EQ (timeline().zoom, timeline().maxZoom);
}

TEST_F (TimelineFeatureTest, ACursorClickOnAJumpingMarkerJumpsOnlyWhilePlaying)
{
    // 10 s jumps to 20 s, 20 s jumps to 5 s: while playing, a click at 10 s
    // chains both jumps in list order.
    openWithSong ({ markerAt (10.0, 20.0), markerAt (20.0, 5.0) });

    const struct
    {
        bool playing;
        double click, expected;
    } cases[] = { { true, 10.0, 5.0 }, { true, 10.002, 10.002 }, { false, 10.0, 10.0 }, { true, 20.0, 5.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.click) + (c.playing ? " playing" : " stopped"));
        processor->playing = c.playing;
        timeline().onCursorMoved (c.click);
        EXPECT_NEAR (position(), c.expected, 1.0e-6);
    }

    // On a long song the jump lands on its millisecond.
    song->maxLength = 3600.0;
    song->markers.add (markerAt (1234.567, 2345.678));
    processor->playing = true;
    timeline().onCursorMoved (1234.567);
    EXPECT_NEAR (position(), 2345.678, 1.0e-6);
    song->markers.remove (song->markers.size() - 1);

    // In the opposite order the chain stops after the first jump.
    song->markers.move (1, 0);
    processor->playing = true;
    timeline().onCursorMoved (10.0);
    EXPECT_NEAR (position(), 20.0, 1.0e-6);
    processor->playing = false;
}

TEST_F (TimelineFeatureTest, MarkersAddedAndDeletedOnTheTimelineStayInStepWithTheSong)
{
    openWithSong ({ markerAt (10.0, 20.0), markerAt (20.0), markerAt (30.0, 20.0) });
    timeline().snapToRuler = false;

    // Added: a record at the end, with the next ID and the default name.
    timeline().addMarkerAtSeconds (55.0f);
    ASSERT_EQ (song->markers.size(), 4);
    EXPECT_EQ (song->markers[3].ID, 3);
    EXPECT_EQ (song->markers[3].Time, 55.0);
    EXPECT_EQ (song->markers[3].Name, "Enter new marker name");
    EXPECT_FALSE (song->markers[3].jumpEvent);
    EXPECT_TRUE (song->modified);

    // Deleting the marker at 20 s clears the jumps to it and renumbers.
    timeline().delMarker (1, false);
    ASSERT_EQ (song->markers.size(), 3);
    EXPECT_FALSE (song->markers[0].jumpEvent);
    EXPECT_FALSE (song->markers[1].jumpEvent);
    for (int i = 0; i < song->markers.size(); ++i)
        EXPECT_EQ (song->markers[i].ID, i);

    // Out of range: nothing changes on either side.
    timeline().delMarker (3, false);
    timeline().delMarker (-1, true);
    EXPECT_EQ (song->markers.size(), 3);
    EXPECT_EQ (timeline().markers.size(), 3);

    // A timeline that no longer matches the song is refilled from it.
    timeline().markers.remove (0);
    timeline().addMarkerAtSeconds (70.0f);
    ASSERT_EQ (song->markers.size(), 4);
    ASSERT_EQ (timeline().markers.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (timeline().markers[i].seconds, song->markers[i].Time, 1.0e-3);

    // All at once: the song is emptied as well.
    timeline().delMarker (0, true);
    EXPECT_TRUE (song->markers.isEmpty());
    EXPECT_TRUE (timeline().markers.isEmpty());
}

// Markers at 10, 20 and 30 s: deleting one before the edited marker (the
// one just before it too, whose index is then the edited marker's new one)
// keeps the editor on the same marker; deleting the edited one leaves it.
TEST_F (TimelineFeatureTest, DeletingTheEditedMarkerLeavesTheEditorAndAnEarlierOneKeepsItOnTheSameMarker)
{
    openWithSong();
    auto& markerPage = *pages().markers;

    const struct
    {
        int edited, deleted, editedAfter;
        const char* pageAfter;
    } cases[] { { 2, 0, 1, "panel_edit_marker" },
                { 2, 1, 1, "panel_edit_marker" },
                { 1, 1, -1, "panel_main" },
                { 0, 2, 0, "panel_edit_marker" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("editing " + juce::String (c.edited) + ", deleting " + juce::String (c.deleted));
        song->markers.clear();
        for (const auto t : { 10.0, 20.0, 30.0 })
            song->markers.add (markerAt (t));
        for (int i = 0; i < 3; ++i)
            song->markers.getReference (i).ID = i;
        feature().showSong();

        markerPage.StartEditMarker (c.edited);
        ASSERT_EQ (shownPage(), "panel_edit_marker");
        const auto editedTime = song->markers[c.edited].Time;
        timeline().delMarker (c.deleted, false);

        ASSERT_EQ (markerPage.markerEditIndex, c.editedAfter);
        EXPECT_EQ (shownPage(), c.pageAfter);
        if (c.editedAfter >= 0)
            EXPECT_EQ (song->markers[markerPage.markerEditIndex].Time, editedTime);
    }
}

TEST_F (TimelineFeatureTest, TheSwitchesGoIntoTheSongAndTheEditedMarkersPositionFollowsTheDisplay)
{
    openWithSong ({ markerAt (62.5) });
    auto* label = ui().getLabel ("lbl_EditMarker_Pos");
    ASSERT_NE (label, nullptr);
    song->timeLineType = 1;
    testkit::pumpFor (50); // the song shown again by the processor's "UpdateUI", in Measures
    feature().showSong();
    pages().markers->markerEditIndex = 0; // after the rebuild, which ends any edit
    ASSERT_EQ (timeline().displayType, 1);
    timeline().displayTypeButton->triggerClick();
    testkit::pumpFor (20);
    EXPECT_EQ (song->timeLineType, 0);
    EXPECT_EQ (label->getText(), "00:01:02.50");

    timeline().displayTypeButton->triggerClick();
    testkit::pumpFor (20);
    EXPECT_EQ (song->timeLineType, 1);
    EXPECT_EQ (label->getText(), "32.2");

    const auto snap = song->timeLineSnap, follow = song->timeLineFollow;
    timeline().snapButton->triggerClick();
    timeline().followButton->triggerClick();
    testkit::pumpFor (20);
    EXPECT_EQ (song->timeLineSnap, ! snap);
    EXPECT_EQ (song->timeLineFollow, ! follow);
    EXPECT_FALSE (song->modified) << "the view settings do not mark the song modified";
}

TEST_F (TimelineFeatureTest, PreviousAndNextMarkerStopAtTheStartEveryMarkerAndTheEnd)
{
    // Two markers at the same place, and one after the song's end.
    openWithSong ({ markerAt (30.0), markerAt (10.0), markerAt (10.0), markerAt (150.0) });

    const struct
    {
        int direction;
        double expected;
    } steps[] = { { 1, 10.0 }, { 1, 30.0 }, { 1, 100.0 }, { 1, 100.0 }, { -1, 30.0 }, { -1, 10.0 },
                  { -1, 0.0 }, { -1, 0.0 } };

    for (const auto& s : steps)
    {
        feature().JumpToMarker (s.direction);
        EXPECT_NEAR (position(), s.expected, 1.0e-6); // the engine keeps the position within the song
    }
    EXPECT_EQ (timeline().cursorSeconds, 0.0f);

    // The transport buttons, the arrow keys' IDs and the MIDI messages all land here.
    press ("btn_MMC_NextMarker");
    EXPECT_NEAR (position(), 10.0, 1.0e-6);
    editor->actionListenerCallback ("NextMarker");
    EXPECT_NEAR (position(), 30.0, 1.0e-6);
    editor->actionListenerCallback ("PrevMarker");
    press ("btn_MMC_PrevMarker");
    EXPECT_NEAR (position(), 0.0, 1.0e-6);
}

TEST_F (TimelineFeatureTest, OnTheMarkerEditorTheEditorFollowsTheJumpWithTheOption)
{
    openWithSong ({ markerAt (10.0), markerAt (20.0) });
    processor->SetGlobalOption ("AutoSelectMarkerEditor", "1");
    auto& markerPage = *pages().markers;

    markerPage.StartEditMarker (0);
    processor->setPlayPosition (10.0);
    feature().JumpToMarker (1);
    EXPECT_EQ (markerPage.markerEditIndex, 1);

    feature().JumpToMarker (1); // the song end: the editor stays on the marker
    EXPECT_EQ (markerPage.markerEditIndex, 1);

    processor->SetGlobalOption ("AutoSelectMarkerEditor", "0");
    processor->setPlayPosition (15.0);
    feature().JumpToMarker (-1);
    ASSERT_NEAR (position(), 10.0, 1.0e-6);
    EXPECT_EQ (markerPage.markerEditIndex, 1);
}

TEST_F (TimelineFeatureTest, TheWaveformIsDrawnOncePerVisibleRangeAfterItsFileIsRead)
{
    openWithSong();
    testkit::pumpFor (50); // the rebuild that audio preparation asks for (it drops the waveform) comes first
    testkit::SineSpec tone;
    tone.seconds = 100.0;
    tone.sampleRate = 8000.0;
    const auto file = testkit::writeSineFile (scratch().getChildFile ("track.wav"), testkit::AudioFileKind::wav, tone);

    feature().showTrackWaveform (file);
    ASSERT_NE (feature().getThumbnail(), nullptr);
    ASSERT_TRUE (testkit::pumpUntil ([this] { return feature().getThumbnail()->isFullyLoaded(); }, 20000));

    auto image = juce::Image (juce::Image::ARGB, 924, 100, true);
    juce::Graphics g (image);
    timeline().paintEntireComponent (g, true);
    const auto drawn = feature().overlayDrawnRange;
    EXPECT_EQ (drawn.start, 0.0f);
    EXPECT_EQ (drawn.end, 100.0f);

    // The sine fills the band: some pixel of the middle row has the waveform's colour.
    bool found = false;
    for (int x = 0; x < 924 && ! found; ++x)
        found = widgettest::near (image.getPixelAt (x, 65), juce::Colour (0xff606058));
    EXPECT_TRUE (found);

    // Zoomed, the visible range changes and is drawn again.
    press ("btn_TimeLine_ZoomIn");
    timeline().paintEntireComponent (g, true);
    EXPECT_LT (feature().overlayDrawnRange.end, 100.0f);

    // A file that cannot be read draws nothing and reports nothing.
    feature().showTrackWaveform (scratch().getChildFile ("missing.wav"));
    timeline().paintEntireComponent (g, true);

    // MP3 tracks have their waveform too.
    const auto mp3 = testkit::writeSineFile (scratch().getChildFile ("track.mp3"), testkit::AudioFileKind::mp3, tone);
    feature().showTrackWaveform (mp3);
    ASSERT_TRUE (testkit::pumpUntil ([this] { return feature().getThumbnail()->isFullyLoaded(); }, 20000));
    EXPECT_EQ (feature().getThumbnail()->getNumChannels(), 2);
    EXPECT_NEAR (feature().getThumbnail()->getTotalLength(), 100.0, 0.1);

    // A file a strip refuses never reaches the framework's reader, which
    // took this one's channel count of 0xFA01 as 64,001 channels.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    auto* data = static_cast<char*> (bytes.getData());
    const char fmtId[] = "fmt ";
    auto* fmt = std::search (data, data + bytes.getSize(), fmtId, fmtId + 4);
    ASSERT_LT (fmt + 12, data + bytes.getSize());
    fmt[10] = (char) 0x01;
    fmt[11] = (char) 0xfa;
    const auto crafted = scratch().getChildFile ("crafted.wav");
    ASSERT_TRUE (crafted.replaceWithData (bytes.getData(), bytes.getSize()));
    feature().showTrackWaveform (crafted);
    EXPECT_EQ (feature().getThumbnail()->getNumChannels(), 0);
    timeline().paintEntireComponent (g, true);
}

// The waveform goes with the track: a rebuild of the mixer (the track
// removed, another song chosen) leaves the timeline without it.
TEST_F (TimelineFeatureTest, TheWaveformGoesWithItsTrack)
{
    openWithSong();
    testkit::pumpFor (50);
    testkit::SineSpec tone;
    tone.seconds = 100.0;
    tone.sampleRate = 8000.0;
    feature().showTrackWaveform (testkit::writeSineFile (scratch().getChildFile ("track.wav"), testkit::AudioFileKind::wav, tone));
    ASSERT_TRUE (testkit::pumpUntil ([this] { return feature().getThumbnail()->isFullyLoaded(); }, 20000));

    const auto waveformShown = [this]
    {
        auto image = juce::Image (juce::Image::ARGB, 924, 100, true);
        juce::Graphics g (image);
        timeline().paintEntireComponent (g, true);
        for (int x = 0; x < 924; ++x)
            if (widgettest::near (image.getPixelAt (x, 65), juce::Colour (0xff606058)))
                return true;
        return false;
    };

    ASSERT_TRUE (waveformShown());
    pages().mixer->CreateMixer();
    EXPECT_EQ (feature().getThumbnail(), nullptr);
    EXPECT_FALSE (waveformShown());
}

TEST_F (TimelineFeatureTest, ThePendulumSwitchesTheSongsMetronomeAndClicksAtOnceDuringPlayback)
{
    openWithSong();
    auto& views = *pages().metronome;
    auto& metronome = *processor->metronome;
    processor->setMetronomeSwitch (false);
    ASSERT_FALSE (metronome.isEnabled());

    views.getPendulum()->onClick();
    EXPECT_TRUE (song->MetronomeSwitch);
    EXPECT_TRUE (metronome.isEnabled());
    views.getPendulum()->onClick();
    EXPECT_FALSE (song->MetronomeSwitch);
    EXPECT_FALSE (metronome.isEnabled());

    // Switched on while playing a song with a count-in: no count-in.
    metronome.setCountInBars (2);
    processor->playing = true;
    views.switchMetronome();
    EXPECT_TRUE (metronome.isRunning());
    EXPECT_FALSE (metronome.isCountingIn());
    processor->playing = false;
    metronome.setState (false);

    // Without a song the click does nothing.
    processor->selectSongByID (99);
    views.switchMetronome();
    EXPECT_TRUE (song->MetronomeSwitch);
}
