#include "TV2DataSets.h"

#include "library/BlockText.h"

namespace TV2DataSets
{
using BlockBytes::getFloat;
using BlockBytes::putFloat;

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
namespace
{
    /** Decodes a block text over the leading bytes of a fixed-size block. */
    template <size_t N>
    bool applyLeadingBytes (const juce::String& text, juce::uint8 (&bytes)[N])
    {
        juce::MemoryBlock decoded;
        if (! BlockText::decode (text, decoded, N))
            return false;

        // An empty block ("0.") has no data to copy.
        if (decoded.getSize() > 0)
            std::memcpy (bytes, decoded.getData(), decoded.getSize());
        return true;
    }
} // namespace

void DelayBlock::toBytes (juce::uint8 (&bytes)[numBytes]) const noexcept
{
    putFloat (bytes, 0, level);
    putFloat (bytes, 4, time);
    putFloat (bytes, 8, feedback);
    putFloat (bytes, 12, spread);
    putFloat (bytes, 16, lowPass);
    putFloat (bytes, 20, highPass);
    putFloat (bytes, 24, drive);
    putFloat (bytes, 28, modRate);
    putFloat (bytes, 32, modAmount);
    bytes[36] = on ? 1 : 0;
    bytes[37] = sync ? 1 : 0;
    std::memcpy (bytes + 38, padding, 2);
}

DelayBlock DelayBlock::fromBytes (const juce::uint8 (&bytes)[numBytes]) noexcept
{
    DelayBlock d;
    d.level = getFloat (bytes, 0);
    d.time = getFloat (bytes, 4);
    d.feedback = getFloat (bytes, 8);
    d.spread = getFloat (bytes, 12);
    d.lowPass = getFloat (bytes, 16);
    d.highPass = getFloat (bytes, 20);
    d.drive = getFloat (bytes, 24);
    d.modRate = getFloat (bytes, 28);
    d.modAmount = getFloat (bytes, 32);
    d.on = bytes[36] != 0;
    d.sync = bytes[37] != 0;
    std::memcpy (d.padding, bytes + 38, 2);
    return d;
}

juce::String DelayBlock::toText() const
{
    juce::uint8 bytes[numBytes];
    toBytes (bytes);
    return BlockText::encode (bytes, numBytes);
}

bool DelayBlock::applyText (const juce::String& text)
{
    juce::uint8 bytes[numBytes];
    toBytes (bytes);
    if (! applyLeadingBytes (text, bytes))
        return false;

    *this = fromBytes (bytes);
    return true;
}

bool DelayBlock::operator== (const DelayBlock& other) const noexcept
{
    juce::uint8 a[numBytes], b[numBytes];
    toBytes (a);
    other.toBytes (b);
    return std::memcmp (a, b, numBytes) == 0;
}

//==============================================================================
void ReverbBlock::toBytes (juce::uint8 (&bytes)[numBytes]) const noexcept
{
    putFloat (bytes, 0, level);
    putFloat (bytes, 4, decay);
    putFloat (bytes, 8, damp);
    putFloat (bytes, 12, diffusion);
    putFloat (bytes, 16, preDelay);
    putFloat (bytes, 20, size);
    putFloat (bytes, 24, hiShelf);
    putFloat (bytes, 28, loShelf);
    bytes[32] = on ? 1 : 0;
    std::memcpy (bytes + 33, padding, 3);
}

ReverbBlock ReverbBlock::fromBytes (const juce::uint8 (&bytes)[numBytes]) noexcept
{
    ReverbBlock r;
    r.level = getFloat (bytes, 0);
    r.decay = getFloat (bytes, 4);
    r.damp = getFloat (bytes, 8);
    r.diffusion = getFloat (bytes, 12);
    r.preDelay = getFloat (bytes, 16);
    r.size = getFloat (bytes, 20);
    r.hiShelf = getFloat (bytes, 24);
    r.loShelf = getFloat (bytes, 28);
    r.on = bytes[32] != 0;
    std::memcpy (r.padding, bytes + 33, 3);
    return r;
}

juce::String ReverbBlock::toText() const
{
    juce::uint8 bytes[numBytes];
    toBytes (bytes);
    return BlockText::encode (bytes, numBytes);
}

bool ReverbBlock::applyText (const juce::String& text)
{
    juce::uint8 bytes[numBytes];
    toBytes (bytes);
    if (! applyLeadingBytes (text, bytes))
        return false;

    *this = fromBytes (bytes);
    return true;
}

bool ReverbBlock::operator== (const ReverbBlock& other) const noexcept
{
    juce::uint8 a[numBytes], b[numBytes];
    toBytes (a);
    other.toBytes (b);
    return std::memcmp (a, b, numBytes) == 0;
}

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
