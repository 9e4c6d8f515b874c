// The show's material that Python cannot make or read on its own, written
// with the same code the tests use: a video whose frames carry their number,
// a FLAC copy of a WAV stem, a MIDI file of repeated notes, and the frame
// number read back from a capture of the video page.
//
//   tovrana_showkit video OUT.mp4 SECONDS FPS
//   tovrana_showkit flac IN.wav OUT.flac
//   tovrana_showkit midi OUT.mid SECONDS NOTE
//   tovrana_showkit frame PICTURE.png      (prints the frame number, -1 for none)

#include "support/VideoWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
int usage()
{
    std::cerr << "usage: tovrana_showkit video OUT SECONDS FPS | flac IN OUT | midi OUT SECONDS NOTE | frame PICTURE\n";
    return 2;
}

int writeVideo (const juce::File& out, double seconds, int fps)
{
    testvideo::Options o;
    o.width = 320;
    o.height = 192;
    o.framesPerSecond = fps;
    o.frames = juce::jmax (1, (int) std::ceil (seconds * fps));
    o.keyFrameInterval = fps;
    juce::String error;
    if (! testvideo::write (out, o, &error))
    {
        std::cerr << "video: " << error << "\n";
        return 1;
    }
    return 0;
}

int writeFlac (const juce::File& in, const juce::File& out)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (in.createInputStream().release(), true));
    if (reader == nullptr)
    {
        std::cerr << "flac: cannot read " << in.getFullPathName() << "\n";
        return 1;
    }
    out.deleteFile();
    juce::FlacAudioFormat flac;
    auto stream = out.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        stream == nullptr ? nullptr
                          : flac.createWriterFor (stream.get(), reader->sampleRate, reader->numChannels,
                                                  (int) reader->bitsPerSample, {}, 0));
    if (writer == nullptr)
    {
        std::cerr << "flac: cannot write " << out.getFullPathName() << "\n";
        return 1;
    }
    stream.release(); // the writer owns it now
    if (! writer->writeFromAudioReader (*reader, 0, reader->lengthInSamples))
        return 1;
    return 0;
}

int writeMidi (const juce::File& out, double seconds, int note)
{
    // 120 BPM, 960 ticks a beat: a note on every beat, held for most of it.
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    track.addEvent (juce::MidiMessage::programChange (1, 0), 0.0);
    const auto beats = (int) std::floor (seconds * 2.0);
    for (int b = 0; b < beats; ++b)
    {
        track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), b * 960.0);
        track.addEvent (juce::MidiMessage::noteOff (1, note), b * 960.0 + 800.0);
    }
    track.addEvent (juce::MidiMessage::endOfTrack(), beats * 960.0);
    track.updateMatchedPairs();
    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (track);
    out.deleteFile();
    juce::FileOutputStream stream (out);
    return stream.openedOk() && file.writeTo (stream) ? 0 : 1;
}

int readFrame (const juce::File& picture)
{
    const auto image = juce::ImageFileFormat::loadFrom (picture);
    std::cout << testvideo::frameNumberIn (image) << "\n";
    return image.isValid() ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce; // images need the GUI side's image formats
    const juce::StringArray args (argv + 1, argc - 1);
    const auto file = [&] (int i) { return juce::File::getCurrentWorkingDirectory().getChildFile (args[i]); };
    if (args[0] == "video" && args.size() == 4)
        return writeVideo (file (1), args[2].getDoubleValue(), args[3].getIntValue());
    if (args[0] == "flac" && args.size() == 3)
        return writeFlac (file (1), file (2));
    if (args[0] == "midi" && args.size() == 4)
        return writeMidi (file (1), args[2].getDoubleValue(), args[3].getIntValue());
    if (args[0] == "frame" && args.size() == 2)
        return readFrame (file (1));
    return usage();
}
