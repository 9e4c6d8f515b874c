// The piano roll: where a small file's notes land (time, pitch rows, channel
// colour, brightness by velocity, notes without an end), hidden channels,
// the play bar, and what a click, a drag and the zoom do.
#include "widgets/MidifileViewerComponent.h"

#include "WidgetTestKit.h"
#include "support/MidiFixtures.h"

#include <gtest/gtest.h>

using namespace widgettest;
using testkit::at;

namespace
{
const juce::Colour roll (0xff303030), cursor (0xffeaeaea);

class PianoRoll : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewer.setBounds (0, 0, 1014, 400);
        viewer.setColors (juce::Colour (0x80303030), cursor, roll, juce::Colour (0xffc0c0d8));
    }

    void show (std::initializer_list<juce::MidiMessageSequence> tracks)
    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote (480);
        for (const auto& t : tracks)
            file.addTrack (t);
        viewer.ShowMidiEvents (file, true);
    }

    juce::Colour pixel (int x, int y) const { return viewer.image.getPixelAt (x, y); }
    juce::Colour channel (int c, float brightness) const { return viewer.channelColours[c].withBrightness (brightness); }

    void pressAt (float x) { viewer.mouseDown (mouseEvent (viewer, { x, 200.0f }, { x, 200.0f })); }
    void dragTo (float x, float pressX, float y = 200.0f)
    {
        viewer.mouseDrag (mouseEvent (viewer, { x, y }, { pressX, 200.0f }, leftButton, true));
    }
    void releaseAt (float x, float pressX) { viewer.mouseUp (mouseEvent (viewer, { x, 200.0f }, { pressX, 200.0f })); }

    MidifileViewerComponent viewer;
};

// Three notes over 2000 ticks on 1014 pixels, pitches 60..72 on rows 59..73
// (28.6 pixels each): a note of channel 1 at full velocity, one of channel 2
// at velocity 64 in another track, and one without a note-off.
juce::MidiMessageSequence firstTrack()
{
    return testkit::midiTrack ({ at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0),
                                 at (juce::MidiMessage::noteOff (1, 60), 480),
                                 at (juce::MidiMessage::noteOn (1, 66, (juce::uint8) 100), 1920),
                                 at (juce::MidiMessage::controllerEvent (1, 7, 100), 2000) });
}

juce::MidiMessageSequence secondTrack()
{
    return testkit::midiTrack ({ at (juce::MidiMessage::noteOn (2, 72, (juce::uint8) 64), 960),
                                 at (juce::MidiMessage::noteOff (2, 72), 1440) });
}
} // namespace

TEST_F (PianoRoll, NotesLandByTimePitchChannelAndVelocity)
{
    show ({ firstTrack(), secondTrack() });
    ASSERT_TRUE (viewer.image.isValid());
    EXPECT_EQ (viewer.image.getWidth(), 1014);

    // Note 60 at the bottom row from x 0 to 242, channel 1 at full brightness.
    EXPECT_TRUE (near (pixel (120, 360), channel (1, 1.0f)));
    EXPECT_TRUE (near (pixel (260, 360), roll));   // after its note-off
    EXPECT_TRUE (near (pixel (120, 200), roll));   // above it
    // Note 72 on the top row from x 487 to 729, channel 2 at velocity 64.
    EXPECT_TRUE (near (pixel (600, 40), channel (2, 64.0f / 127.0f)));
    EXPECT_TRUE (near (pixel (470, 40), roll));
    // Note 66 without a note-off: 2 pixels wide at x 973, in the middle row.
    EXPECT_FALSE (near (pixel (974, 200), roll, 20));
    EXPECT_TRUE (near (pixel (978, 200), roll));

    // A hidden channel leaves the rows as they were.
    viewer.setMuteForChannel (2, true);
    EXPECT_TRUE (near (pixel (600, 40), roll));
    EXPECT_TRUE (near (pixel (120, 360), channel (1, 1.0f)));
    viewer.setMuteForChannel (2, false);
    EXPECT_TRUE (near (pixel (600, 40), channel (2, 64.0f / 127.0f)));

    // The play bar at half the file, 2 pixels wide, over the roll.
    viewer.position = 0.5f;
    const auto painted = paintToImage (viewer);
    EXPECT_TRUE (near (painted.getPixelAt (507, 100), cursor));
    EXPECT_TRUE (near (painted.getPixelAt (508, 100), cursor));
    EXPECT_TRUE (near (painted.getPixelAt (510, 100), roll));
}

TEST_F (PianoRoll, SamePitchNotesSitMidHeightAndQuietNotesStayVisible)
{
    const struct
    {
        int velocity;
        float brightness;
    } cases[] = { { 1, 0.5f }, { 63, 0.5f }, { 127, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.velocity);
        show ({ testkit::midiTrack ({ at (juce::MidiMessage::noteOn (3, 60, (juce::uint8) c.velocity), 0),
                                      at (juce::MidiMessage::noteOff (3, 60), 1000),
                                      at (juce::MidiMessage::noteOn (3, 60, (juce::uint8) c.velocity), 1000),
                                      at (juce::MidiMessage::noteOff (3, 60), 2000) }) });

        // 24 rows around the pitch: the notes' middle at half the height.
        EXPECT_TRUE (near (pixel (200, 200), channel (3, c.brightness)));
        EXPECT_TRUE (near (pixel (200, 180), roll));
        EXPECT_TRUE (near (pixel (200, 220), roll));
    }

    // Events all at one time draw at the left edge rather than nowhere.
    show ({ testkit::midiTrack ({ at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0),
                                  at (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 127), 0) }) });
    EXPECT_FALSE (near (pixel (1, 290), roll, 20));

    // A file without tracks keeps the roll; reset empties it.
    viewer.ShowMidiEvents (juce::MidiFile(), true);
    EXPECT_TRUE (viewer.image.isValid());
    viewer.reset();
    EXPECT_FALSE (viewer.image.isValid());
    EXPECT_EQ (viewer.midiFile.getNumTracks(), 0);
}

TEST_F (PianoRoll, AClickReportsTheFractionAndADragScrollsTheZoomedRoll)
{
    show ({ firstTrack() });
    std::vector<float> clicks;
    viewer.onClick = [&clicks] (float f) { clicks.push_back (f); };

    pressAt (507.0f);
    releaseAt (507.0f, 507.0f);
    ASSERT_EQ (clicks.size(), 1u);
    EXPECT_FLOAT_EQ (clicks[0], 0.5f);

    // Moving 2 pixels is still a click, 3 is a drag.
    pressAt (100.0f);
    dragTo (102.0f, 100.0f);
    releaseAt (102.0f, 100.0f);
    pressAt (100.0f);
    dragTo (100.0f, 100.0f, 203.0f);
    releaseAt (100.0f, 100.0f);
    EXPECT_EQ (clicks.size(), 2u);

    // At zoom 0 nothing scrolls.
    pressAt (500.0f);
    dragTo (100.0f, 500.0f);
    EXPECT_EQ (viewer.pixelOffset, 0.0f);

    // Zoom 1: ten widths; a drag scrolls up to the last width, and a click
    // then reports the fraction of the whole roll.
    viewer.setZoomX (1.0f);
    EXPECT_EQ (viewer.image.getWidth(), 10140);
    for (int i = 0; i < 12; ++i)
    {
        pressAt (1000.0f);
        dragTo (0.0f, 1000.0f);
        releaseAt (0.0f, 1000.0f);
    }
    EXPECT_EQ (viewer.pixelOffset, 9126.0f);
    pressAt (507.0f);
    releaseAt (507.0f, 507.0f);
    ASSERT_EQ (clicks.size(), 3u);
    EXPECT_NEAR (clicks[2], (507.0f + 9126.0f) / 10140.0f, 1e-6);

    // A drag back by a width; the offset slider maps 0..1 of the scrollable part.
    pressAt (0.0f);
    dragTo (1014.0f, 0.0f);
    EXPECT_EQ (viewer.pixelOffset, 8112.0f);
    viewer.setOffsetX (0.5f);
    EXPECT_EQ (viewer.pixelOffset, 4563.0f);
    viewer.setZoomX (0.0f);
    EXPECT_EQ (viewer.pixelOffset, 0.0f);
}
