#include "TV2DataSets.h"

namespace TV2DataSets
{
const juce::Colour GroupDefaultColor { 0xc0404450 };

const std::array<juce::Colour, 15> backgroundColorPalette {
    juce::Colour (0xff606060), juce::Colour (0xff3c19a6), juce::Colour (0xff054fb9), juce::Colour (0xff4d869c),
    juce::Colour (0xff795757), juce::Colour (0xff582f0e), juce::Colour (0xff915d17), juce::Colour (0xff19634e),
    juce::Colour (0xff47682c), juce::Colour (0xff403d39), juce::Colour (0xff671e7d), juce::Colour (0xff0d3b66),
    juce::Colour (0xff707594), juce::Colour (0xffa94d73), juce::Colour (0xff943232)
};

const std::array<juce::Colour, 11> foregroundColorPalette {
    juce::Colour (0xffffdf6c), juce::Colour (0xffff9e7d), juce::Colour (0xffffa1d0), juce::Colour (0xffe6b3ff),
    juce::Colour (0xffb6b3ff), juce::Colour (0xff7edcff), juce::Colour (0xffc9ff9e), juce::Colour (0xffc1ffff),
    juce::Colour (0xfff64c6b), juce::Colour (0xff5f9b09), juce::Colour (0xffffffff)
};

const juce::Colour TextDefaultColor { foregroundColorPalette[0] };
const juce::Colour MarkerDefaultColor { foregroundColorPalette[8] };

//==============================================================================
// Copies carry every field except the links to UI objects, which belong to
// the source record's card or strip.
TrackStructure::TrackStructure (const TrackStructure& other)
{
    *this = other;
}

TrackStructure& TrackStructure::operator= (const TrackStructure& other)
{
    if (this == &other)
        return *this;

    ID = other.ID;
    Position = other.Position;
    UUID = other.UUID;
    fileURL = other.fileURL;
    Name = other.Name;
    Color = other.Color;
    lengthSeconds = other.lengthSeconds;
    lengthSamples = other.lengthSamples;
    fileSampleRate = other.fileSampleRate;
    fileBitsPerSample = other.fileBitsPerSample;
    fileNumChannels = other.fileNumChannels;
    volume = other.volume;
    pan = other.pan;
    sendA = other.sendA;
    sendB = other.sendB;
    phase = other.phase;
    toggleMute = other.toggleMute;
    toggleSolo = other.toggleSolo;
    savedMute = other.savedMute;
    toggleEq = other.toggleEq;
    toggleDyn = other.toggleDyn;
    OutputSubGroup = other.OutputSubGroup;
    DynamicsData = other.DynamicsData;
    EqualizerData = other.EqualizerData;
    strip = nullptr;
    return *this;
}

SongStructure::SongStructure()
{
    for (int i = 0; i < (int) subGroups.size(); ++i)
    {
        subGroups[(size_t) i].ID = i;
        subGroups[(size_t) i].Name = "Group " + juce::String (i + 1);
    }
}

SongStructure::SongStructure (const SongStructure& other)
{
    *this = other;
}

SongStructure& SongStructure::operator= (const SongStructure& other)
{
    if (this == &other)
        return *this;

    mp3TrackCount = other.mp3TrackCount;
    ID = other.ID;
    Position = other.Position;
    UUID = other.UUID;
    Name = other.Name;
    Notes = other.Notes;
    Tempo = other.Tempo;
    divBars = other.divBars;
    divBeats = other.divBeats;
    Color = other.Color;
    maxLength = other.maxLength;
    modified = other.modified;
    cursorPosition = other.cursorPosition;
    timeLineType = other.timeLineType;
    timeLineFollow = other.timeLineFollow;
    timeLineSnap = other.timeLineSnap;
    timeLineZoom = other.timeLineZoom;
    markers = other.markers;
    MetronomeSwitch = other.MetronomeSwitch;
    MetronomeCountIn = other.MetronomeCountIn;
    MetronomeSubOutput = other.MetronomeSubOutput;
    tracks = other.tracks;
    subGroups = other.subGroups;
    FX1Data = other.FX1Data;
    FX2Data = other.FX2Data;
    FX1toFX2 = other.FX1toFX2;
    EffectSubOutput = other.EffectSubOutput;
    videoURL = other.videoURL;
    videoEnable = other.videoEnable;
    videoDisplay = other.videoDisplay;
    videoLoop = other.videoLoop;
    midifileURL = other.midifileURL;
    midifileLengthSeconds = other.midifileLengthSeconds;
    midifileLengthSamples = other.midifileLengthSamples;
    midifileTranspose = other.midifileTranspose;
    midifileMutedChannels = other.midifileMutedChannels;
    midifileGetTempoFromFile = other.midifileGetTempoFromFile;
    karaokeExtScreen = other.karaokeExtScreen;
    karaokeDisplaySelect = other.karaokeDisplaySelect;
    songComponent = nullptr;
    return *this;
}
} // namespace TV2DataSets
