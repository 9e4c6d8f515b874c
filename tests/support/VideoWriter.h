#pragma once

#include <juce_graphics/juce_graphics.h>

/** Small videos written with FFmpeg's encoders, for the tests and benchmarks
    of the video player. Each frame carries its own number, drawn as bright
    and dark columns across the top half of the picture (bit 0 on the left),
    which frameNumberIn reads back from a picture the player shows. */
namespace testvideo
{
struct Options
{
    int width = 160, height = 96;
    int framesPerSecond = 25;
    int frames = 50;
    int keyFrameInterval = 12;
    /** Clockwise turn a player must apply to show the picture upright (0, 90, 180, 270). */
    int rotation = 0;
    /** A bright block in the stored picture's top-left corner (bottom half of the picture). */
    bool cornerMarker = false;
    /** Moving detail over the whole picture, so that it costs a real decoder real work. */
    bool busyPicture = false;
    const char* encoder = "mpeg4";
    const char* container = "mp4";
};

constexpr int numberBits = 12;

/** Writes the video; false (with the reason) when FFmpeg refused. */
bool write (const juce::File& file, const Options& options, juce::String* error = nullptr);

/** The frame number drawn into a picture of such a video; -1 when the picture holds none. */
int frameNumberIn (const juce::Image& picture);
} // namespace testvideo
