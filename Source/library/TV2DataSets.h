#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include "library/SettingsBlocks.h"
#include "library/StableArray.h"

#include <array>

class TVSongComponent;
class TVChannelStripCore;

/** The plain records of the song library: set lists, songs, tracks, subgroups
    and markers, with the colour palettes shared by the whole program.

    The records are edited on the message thread; the processor owns the only
    live tree. Lists of set lists, songs, tracks and markers are StableArrays,
    so a pointer to a record stays valid while the record exists. A copied
    record carries the same ID and UUID as its source but never the source's
    link to a card or a channel strip.
*/
namespace TV2DataSets
{
//==============================================================================
extern const juce::Colour GroupDefaultColor;
extern const std::array<juce::Colour, 15> backgroundColorPalette;
extern const std::array<juce::Colour, 11> foregroundColorPalette;
extern const juce::Colour TextDefaultColor;
extern const juce::Colour MarkerDefaultColor;

// Record defaults below spell these colours out as numbers, so that records
// built during static initialisation never read a constant not yet built.

//==============================================================================
struct SubGroupStructure
{
    int ID = 0;
    juce::String Name { "Stereo" };
    int Channel1 = 0;
    int Channel2 = 1;
    bool toggleMute = false;
    float Volume = 0.757f;
    bool PitchShiftDefeat = false;
    juce::Colour GroupColor { 0xc0404450 }; // GroupDefaultColor
};

//==============================================================================
/** The links of a track and of a song to the UI objects made for them (the
    track's channel strip, the song's card): not owned, and never carried by
    a copy; a copied or assigned record starts without them. The records
    derive from these, so their own copies copy every other field as it is. */
struct TrackLink
{
    TVChannelStripCore* strip = nullptr; // run-time, not owned; never copied

    TrackLink() noexcept = default;
    TrackLink (const TrackLink&) noexcept {}
    TrackLink& operator= (const TrackLink&) noexcept { strip = nullptr; return *this; }
};

struct SongLink
{
    TVSongComponent* songCard = nullptr; // run-time, not owned; never copied

    SongLink() noexcept = default;
    SongLink (const SongLink&) noexcept {}
    SongLink& operator= (const SongLink&) noexcept { songCard = nullptr; return *this; }
};

//==============================================================================
struct TrackStructure : TrackLink
{
    int ID = 0;
    int Position = 0;
    juce::String UUID;
    juce::URL fileURL;
    juce::String Name { "Track" };
    juce::Colour Color { 0xff404040 };
    double lengthSeconds = 0.0;      // run-time
    juce::uint64 lengthSamples = 0;  // run-time, at the device rate
    float fileSampleRate = 44100.0f; // run-time
    int fileBitsPerSample = 16;      // run-time
    int fileNumChannels = 2;         // run-time
    float volume = 0.757f;
    float pan = 0.5f;
    float sendA = 0.0f;
    float sendB = 0.0f;
    float phase = 1.0f;
    bool toggleMute = false;
    bool toggleSolo = false;
    bool manualMute = false;         // run-time
    bool toggleEq = false;
    bool toggleDyn = false;
    juce::Array<int> OutputSubGroup { 0 };
    DynamicsBlock DynamicsData;
    juce::String EqualizerData;
};

//==============================================================================
struct MarkerEventStruct
{
    struct MidiEventMessage
    {
        int type = 0;
        int channel = 0;
        int data1 = 0;
        int data2 = 0;
        int port = 0;

        bool operator== (const MidiEventMessage& o) const noexcept
        {
            return type == o.type && channel == o.channel && data1 == o.data1 && data2 == o.data2 && port == o.port;
        }
    };

    double Time = 0.0;
    int ID = 0;
    bool fired = false;                 // run-time
    juce::String Name { "Enter new marker name" };
    juce::Colour MarkerColor { 0xfff64c6b }; // MarkerDefaultColor
    juce::uint64 triggerSample = 0;     // run-time
    bool jumpEvent = false;
    int jumpToWhat = 0;                 // 0 position, 1 song, 2 stop
    double jumpToSeconds = -1.0;
    juce::String jumpToSongUUID;
    bool textEvent = false;
    bool textShow = true;
    juce::String text;
    float textFontHeight = 44.0f;
    juce::Colour textColor { 0xffffdf6c };  // TextDefaultColor
    double textEventDuration = 0.0;
    bool midiEvent = false;
    juce::Array<MidiEventMessage> midiEvents;
};

//==============================================================================
struct SongStructure : SongLink
{
    SongStructure();

    int mp3TrackCount = 0;              // run-time
    int ID = 0;
    int Position = 0;
    juce::String UUID;
    juce::String Name { "New Song" };
    juce::String Notes { "New Song" };
    double Tempo = 120.0;
    int divBars = 4;
    int divBeats = 4;
    juce::Colour Color { 0xff606060 };
    double maxLength = 0.0;
    bool modified = false;              // run-time
    double cursorPosition = 0.0;
    int timeLineType = 0;
    bool timeLineFollow = true;
    bool timeLineSnap = true;
    float timeLineZoom = 1.0f;
    StableArray<MarkerEventStruct> markers;
    bool MetronomeSwitch = false;
    int MetronomeCountIn = 0;
    juce::Array<int> MetronomeSubOutput { 0 };
    StableArray<TrackStructure> tracks;
    std::array<SubGroupStructure, 8> subGroups;
    DelayBlock FX1Data;
    ReverbBlock FX2Data;
    float FX1toFX2 = 0.0f;
    juce::Array<int> EffectSubOutput { 0 };
    juce::URL videoURL;
    bool videoEnable = false;
    int videoDisplay = 1;
    bool videoLoop = false;
    juce::URL midifileURL;
    double midifileLengthSeconds = 0.0;       // run-time
    juce::uint64 midifileLengthSamples = 0;   // run-time
    int midifileTranspose = 0;
    juce::Array<int> midifileMutedChannels { 0 };
    bool midifileGetTempoFromFile = false;
    bool karaokeExtScreen = false;
    int karaokeDisplaySelect = 1;
};

//==============================================================================
struct SetListStructure
{
    int ID = 0;
    juce::String UUID;
    juce::String Name { "New Set List" };
    juce::String Notes { "New Set List" };
    StableArray<SongStructure> songs;
};
} // namespace TV2DataSets
