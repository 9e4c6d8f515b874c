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

namespace
{
/** The roll as the framework's own pairing and renderer draw it (each
    note-on with the note-off or note-on that MidiMessageSequence pairs it
    with, every rectangle through juce::Graphics), the whole image at once. */
juce::Image frameworkRoll (const MidifileViewerComponent& viewer, const juce::MidiFile& file)
{
    const auto width = (int) ((float) viewer.getWidth() * (viewer.zoomX * 9.0f + 1.0f));
    const auto height = viewer.getHeight();
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (viewer.rollColour);

    juce::MidiMessageSequence merged;
    for (int t = 0; t < file.getNumTracks(); ++t)
        merged.addSequence (*file.getTrack (t), 0.0);
    merged.updateMatchedPairs();

    const auto first = merged.getStartTime(), span = merged.getEndTime() - first;
    int lowest = 127, highest = 0, count = 0;
    for (const auto* e : merged)
        if (e->message.isNoteOn())
        {
            lowest = juce::jmin (lowest, e->message.getNoteNumber());
            highest = juce::jmax (highest, e->message.getNoteNumber());
            ++count;
        }

    const auto low = lowest != highest ? lowest - 1 : lowest - 12;
    const auto rows = (float) ((lowest != highest ? highest + 1 : highest + 12) - low);
    const auto h = (float) height, w = (float) width;
    const auto noteHeight = h / rows < 2.0f ? 2.0f : juce::jmin (h / 10.0f, h / rows);
    const bool outline = noteHeight > 4.0f && w / (float) count > 4.0f;

    for (const auto* e : merged)
    {
        const auto& m = e->message;
        if (! m.isNoteOn() || viewer.channelMutes[m.getChannel()])
            continue;
        const auto x = (float) (w * (m.getTimeStamp() - first) / span);
        const auto end = e->noteOffObject != nullptr ? (float) (w * (e->noteOffObject->message.getTimeStamp() - first) / span)
                                                     : x + 2.0f;
        const juce::Rectangle<float> note (x, (h - noteHeight) * (1.0f - (float) (m.getNoteNumber() - low) / rows),
                                           juce::jmax (2.0f, end - x - 1.0f), noteHeight);
        const auto colour = viewer.channelColours[m.getChannel()].withBrightness (
            juce::jmin (1.0f, juce::jmax (0.5f, (float) m.getVelocity() * 0.007874016f)));
        g.setColour (colour);
        g.fillRect (note);
        if (outline)
        {
            g.setColour (colour.withLightness (0.0f));
            g.drawRect (note, 0.75f);
        }
    }
    return image;
}

/** Channel by channel, the largest difference between two images of one size. */
int largestDifference (const juce::Image& a, const juce::Image& b, juce::Point<int>& where)
{
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const auto d = juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                       std::abs (p.getBlue() - q.getBlue()));
            if (d > largest)
            {
                largest = d;
                where = { x, y };
            }
        }
    return largest;
}
} // namespace

// The roll pairs a file's notes and draws them as the framework's pairing and
// renderer would: notes that start again before they end, note-offs written
// as note-ons of velocity 0, notes never ended, equal times across tracks,
// partly covered pixels at fractional edges, outlines, hidden channels. The
// parts of a zoomed roll that come into view later are drawn as they scroll in.
TEST_F (PianoRoll, DrawsEveryNoteAsTheFrameworksPairingAndRendererWould)
{
    juce::Random random (91);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    for (int t = 0; t < 3; ++t)
    {
        juce::MidiMessageSequence track;
        for (int n = 0; n < 60; ++n)
        {
            const auto channel = 1 + random.nextInt (4);
            const auto key = 60 + random.nextInt (8); // few keys: notes overlap and start again
            const auto start = (double) (random.nextInt (400) * 12); // shared times across tracks
            track.addEvent (juce::MidiMessage::noteOn (channel, key, (juce::uint8) (1 + random.nextInt (127))), start);
            switch (random.nextInt (4))
            {
                case 0: break; // never ended
                case 1: track.addEvent (juce::MidiMessage::noteOn (channel, key, (juce::uint8) 0), start + 37.5); break;
                default: track.addEvent (juce::MidiMessage::noteOff (channel, key), start + 10.0 + random.nextInt (300)); break;
            }
        }
        track.sort();
        file.addTrack (track);
    }

    const struct
    {
        const char* name;
        float zoom;
        int hiddenChannel; // 0 for none
    } cases[] = {
        { "zoom 0, outlined", 0.0f, 0 },
        { "zoom 0.37, scrolled into view", 0.37f, 0 },
        { "zoom 1, a channel hidden", 1.0f, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        viewer.reset();
        viewer.zoomX = c.zoom;
        if (c.hiddenChannel > 0)
            viewer.channelMutes[c.hiddenChannel] = true;
        viewer.ShowMidiEvents (file, true);
        ASSERT_TRUE (viewer.image.isValid());

        // Scrolled across the whole roll, a width at a time, as a drag would.
        const auto scrollable = viewer.image.getWidth() - viewer.getWidth();
        for (int offset = 0;; offset = juce::jmin (scrollable, offset + viewer.getWidth()))
        {
            viewer.pixelOffset = (float) offset;
            paintToImage (viewer);
            if (offset >= scrollable)
                break;
        }

        const auto expected = frameworkRoll (viewer, file);
        ASSERT_EQ (viewer.image.getWidth(), expected.getWidth());
        juce::Point<int> where;
        EXPECT_LE (largestDifference (viewer.image, expected, where), 2) << "at " << where.x << ", " << where.y;
    }
}
