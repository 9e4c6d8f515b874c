// Opening a track's audio file (any registered format) and reading it as a
// strip's streamer does; then importing it as the audio import converts it,
// when its header claims little enough to write quickly: the WAV file holds
// no more frames than the header claims, and nothing else is left behind.
#include "FuzzTarget.h"

#include "dsp/AudioFileFormats.h"
#include "dsp/StemLimits.h"
#include "dsp/TVStripStreamer.h"
#include "media/AudioFileImport.h"

TOVRANA_FUZZ_TARGET (stem)
{
    const auto folder = tovrana::fuzz::emptyScratchFolder();
    const auto file = folder.getChildFile ("stem.wav");
    file.replaceWithData (data, size);

    {
        // A low device rate keeps the streamer's one-second buffers small.
        TVStripStreamer streamer (juce::URL (file), 8000.0f, "fuzz");
        if (streamer.isLoaded())
        {
            streamer.setSamplePositionInSeconds (0.5);
            streamer.setSamplePositionInSeconds (1.0e9);
        }
    }

    juce::AudioFormatManager formats;
    AudioFileFormats::registerAll (formats);
    juce::int64 claimed = -1;
    bool decoded = false;
    if (auto reader = StemLimits::openReader (formats, file))
        if (reader->lengthInSamples * (juce::int64) reader->numChannels <= (1 << 22))
        {
            claimed = reader->lengthInSamples;
            decoded = ! reader->getFormatName().containsIgnoreCase ("WAV"); // a WAV file is copied as it is
        }

    if (claimed >= 0)
    {
        const auto media = folder.getChildFile ("media");
        const auto outcome = AudioFileImport::convertInto (file, media);
        if (outcome.ok() && decoded)
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatReader> written (wav.createReaderFor (new juce::FileInputStream (outcome.file), true));
            TOVRANA_FUZZ_CHECK (written != nullptr && written->lengthInSamples <= claimed);
        }
        if (! outcome.ok())
            TOVRANA_FUZZ_CHECK (! media.exists() || media.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") == 0);
    }
    return 0;
}
