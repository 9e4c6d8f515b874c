// Opening and decoding a video file: what is refused, where a seek lands,
// and pictures turned upright.
#include "media/VideoFile.h"
#include "support/TestKit.h"
#include "support/VideoWriter.h"

namespace
{
// Each test writes a small clip into the scratch folder, opens it through VideoFile and reads the
// frame number back out of the decoded picture. The checks therefore rest on which picture really
// came out, and not only on the times the decoder reports.
class VideoFileTest : public testkit::TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        scratch().createDirectory();
    }

    // A failed write is recorded without stopping the test, so the path comes back either way and
    // the caller must still check what open() returns.
    juce::File writeVideo (const juce::String& name, const testvideo::Options& options = {})
    {
        const auto file = scratch().getChildFile (name);
        juce::String error;
        EXPECT_TRUE (testvideo::write (file, options, &error)) << error;
        return file;
    }

    // Shows the frame decoded last, so a decodeNext() or seekTo() must have succeeded before this
    // is called.
    int shownNumber (VideoFile& video)
    {
        juce::Image picture;
        video.convertInto (picture);
        return testvideo::frameNumberIn (picture);
    }
};
} // namespace

TEST_F (VideoFileTest, OpensAVideoWithItsDurationSizeAndFramesInOrder)
{
    juce::String error;
    auto video = VideoFile::open (writeVideo ("clip.mp4"), error);
    ASSERT_NE (video, nullptr) << error;

    // 50 frames of 0.04 s make 2.0 s; the tolerance is a little more than one frame.
    EXPECT_NEAR (video->getDuration(), 2.0, 0.05);
    EXPECT_NEAR (video->getFrameDuration(), 0.04, 1.0e-6);
    EXPECT_EQ (video->getWidth(), 160);
    EXPECT_EQ (video->getHeight(), 96);
    EXPECT_EQ (video->getRotation(), 0);

    for (int expected = 0; expected < 50; ++expected)
    {
        ASSERT_TRUE (video->decodeNext()) << "frame " << expected;
        EXPECT_EQ (shownNumber (*video), expected);
        EXPECT_NEAR (video->frameTime(), expected * 0.04, 1.0e-3);
    }
    EXPECT_FALSE (video->decodeNext()) << "the end of the file";
    // decodeNext() returns false at a normal end too, so a caller needs readFailed() to tell the
    // end from an error.
    EXPECT_FALSE (video->readFailed()) << "the end is not a read error";
}

// A seek starts at the key frame before the target (every 12th frame here)
// and decodes forward to the frame on screen at the target.
TEST_F (VideoFileTest, ASeekLandsOnTheFrameShowingAtItsTarget)
{
    juce::String error;
    auto video = VideoFile::open (writeVideo ("clip.mp4"), error);
    ASSERT_NE (video, nullptr) << error;

    // The frame due is the time multiplied by 25, rounded down: 0.505 s gives 12.625, so frame 12,
    // and 0.525 s gives 13.125, so frame 13. Targets outside the clip are held to its ends: 5.0 s
    // shows frame 49 and -1.0 s frame 0. At 0.94 s the target is frame 23, the last before the key
    // frame at 24, so decoding has to run on from frame 12.
    const struct { double seconds; int frame; } cases[] = {
        { 1.0, 25 },  { 0.0, 0 },   { 0.5, 12 },  { 0.505, 12 }, { 0.525, 13 }, { 1.96, 49 },
        { 0.3, 7 },   { 5.0, 49 },  { -1.0, 0 },  { 0.94, 23 },
    };
    // One open video serves all the cases, so seeks go backwards as well as forwards, and also
    // start from the last frame.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        ASSERT_TRUE (video->seekTo (c.seconds));
        EXPECT_EQ (shownNumber (*video), c.frame);
        // Frame 49 is the last of the 50, so nothing follows it to decode.
        if (c.frame < 49)
        {
            ASSERT_TRUE (video->decodeNext()) << "decoding goes on after a seek";
            EXPECT_EQ (shownNumber (*video), c.frame + 1);
        }
    }
}

TEST_F (VideoFileTest, ARotatedRecordingIsShownUpright)
{
    // The marker sits in the stored picture's left quarter, below the number rows.
    const struct { int rotation, width, height; juce::Point<int> marker, elsewhere; } cases[] = {
        { 90, 96, 160, { 35, 20 }, { 20, 150 } },
        { 180, 160, 96, { 150, 40 }, { 10, 60 } },
        { 270, 96, 160, { 60, 150 }, { 60, 10 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rotation);
        testvideo::Options options;
        options.rotation = c.rotation;
        options.cornerMarker = true;
        options.frames = 3;
        juce::String error;
        auto video = VideoFile::open (writeVideo ("turned" + juce::String (c.rotation) + ".mp4", options), error);
        ASSERT_NE (video, nullptr) << error;
        // The rotation is still reported although width and height are already those of the
        // upright picture: 160 by 96 turned by 90 gives 96 by 160.
        EXPECT_EQ (video->getRotation(), c.rotation);
        EXPECT_EQ (video->getWidth(), c.width);
        EXPECT_EQ (video->getHeight(), c.height);

        ASSERT_TRUE (video->decodeNext());
        juce::Image picture;
        video->convertInto (picture);
        ASSERT_EQ (picture.getWidth(), c.width);
        ASSERT_EQ (picture.getHeight(), c.height);
        // At 90 degrees clockwise a stored point (x, y) is shown at (95 - y, x), so (20, 60)
        // inside the marker lands on (35, 20). Turned the other way it would land on (60, 139),
        // and this check would fail.
        EXPECT_GT (picture.getPixelAt (c.marker.x, c.marker.y).getBrightness(), 0.75f);
        EXPECT_LT (picture.getPixelAt (c.elsewhere.x, c.elsewhere.y).getBrightness(), 0.25f);
    }
}

// Only the chosen file is read: lists that name other files or the network
// are refused like any file that holds no video.
TEST_F (VideoFileTest, WhatIsNotAVideoFileIsRefusedWithAReason)
{
    // The lists below point to a clip that does open, so their refusal cannot come from a missing
    // target.
    const auto real = writeVideo ("real.mp4");
    const auto write = [this] (const juce::String& name, const juce::String& text)
    {
        const auto file = scratch().getChildFile (name);
        file.replaceWithText (text);
        return file;
    };
    const auto sound = testkit::writeSineFile (scratch().getChildFile ("sound.wav"), testkit::AudioFileKind::wav);

    const std::pair<const char*, juce::File> cases[] = {
        { "text named .mp4", write ("notes.mp4", "This is not a video.\n") },
        { "empty file", write ("empty.mp4", "") },
        { "HLS playlist of a local video", write ("list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n"
                                                                   + real.getFullPathName() + "\n#EXT-X-ENDLIST\n") },
        { "HLS playlist on the network", write ("net.mp4", "#EXTM3U\n#EXTINF:2.0,\nhttp://127.0.0.1:9/a.ts\n#EXT-X-ENDLIST\n") },
        { "concatenation list", write ("joined.mp4", "ffconcat version 1.0\nfile '" + real.getFullPathName() + "'\n") },
        { "sound only", sound },
        { "missing file", scratch().getChildFile ("gone.mp4") },
    };
    for (const auto& [what, file] : cases)
    {
        SCOPED_TRACE (what);
        juce::String error;
        EXPECT_EQ (VideoFile::open (file, error), nullptr);
        // The reason must name the file that was chosen, so for a playlist that is the list and
        // not the video it points to.
        EXPECT_TRUE (error.contains (file.getFileName())) << error;
    }
}
