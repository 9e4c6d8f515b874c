/*
 * Builds a processor with one stored song and drives it block by block on the calling thread.
 * Engine keeps a pointer to that song and edits its records in place, so the song must stay where
 * it is stored. A test adds tracks and sets groups, calls start, then renders.
 */
#include "EngineFixture.h"

#include "engine/SubGroupCore.h"

using namespace TV2DataSets;

namespace testkit
{
SongStructure& prepareWithOneSong (PluginProjectAudioProcessor& processor, double sampleRate, int block)
{
    processor.addNewSetList ("Gig");
    SongStructure s;
    s.ID = 1;
    s.UUID = juce::Uuid().toString();
    // Refers to the stored song, not to s, which has been moved from: the groups below are given
    // addresses inside it.
    auto& song = processor.setLists.getLast().songs.add (std::move (s));
    processor.selectSongByID (1);
    processor.prepareToPlay (sampleRate, block);
    for (int g = 0; g < 8; ++g)
    {
        song.subGroups[(size_t) g].ID = g;
        processor.groups[g]->UpdateGroupData (&song.subGroups[(size_t) g]);
    }
    return song;
}

Engine::Engine (int block, double deviceRate) : sampleRate (deviceRate)
{
    processor = std::make_unique<PluginProjectAudioProcessor>();
    song = &prepareWithOneSong (*processor, sampleRate, block);
    processor->numDeviceOutputs = deviceChannels;
    processor->addActionListener (&log);
}

Engine::~Engine()
{
    // Members are destroyed in reverse order, log before processor, so the processor must let go
    // of log here.
    processor->removeActionListener (&log);
}

TVChannelStripCore& Engine::addTrack (const juce::File& file, juce::Array<int> subGroups)
{
    TrackStructure t;
    // Taken before the track is added: the first gets ID 1 and Position 0, the second ID 2 and
    // Position 1.
    t.ID = song->tracks.size() + 1;
    t.Position = t.ID - 1;
    t.UUID = juce::Uuid().toString();
    t.fileURL = juce::URL (file);
    t.OutputSubGroup = subGroups;
    auto& track = song->tracks.add (std::move (t));
    auto* strip = processor->addChannelStrip (track);
    strip->Update (-1);
    return *strip;
}

void Engine::setGroup (int g, int channel1, int channel2, float volume)
{
    auto& record = song->subGroups[(size_t) g];
    record.Channel1 = channel1;
    record.Channel2 = channel2;
    record.Volume = volume;
    processor->groups[g]->UpdateGroupData (&record);
}

void Engine::start (double lengthSeconds)
{
    song->maxLength = lengthSeconds;
    // For example, 2.0 seconds at 48000 Hz give 96000 samples; a fraction of a sample is cut off.
    processor->songLengthSamples = (juce::uint64) (lengthSeconds * sampleRate);
    processor->Transport (true);
}

juce::AudioBuffer<float> Engine::render (int numSamples)
{
    auto block = renderOnly (numSamples);
    // Requests queued during the block are carried out after it, so they cannot change the block
    // returned here.
    processor->messageQueue.deliverPending();
    return block;
}

juce::AudioBuffer<float> Engine::renderOnly (int numSamples)
{
    juce::AudioBuffer<float> block (deviceChannels, numSamples);
    juce::MidiBuffer midi;
    processor->processBlock (block, midi);
    return block;
}

juce::StringArray Engine::editorMessages (int settleMs)
{
    pumpFor (settleMs);
    // Filters a copy: log keeps its messages, and a later call returns the earlier ones again.
    auto m = log.messages;
    m.removeString ("AudioReset");
    m.removeString ("UpdateUI");
    return m;
}

juce::File sineStem (const juce::File& folder, const juce::String& name, double frequency, float amplitude,
                     double seconds)
{
    SineSpec tone;
    tone.frequency = frequency;
    tone.amplitude = amplitude;
    tone.seconds = seconds;
    tone.bitsPerSample = 24;
    return writeSineFile (folder.getChildFile (name), AudioFileKind::wav, tone);
}
} // namespace testkit
