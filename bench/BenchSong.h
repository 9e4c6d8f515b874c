#pragma once

// The song that the engine benchmarks play: a set list "Bench" with one song
// made current in a processor without an editor, tracks made from generated
// stems, and the start of playback as the mixer page leaves it.

#include "engine/ChannelStripCore.h"
#include "engine/PluginProcessor.h"

namespace bench
{
/** Adds a set list "Bench" with an empty song (ID 1, a UUID of its own)
    and makes that song current. The stored song. */
inline TV2DataSets::SongStructure& addCurrentSong (PluginProjectAudioProcessor& processor)
{
    processor.addNewSetList ("Bench");
    TV2DataSets::SongStructure newSong;
    newSong.ID = 1;
    newSong.UUID = juce::Uuid().toString();
    auto& song = processor.setLists.getLast().songs.add (std::move (newSong));
    processor.selectSongByID (1);
    return song;
}

/** The track of stem number index: ID index + 1, position index, a UUID of
    its own, dynamics and equaliser on. */
inline TV2DataSets::TrackStructure stemTrack (const juce::File& stem, int index)
{
    TV2DataSets::TrackStructure t;
    t.ID = index + 1;
    t.Position = index;
    t.UUID = juce::Uuid().toString();
    t.fileURL = juce::URL (stem);
    t.toggleDyn = t.toggleEq = true;
    return t;
}

/** Starts playback at the song's start, as the mixer page leaves it (which
    also sets the strips' streaming threads reading the second second), and
    waits until every strip has pre-read its jump targets' first frames. */
inline void playFromTheStart (PluginProjectAudioProcessor& processor)
{
    processor.setPlayPosition (0.0);
    processor.Transport (true);
    for (auto* strip : processor.strips)
        while (! strip->streamer.arePreReadsReady())
            juce::Thread::sleep (1);
}
} // namespace bench
