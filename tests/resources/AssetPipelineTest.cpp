// The generated resources: every drawn image and font is embedded under its
// resource name, decodes, and has the size the documents expect; the drawing
// tool makes filmstrips and rejects bad lines.

#include "support/SpawnedProcess.h"
#include "support/TestKit.h"

#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Tests resources at two stages: those embedded in the program, looked up by name and decoded from
// memory, and those the drawing tool makes when it runs as a child process on a list file in a
// scratch folder. A list line names an output and a source, and for a drawing also a size and
// perhaps a frame count. The tool's exit code and captured output show whether it took the list,
// and the tests read its files back to check them.
juce::Image embeddedImage (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    return data != nullptr && size > 0 ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
}

/** Share of pixels that are at least half opaque. */
double coverage (const juce::Image& image, juce::Rectangle<int> area)
{
    int covered = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            covered += image.getPixelAt (x, y).getAlpha() >= 128 ? 1 : 0;
    // The area must not be empty, as its width and height are divisors. The cast comes first so
    // that the share is not cut to a whole number.
    return (double) covered / (double) area.getWidth() / (double) area.getHeight();
}

struct ToolRun
{
    // Stays -1 if the tool did not start or did not end in time, so a test that expects 0 fails
    // then too.
    int exitCode = -1;
    juce::String output;
};

/** Runs the drawing tool; a run that a signal ended (a crash, or a sanitizer
    that stopped it) fails the test. */
ToolRun runAssetGen (const juce::File& list, const juce::File& outputFolder)
{
    const auto outputFile = list.getSiblingFile ("assetgen-output.txt");
    testkit::SpawnedProcess tool (TOVRANA_ASSETGEN_PATH,
                                  { list.getFullPathName().toStdString(), outputFolder.getFullPathName().toStdString() },
                                  {}, outputFile.getFullPathName().toStdString());
    ToolRun run;
    if (! tool.started())
        return run;
    // The output is read only after this wait, since the tool writes to the file while it runs.
    if (tool.waitForEnd (60000))
        run.exitCode = tool.exitCode();
    run.output = outputFile.loadFileAsString();
    // The exit code of a run ended by a signal is 128 plus the signal's number, so 139 is shown as
    // signal 11.
    EXPECT_FALSE (tool.diedBySignal()) << "the tool ended by signal " << tool.exitCode() - 128 << "\n" << run.output;
    return run;
}
} // namespace

TEST (AssetPipeline, EmbeddedImagesDecodeAtTheirSizes)
{
    const struct
    {
        const char* resource;
        int width, height;
    } images[] = {
        { "cancel_w128_png", 128, 128 },
        { "check_w128_png", 128, 128 },
        { "icon_live_b128_png", 128, 128 },
        { "icon_phase_b20_png", 20, 20 },
        { "icon_music_folder_w128_png", 128, 128 },
        { "icon_add_video_w128_png", 128, 128 },
        { "icon_add_midifile_w128_png", 128, 128 },
        { "icon_add_audio_w128_png", 128, 128 },
        { "icon_edit_w128_png", 128, 128 },
        { "icon_pen_w128_png", 128, 128 },
        { "icon_save_b30x30_png", 30, 30 },
        { "fader_knob_png", 40, 64 },
        { "fader_track_40x212_png", 40, 212 },
        { "lock_bkg_png", 1024, 768 },
        { "splash_png", 480, 340 },
    };

    for (const auto& expected : images)
    {
        SCOPED_TRACE (expected.resource);
        const auto image = embeddedImage (expected.resource);
        // This has to end the test: a null image has empty bounds, and coverage would divide by
        // zero.
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), expected.width);
        EXPECT_EQ (image.getHeight(), expected.height);
        // Something was drawn, and icons keep a transparent surround.
        const auto drawn = coverage (image, image.getBounds());
        // For a 128x128 icon, with 16384 pixels, this asks for at least 820 that are half opaque
        // or more.
        EXPECT_GT (drawn, 0.05);
        EXPECT_LE (drawn, 1.0);
    }

    // One such pixel among the corner's 64 would already give about 0.016, so the corner must have
    // none.
    EXPECT_LT (coverage (embeddedImage ("cancel_w128_png"), { 0, 0, 8, 8 }), 0.01);
    EXPECT_EQ (embeddedImage ("splash_png").getPixelAt (2, 2).getAlpha(), 255); // shown as an opaque window
}

TEST (AssetPipeline, EmbeddedFontsLoad)
{
    // Each resource is paired with the start of the name its font must report; the name may go on
    // after it.
    const std::pair<const char*, const char*> fonts[] = {
        { "LCD7segment_ttf", "DSEG7" },
        { "NotoSansMonoRegular_ttf", "Noto Sans Mono" },
    };

    for (const auto& [resource, family] : fonts)
    {
        SCOPED_TRACE (resource);
        int size = 0;
        const auto* data = BinaryData::getNamedResource (resource, size);
        ASSERT_NE (data, nullptr);
        auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        ASSERT_NE (typeface, nullptr);
        EXPECT_TRUE (typeface->getName().startsWith (family)) << typeface->getName();
    }
}

class AssetGenTool : public testkit::TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        ASSERT_TRUE (scratch().createDirectory());
        // The placeholders run from their first value to their last over the frames: with three
        // frames the opacity is 0, 0.5 and 1 while the square turns from 0 to 90 degrees about its
        // centre. One is written with spaces around the dots and one without, so both forms are
        // tried.
        ASSERT_TRUE (
            scratch()
                .getChildFile ("fade.svg")
                .replaceWithText (R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)svg"
                                  R"svg(<rect x="0" y="0" width="10" height="10" fill="#ff0000" )svg"
                                  R"svg(fill-opacity="{{0..1}}" transform="rotate({{0 .. 90}} 5 5)"/></svg>)svg"));
    }

    // No test creates this folder, so the tool has to make it for its files to be found.
    juce::File output() const { return scratch().getChildFile ("out"); }
};

TEST_F (AssetGenTool, DrawsFilmstripsFrameByFrame)
{
    const auto list = scratch().getChildFile ("list.txt");
    // Also tries a comment, an empty line, padded columns and a tab as separator. The last line
    // names the list itself as the source, which gives the copy a known text to match.
    ASSERT_TRUE (list.replaceWithText ("# comment\n\n"
                                       "strip.png   fade.svg   20x20   frames=3\n"
                                       "single.png  fade.svg   30x10\n"
                                       "copied.ttf\tlist.txt\n"));

    const auto run = runAssetGen (list, output());
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto strip = juce::ImageFileFormat::loadFrom (output().getChildFile ("strip.png"));
    ASSERT_TRUE (strip.isValid());
    EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (0, 0, 20, 60)); // three frames, top to bottom
    // Each frame is 20 rows high, so rows 10, 30 and 50 are the frames' centres, which the square
    // covers at any angle. Half of 255 is 127.5, and alpha 126 to 130 passes for the middle frame.
    EXPECT_EQ (strip.getPixelAt (10, 10).getAlpha(), 0);                // frame 0: opacity 0
    EXPECT_NEAR (strip.getPixelAt (10, 30).getAlpha(), 128, 2);         // frame 1: halfway
    EXPECT_EQ (strip.getPixelAt (10, 50), juce::Colours::red);          // frame 2: opaque

    // A single frame takes the start values; the drawing keeps its proportions, centred.
    const auto single = juce::ImageFileFormat::loadFrom (output().getChildFile ("single.png"));
    EXPECT_EQ (single.getBounds(), juce::Rectangle<int> (0, 0, 30, 10));

    // Other sources (fonts) are copied as they are.
    EXPECT_EQ (output().getChildFile ("copied.ttf").loadFileAsString(), list.loadFileAsString());
}

TEST_F (AssetGenTool, RejectsBadLinesNamingThem)
{
    const char* const badLines[] = {
        "a.png fade.svg",                // no size
        "a.png fade.svg 0x10",           // empty size
        "a.png fade.svg 10x10 frames=0", // no frames
        "a.png missing.svg 10x10",       // no source
        "../a.png fade.svg 10x10",       // outside the output folder
    };

    for (const auto* line : badLines)
    {
        SCOPED_TRACE (line);
        const auto list = scratch().getChildFile ("bad.txt");
        ASSERT_TRUE (list.replaceWithText (juce::String ("ok.png fade.svg 10x10\n") + line + "\n"));
        const auto run = runAssetGen (list, output());
        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.contains ("bad.txt:2:")) << run.output;
    }
    // From the output folder, ../a.png would land here, directly in the scratch folder.
    EXPECT_FALSE (scratch().getChildFile ("a.png").exists());

    const auto notSvg = scratch().getChildFile ("notsvg.svg");
    // Well-formed XML whose root is not an svg element: the source exists and the line is in
    // order, so only the content can make the tool fail.
    ASSERT_TRUE (notSvg.replaceWithText ("<html/>"));
    const auto list = scratch().getChildFile ("bad.txt");
    ASSERT_TRUE (list.replaceWithText ("a.png notsvg.svg 10x10\n"));
    EXPECT_NE (runAssetGen (list, output()).exitCode, 0);
}
