// What the engine keeps of the mixer page's channel strips: the list of
// strips, the tracks' links to them, and the transport running them.
#include "support/EngineFixture.h"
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

// While the transport stands the strips are not heard: after their gates,
// compressors and meters have settled they rest, their meters having fallen
// on as over silence, and the next start plays them as before.
TEST_F (ProcessorStrips, StripsRestWhileTheTransportStandsAndPlayAgainAfter)
{
    testkit::Engine e;
    auto& strip = e.addTrack (testkit::sineStem (scratch(), "a.wav", 440.0, 0.5f, 30.0), { 0 });
    e.setGroup (0, 0, 1, 0.757f);
    e.start (30.0);

    const auto blocksPerSecond = (int) (testkit::Engine::rate / testkit::Engine::blockSize);
    const auto loudestOver = [&] (int blocks)
    {
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
            peak = std::max (peak, e.render().getMagnitude (0, 0, testkit::Engine::blockSize));
        return peak;
    };
    const auto playing = loudestOver (blocksPerSecond);
    ASSERT_GT (playing, 0.3f);
    ASSERT_GT (strip.currentLevel.load(), 0.3f);

    e.processor->Transport (false);
    loudestOver (2); // the subgroups give out the last block played
    EXPECT_LT (loudestOver (blocksPerSecond - 2), 1.0e-6f);
    const auto afterASecond = strip.currentLevel.load();
    EXPECT_NEAR (afterASecond, 0.5f * 0.01f, 0.002f) << "the meter falls 40 dB a second";

    // Well past the settling time, resting.
    EXPECT_EQ (loudestOver (12 * blocksPerSecond), 0.0f);
    EXPECT_EQ (strip.currentLevel.load(), 0.0f);

    e.processor->Transport (true);
    loudestOver (blocksPerSecond / 4);
    EXPECT_NEAR (loudestOver (blocksPerSecond), playing, 0.01f);
}
