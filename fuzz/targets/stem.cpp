// Opening a track's audio file (any registered format) and reading it as a
// strip's streamer does.
#include "FuzzTarget.h"

#include "dsp/TVStripStreamer.h"

TOVRANA_FUZZ_TARGET (stem)
{
    const auto folder = tovrana::fuzz::emptyScratchFolder();
    const auto file = folder.getChildFile ("stem.wav");
    file.replaceWithData (data, size);

    // A low device rate keeps the streamer's one-second buffers small.
    TVStripStreamer streamer (juce::URL (file), 8000.0f, "fuzz");
    if (streamer.isLoaded())
    {
        streamer.setSamplePositionInSeconds (0.5);
        streamer.setSamplePositionInSeconds (1.0e9);
    }
    return 0;
}
