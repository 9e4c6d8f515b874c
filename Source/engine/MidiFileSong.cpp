#include "engine/MidiFileSong.h"

#include "library/RecordLimits.h"

namespace MidiFileSong
{
namespace
{
    struct Tags
    {
        juce::String title, artist, author;
    };

    Tags readTags (const VrnMidiFileData& data)
    {
        Tags tags;
        for (int t = 0; t < data.getNumTracks(); ++t)
        {
            for (const auto* holder : data.getTrack (t))
            {
                const auto& message = holder->message;
                if (! message.isTextMetaEvent() || (message.getMetaEventType() != 1 && message.getMetaEventType() != 5))
                    continue;

                const auto text = VrnMidiFileData::textOf (message);
                auto* field = text.startsWith ("@T") ? &tags.title
                              : text.startsWith ("@A") ? &tags.artist
                              : text.startsWith ("@E") ? &tags.author
                                                        : nullptr;
                if (field != nullptr && field->isEmpty())
                    *field = text.substring (2);
            }
        }
        return tags;
    }

    /** The earliest time signature of all tracks (the first track's on a tie). */
    bool firstTimeSignature (const VrnMidiFileData& data, int& numerator, int& denominator)
    {
        double earliest = 0.0;
        bool found = false;
        for (int t = 0; t < data.getNumTracks(); ++t)
        {
            for (const auto* holder : data.getTrack (t))
            {
                const auto& message = holder->message;
                if (! message.isTimeSignatureMetaEvent())
                    continue;
                if (! found || message.getTimeStamp() < earliest)
                {
                    // The denominator is a power of two given by any byte:
                    // the framework's own reading shifts by it whatever its
                    // size. Anything above 64 is clamped to 64 anyway.
                    const auto* d = message.getMetaEventData();
                    const auto length = message.getMetaEventLength();
                    numerator = length > 0 ? d[0] : 0;
                    denominator = length > 1 ? (d[1] < 7 ? 1 << d[1] : 128) : 0;
                    earliest = message.getTimeStamp();
                    found = true;
                }
                break; // later ones of this track come after it
            }
        }
        return found;
    }
} // namespace

TV2DataSets::SongStructure fromMidiFile (const VrnMidiFileData& data, const juce::String& fileName)
{
    TV2DataSets::SongStructure song;

    const auto tags = readTags (data);
    song.Name = tags.title.isNotEmpty() ? tags.title : juce::File::createFileWithoutCheckingPath (fileName).getFileNameWithoutExtension();
    song.Notes = tags.artist + " " + tags.author;

    // Within the ranges the library keeps, so the song is the same after a
    // save and a restart; the length at the tempo the song will play at.
    song.midifileGetTempoFromFile = true;
    if (data.getFirstTempo() > 0.0)
        song.Tempo = juce::jlimit (TV2DataSets::RecordLimits::minTempo, TV2DataSets::RecordLimits::maxTempo, data.getFirstTempo());

    int numerator = 4, denominator = 4;
    if (firstTimeSignature (data, numerator, denominator) && numerator > 0 && denominator > 0)
    {
        song.divBars = numerator;
        song.divBeats = denominator;
    }

    song.maxLength = (double) data.getLengthInTicks() / (double) data.getTicksPerQuarterNote() * 60.0 / song.Tempo;
    TV2DataSets::RecordLimits::checkSongBasics (song);
    return song;
}
} // namespace MidiFileSong
