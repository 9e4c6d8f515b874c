// Track reordering on the mixer page (long press, swap button, drag and
// drop, the strips making room, scrolling at the edges) and the selected
// track's waveform behind the timeline.
#include "editor/MixerTestSupport.h"

#include "library/SafeFiles.h"
#include "widgets/Analyzer.h"
#include "widgets/TimeLineX2.h"
#include "widgets/VrnTouchVisualEqualizer.h"

using namespace editortest;
using namespace TV2DataSets;

namespace
{
class TrackReorderTest : public MixerTest
{
protected:
    /** A song of n tracks named A, B, C ... at positions 0 .. n-1, shown. */
    void showSongOfTracks (int n)
    {
        openWithSong();
        for (int i = 0; i < n; ++i)
        {
            const auto name = juce::String::charToString ((juce::juce_wchar) ('A' + i));
            addTrack (name, i, i == 0 ? stem ("a.wav") : stem (name + ".wav", 1.0));
        }
        showSong();
    }

    /** The track names in page order, and the same read from the positions. */
    juce::String pageOrder() const
    {
        juce::String names;
        for (auto* s : mixer().channelStrips)
            names << s->track->Name;
        return names;
    }

    juce::String positionOrder() const
    {
        juce::StringArray names;
        for (int i = 0; i < song->tracks.size(); ++i)
            names.add ("?");
        for (const auto& t : song->tracks)
            names.set (t.Position, t.Name);
        return names.joinIntoString ({});
    }

    juce::String engineOrder() const
    {
        juce::String names;
        for (auto* core : processor->strips)
            names << core->track->Name;
        return names;
    }

    /** A mouse event on a strip at pos (strip coordinates) of a press at down. */
    static juce::MouseEvent stripEvent (TVChannelStrip& s, juce::Point<float> pos, juce::Point<float> down)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &s, &s, now, down, now, 1, pos != down);
    }

    /** Presses a strip, drags it by dx, dy and releases it. */
    void dragStrip (TVChannelStrip& s, int dx, int dy = 0)
    {
        const juce::Point<float> down (50.0f, 200.0f);
        s.mouseDown (stripEvent (s, down, down));
        const auto to = down + juce::Point<float> ((float) dx, (float) dy);
        s.mouseDrag (stripEvent (s, to, down));
        s.mouseUp (stripEvent (s, down, down)); // the strip moved with the pointer
    }

    /** Where the strips end when their slide animations finish: the message
        loop runs until no strip moves any more, however late a loaded
        machine shows an animation's last step. */
    void finishAnimations() const
    {
        const auto moving = [this] {
            for (auto* s : mixer().channelStrips)
                if (s->animator.isAnimating())
                    return true;
            return false;
        };
        EXPECT_TRUE (testkit::pumpUntil ([&] { return ! moving(); }, 10000)) << "the strips came to rest";
    }
};
} // namespace

//==============================================================================
/*  A long press starts reordering; dragging the second strip onto the
    fourth slot of five moves the strips between one slot left, renumbers
    the tracks and marks the song modified; the mode stays on. Saving the
    song writes the new positions, which the next load follows. */
TEST_F (TrackReorderTest, DraggingTheSecondStripToTheFifthSlotRotatesTheTracksAndTheSaveKeepsTheOrder)
{
    showSongOfTracks (5);
    ASSERT_EQ (pageOrder(), "ABCDE");

    strip (1).isButtonDownNow = [] { return true; };
    strip (1).timerCallback(); // the long press
    EXPECT_TRUE (mixer().trackReorderMode);
    for (auto* s : mixer().channelStrips)
        EXPECT_TRUE (s->reorderMode && s->getViewportIgnoreDragFlag());
    EXPECT_EQ (ui().getChildComponentByID ("btn_Mixer_SwapTracks")->getAlpha(), 1.0f);

    auto& b = strip (1);
    dragStrip (b, 3 * MixerPage::stripPitch);

    EXPECT_EQ (pageOrder(), "ACDEB");
    EXPECT_EQ (positionOrder(), "ACDEB");
    EXPECT_EQ (engineOrder(), "ACDEB") << "the engine mixes in page order";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (strip (i).core.stripIndex, i);
    EXPECT_EQ (list ("cmb_Channel_Select").getItemText (4), "B");
    EXPECT_TRUE (song->modified);
    EXPECT_TRUE (mixer().trackReorderMode) << "a drop keeps the mode";

    finishAnimations();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (strip (i).getBounds(), juce::Rectangle<int> (i * 102, 4, 100, 460));

    // Save: the song goes to the library in the background, its order with it.
    operate ("btn_Mixer_Save", 1.0);
    ASSERT_EQ (boxes.questions, juce::StringArray ({ "SAVE SONG?" }));
    boxes.answer (true);
    ASSERT_TRUE (testkit::pumpUntil ([this] { return ! song->modified; }));

    const auto library = SafeFiles::parseXmlFile (dataFolder().getChildFile ("Tovrana2SetLists.xml"));
    ASSERT_NE (library, nullptr);
    const juce::XmlElement* stored = nullptr;
    for (auto* setList : library->getChildWithTagNameIterator ("SetList"))
        for (auto* s : setList->getChildWithTagNameIterator ("Song"))
            if (s->getStringAttribute ("UUID") == song->UUID)
                stored = s;
    ASSERT_NE (stored, nullptr);

    juce::StringArray byPosition { "", "", "", "", "" };
    for (auto* t : stored->getChildWithTagNameIterator ("Track"))
        byPosition.set (t->getIntAttribute ("Position"), t->getStringAttribute ("Name"));
    EXPECT_EQ (byPosition.joinIntoString ({}), "ACDEB");
}

/*  Drops that move nothing still renumber and re-place every strip, keep
    the mode on and leave the song unmodified: back on its own slot, between
    two slots, below the strip row, beyond the last strip. */
TEST_F (TrackReorderTest, ADropThatLandsNowhereMovesNothing)
{
    showSongOfTracks (4);
    mixer().TrackModifyOrderStartStop (nullptr, true);

    const std::pair<const char*, juce::Point<int>> drops[] = {
        { "own slot", { 1 * 102 + 10, 4 } },
        { "between slots", { 152, 4 } }, // centre at x = 202: the gap after slot 1
        { "below the row", { 2 * 102, 300 } },
        { "beyond the last strip", { 6 * 102, 4 } },
    };

    for (const auto& [what, where] : drops)
    {
        SCOPED_TRACE (what);
        auto& b = strip (1);
        b.setTopLeftPosition (where);
        mixer().TrackModifyOrderStartStop (&b, false);
        finishAnimations();

        EXPECT_EQ (pageOrder(), "ABCD");
        EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (102, 4, 100, 460));
        EXPECT_TRUE (mixer().trackReorderMode);
        EXPECT_FALSE (song->modified);
    }

    // Moving left: the fourth strip onto slot 1 gives 0, 3, 1, 2.
    auto& d = strip (3);
    d.setTopLeftPosition (102 + 5, 4);
    mixer().TrackModifyOrderStartStop (&d, false);
    EXPECT_EQ (pageOrder(), "ADBC");
    EXPECT_TRUE (song->modified);

    // The swap button and leaving the page end the mode.
    operate ("btn_Mixer_SwapTracks", 1.0);
    EXPECT_FALSE (mixer().trackReorderMode);
    EXPECT_EQ (ui().getChildComponentByID ("btn_Mixer_SwapTracks")->getAlpha(), 191.0f / 255.0f);
    for (auto* s : mixer().channelStrips)
        EXPECT_TRUE (! s->reorderMode && s->getTransform().isIdentity());

    editor->getNavigation().showPage ("panel_mixer");
    operate ("btn_Mixer_SwapTracks", 1.0);
    EXPECT_TRUE (mixer().trackReorderMode);
    editor->getNavigation().showPage ("panel_main");
    EXPECT_TRUE (testkit::pumpUntil ([this] { return ! mixer().trackReorderMode; }));
}

// While a strip is dragged the others make room where it would land: the
// preview and the drop use the same slots, also far along a long row.
TEST_F (TrackReorderTest, TheOtherStripsMakeRoomWhereTheDropWouldLand)
{
    showSongOfTracks (4);
    mixer().TrackModifyOrderStartStop (nullptr, true);

    auto& d = strip (3);
    d.setTopLeftPosition (102 + 5, 4); // the fourth strip over slot 1
    mixer().stripDragHandler (&d);
    finishAnimations();
    EXPECT_EQ (strip (0).getX(), 0);
    EXPECT_EQ (strip (1).getX(), 2 * 102) << "B makes room";
    EXPECT_EQ (strip (2).getX(), 3 * 102);

    // Back over its own slot: everything returns.
    d.setTopLeftPosition (3 * 102, 4);
    mixer().stripDragHandler (&d);
    finishAnimations();
    EXPECT_EQ (strip (1).getX(), 102);
    EXPECT_EQ (strip (2).getX(), 2 * 102);
}

TEST_F (TrackReorderTest, DraggingPastTheViewportsEdgeScrollsTheMixer)
{
    openWithSong();
    for (int i = 0; i < 16; ++i)
        addTrack ("T" + juce::String (i), i, stem ("t.wav", 1.0));
    showSong();
    editor->getNavigation().showPage ("panel_mixer");
    mixer().TrackModifyOrderStartStop (nullptr, true);

    auto& viewport = *mixer().mixerViewport;
    ASSERT_GT (mixer().mixerContent->getWidth(), viewport.getViewWidth());
    auto& s = strip (0);

    s.setTopLeftPosition (viewport.getViewWidth() - 20, 4);
    mixer().stripDragHandler (&s);
    EXPECT_EQ (viewport.getViewPositionX(), 20);
    mixer().stripDragHandler (&s);
    EXPECT_EQ (viewport.getViewPositionX(), 40) << "one step per drag event";

    s.setTopLeftPosition (viewport.getViewPositionX() - 60, 4);
    mixer().stripDragHandler (&s);
    EXPECT_EQ (viewport.getViewPositionX(), 20);
}

TEST_F (TrackReorderTest, ASongWithOneTrackNeverReorders)
{
    showSongOfTracks (1);
    operate ("btn_Mixer_SwapTracks", 1.0);
    strip (0).isButtonDownNow = [] { return true; };
    strip (0).timerCallback();
    EXPECT_FALSE (mixer().trackReorderMode);
    EXPECT_FALSE (strip (0).reorderMode);

    // A rebuild ends any reordering.
    addTrack ("B", 1, stem ("b.wav", 1.0));
    showSong();
    operate ("btn_Mixer_SwapTracks", 1.0);
    ASSERT_TRUE (mixer().trackReorderMode);
    mixer().CreateMixer();
    EXPECT_FALSE (mixer().trackReorderMode);
}

//==============================================================================
/*  SELECT highlights a strip and draws its track's waveform behind the
    timeline (read once, in the background); EDIT also opens the track-edit
    page with the strip's equaliser and the spectrum over it. A rebuild
    drops the waveform. */
TEST_F (TrackReorderTest, TheSelectedTracksWaveformIsDrawnBehindTheTimeline)
{
    showSongOfTracks (3);
    auto& timeline = *pages().timeline;
    EXPECT_EQ (timeline.getThumbnail(), nullptr);

    strip (0).onStripCommand (strip (0).track->ID, "SELECT");
    EXPECT_TRUE (strip (0).isSelected);
    EXPECT_FALSE (strip (1).isSelected);
    EXPECT_EQ (mixer().overlayTrackId, strip (0).track->ID);
    auto* thumbnail = timeline.getThumbnail();
    ASSERT_NE (thumbnail, nullptr);
    ASSERT_TRUE (testkit::pumpUntil ([thumbnail] { return thumbnail->isFullyLoaded(); }));
    EXPECT_NEAR (thumbnail->getTotalLength(), 2.0, 0.01);

    // Again on the same track: nothing new is read.
    strip (0).onStripCommand (strip (0).track->ID, "SELECT");
    EXPECT_EQ (timeline.getThumbnail(), thumbnail);

    // The waveform is drawn once per visible range after it has been read.
    juce::Image image (juce::Image::ARGB, 600, 100, true);
    timeline.drawWaveform (&image);
    EXPECT_GT (image.getPixelAt (300, 65).getAlpha(), 0) << "the middle of the band shows the wave";
    image.clear (image.getBounds());
    timeline.drawWaveform (&image);
    EXPECT_EQ (image.getPixelAt (300, 65).getAlpha(), 0) << "the same range is not drawn again";

    auto& c = strip (2);
    c.onStripCommand (c.track->ID, "EDIT");
    EXPECT_EQ (shownPage(), "panel_track");
    EXPECT_EQ (pages().trackEdit->selectedStrip, &c);
    EXPECT_TRUE (c.isSelected && ! strip (0).isSelected);
    EXPECT_TRUE (c.equalizer->isVisible());
    EXPECT_FALSE (strip (0).equalizer->isVisible());
    EXPECT_EQ (pages().trackEdit->analyzer->getParentComponent(), c.equalizer.get());
    EXPECT_EQ (pages().trackEdit->analyzer->getBounds(), c.equalizer->getLocalBounds());
    EXPECT_EQ (processor->selectedTrackId.load(), c.track->ID);
    EXPECT_NE (timeline.getThumbnail(), thumbnail);

    // A track whose file is missing gives an empty waveform and no error.
    c.track->fileURL = juce::URL (scratch().getChildFile ("gone.wav"));
    mixer().overlayTrackId = 0;
    c.onStripCommand (c.track->ID, "SELECT");
    ASSERT_NE (timeline.getThumbnail(), nullptr);
    EXPECT_EQ (timeline.getThumbnail()->getTotalLength(), 0.0);

    mixer().CreateMixer();
    EXPECT_EQ (timeline.getThumbnail(), nullptr);
    EXPECT_EQ (mixer().overlayTrackId, 0);
}
