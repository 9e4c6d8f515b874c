// The show's material that Python cannot make or read on its own, written
// with the same code the tests use: a video whose frames carry their number,
// a FLAC copy of a WAV stem, a MIDI file of repeated notes, and the frame
// number read back from a capture of the video page; and a JACK client that
// times the server's cycles while the show plays.
//
//   tovrana_showkit video OUT.mp4 SECONDS FPS
//   tovrana_showkit flac IN.wav OUT.flac
//   tovrana_showkit midi OUT.mid SECONDS NOTE
//   tovrana_showkit frame PICTURE.png      (prints the frame number, -1 for none)
//   tovrana_showkit clock NAME             (until SIGTERM; then prints the cycles' timing)

#include "support/VideoWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <jack/jack.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <unistd.h>

namespace
{
int usage()
{
    std::cerr << "usage: tovrana_showkit video OUT SECONDS FPS | flac IN OUT | midi OUT SECONDS NOTE | frame PICTURE"
                 " | clock NAME\n";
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
/** The cycles as a client sees them: the time from one cycle's start to the
    next is the longest block the server took, the program's processing in
    it (a synchronous server waits for every client, so a slow block shows
    here and not as an xrun). The process callback only stores numbers. */
struct CycleClock
{
    std::atomic<jack_time_t> last { 0 }, longest { 0 };
    std::atomic<long> cycles { 0 }, overPeriod { 0 }, xruns { 0 };
    jack_time_t periodUsecs = 0;
};

std::atomic<bool> stopRequested { false };

int timeCycles (const juce::String& name)
{
    std::signal (SIGTERM, [] (int) { stopRequested = true; });
    std::signal (SIGINT, [] (int) { stopRequested = true; });

    auto* client = jack_client_open (name.toRawUTF8(), JackNoStartServer, nullptr);
    if (client == nullptr)
    {
        std::cerr << "clock: no JACK server\n";
        return 1;
    }
    CycleClock clock;
    clock.periodUsecs = (jack_time_t) (1.0e6 * jack_get_buffer_size (client) / jack_get_sample_rate (client));
    jack_set_process_callback (
        client,
        [] (jack_nframes_t, void* arg) -> int
        {
            auto& c = *static_cast<CycleClock*> (arg);
            const auto now = jack_get_time();
            const auto before = c.last.exchange (now);
            if (before != 0)
            {
                const auto gap = now - before;
                if (gap > c.longest.load())
                    c.longest = gap;
                if (gap > 2 * c.periodUsecs)
                    ++c.overPeriod;
            }
            ++c.cycles;
            return 0;
        },
        &clock);
    jack_set_xrun_callback (
        client, [] (void* arg) -> int
        {
            ++static_cast<CycleClock*> (arg)->xruns;
            return 0;
        },
        &clock);
    if (jack_activate (client) != 0)
    {
        std::cerr << "clock: cannot activate\n";
        jack_client_close (client);
        return 1;
    }
    std::cout << "clock: running" << std::endl;
    while (! stopRequested)
        usleep (20000);
    jack_deactivate (client);
    jack_client_close (client);
    std::cout << "cycles " << clock.cycles << " longest_us " << clock.longest << " period_us " << clock.periodUsecs
              << " over_two_periods " << clock.overPeriod << " xruns " << clock.xruns << std::endl;
    return 0;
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
    if (args[0] == "clock" && args.size() == 2)
        return timeCycles (args[1]);
    return usage();
}
