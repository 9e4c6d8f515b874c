// What the engine keeps of the mixer page's channel strips: the list of
// strips, the tracks' links to them, and the transport running them.
#include "support/TestKit.h"

#include "engine/ChannelStripCore.h"
#include "engine/PluginProcessor.h"

using namespace TV2DataSets;

class ProcessorStrips : public testkit::TempHomeTest
{
};

TEST_F (ProcessorStrips, StripsAreBuiltForTheEngineAndFollowTheTransport)
{
    PluginProjectAudioProcessor p;
    p.addNewSetList ("Gig");
    SongStructure song;
    song.ID = 1;
    song.UUID = juce::Uuid().toString();
    auto& stored = p.setLists.getLast().songs.add (std::move (song));
    p.selectSongByID (1);
    ASSERT_EQ (p.getCurrentSong(), &stored);

    testkit::SineSpec tone; // 48 kHz, one second
    const auto file = testkit::writeSineFile (scratch().getChildFile ("a.wav"), testkit::AudioFileKind::wav, tone);
    TrackStructure playing, missing;
    playing.fileURL = juce::URL (file);
    playing.Position = 0;
    missing.fileURL = juce::URL (scratch().getChildFile ("gone.wav"));
    missing.Position = 1;
    auto& first = stored.tracks.add (std::move (playing));
    auto& second = stored.tracks.add (std::move (missing));

    auto* a = p.addChannelStrip (first);
    auto* b = p.addChannelStrip (second);
    ASSERT_EQ (p.strips.size(), 2);
    EXPECT_EQ (p.strips[0], a);
    EXPECT_EQ (first.strip, a);
    EXPECT_EQ (second.strip, b);
    EXPECT_EQ (b->stripIndex, 1);

    // Built for the engine's rate and block size (prepared for 44.1 kHz and
    // 256 samples until a device prepares it).
    EXPECT_EQ (a->sampleRate, (float) p.getSampleRate());
    EXPECT_EQ (a->blockBuffer.getNumSamples(), p.getBlockSize());
    EXPECT_NEAR ((double) first.lengthSamples, 44100.0, 1.0); // through the single-precision rate ratio

    p.Transport (true);
    EXPECT_TRUE (a->isRunning());
    EXPECT_FALSE (b->isRunning());
    p.Transport (false);
    EXPECT_FALSE (a->isRunning());

    p.Transport (true);
    p.deleteChannelStrips();
    EXPECT_EQ (p.strips.size(), 0);
    EXPECT_EQ (first.strip, nullptr);
    EXPECT_EQ (second.strip, nullptr);
}
