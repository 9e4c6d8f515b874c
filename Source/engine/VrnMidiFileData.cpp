#include "engine/VrnMidiFileData.h"

#include "library/SafeFiles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
/** Where the last end-of-track event (FF 2F 00) ends, or numBytes when
    there is none. */
size_t endOfLastTrack (const juce::uint8* bytes, size_t numBytes) noexcept
{
    if (numBytes < 3)
        return numBytes;

    for (size_t i = numBytes - 3;; --i)
    {
        if (bytes[i] == 0xff && bytes[i + 1] == 0x2f && bytes[i + 2] == 0x00)
            return i + 3;
        if (i == 0)
            return numBytes;
    }
}

juce::uint32 bigEndian32 (const juce::uint8* p) noexcept
{
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3];
}

/** Where a standard MIDI file's chunks end, by their own lengths: the header
    chunk, then as many chunks as the header names. 0, with the problem,
    when they run past the end of the bytes (or the bytes start otherwise). */
size_t endOfChunks (const juce::uint8* bytes, size_t numBytes, juce::String& problem)
{
    if (numBytes < 14 || std::memcmp (bytes, "MThd", 4) != 0)
    {
        problem = "it is not a MIDI file";
        return 0;
    }

    const auto numTracks = (int) (((unsigned) bytes[10] << 8) | bytes[11]);
    size_t at = 8 + (size_t) bigEndian32 (bytes + 4);
    if (at > numBytes)
    {
        problem = "its header runs past the end of the file";
        return 0;
    }

    for (int t = 1; t <= numTracks; ++t)
    {
        if (numBytes - at < 8 || bigEndian32 (bytes + at + 4) > numBytes - at - 8)
        {
            problem = "track " + juce::String (t) + " runs past the end of the file";
            return 0;
        }
        at += 8 + bigEndian32 (bytes + at + 4);
    }
    return at;
}

/** The track with its note-offs paired as the framework pairs them (a note
    that starts again while it sounds is released first), in one pass: the
    framework's own pairing searches forward from every note and takes
    quadratic time on a long file. Nothing after the track's end-of-track
    event is kept (bytes a chunk holds past it are read as events). */
juce::MidiMessageSequence withMatchingNoteOffs (const juce::MidiMessageSequence& track)
{
    std::array<std::array<bool, 128>, 16> sounding {};
    juce::MidiMessageSequence result;

    for (const auto* holder : track)
    {
        const auto& m = holder->message;
        if (m.isNoteOn() || m.isNoteOff())
        {
            // A data byte with its top bit set (a damaged file) counts as its low seven bits.
            auto& on = sounding[(size_t) (m.getChannel() - 1)][(size_t) (m.getNoteNumber() & 0x7f)];
            if (m.isNoteOn())
            {
                if (on)
                    result.addEvent (juce::MidiMessage::noteOff (m.getChannel(), m.getNoteNumber()).withTimeStamp (m.getTimeStamp()));
                on = true;
            }
            else
            {
                on = false;
            }
        }
        result.addEvent (m);
        if (m.isEndOfTrackMetaEvent())
            break;
    }
    return result;
}

double latestTimestamp (const juce::MidiFile& file)
{
    double latest = 0.0;
    for (int t = 0; t < file.getNumTracks(); ++t)
        if (const auto* track = file.getTrack (t); track->getNumEvents() > 0)
            latest = std::max (latest, track->getEndTime());
    return latest;
}

double firstTempoOf (const juce::MidiFile& file)
{
    const juce::MidiMessage* first = nullptr;
    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        for (const auto* holder : *file.getTrack (t))
        {
            if (! holder->message.isTempoMetaEvent())
                continue;
            if (first == nullptr || holder->message.getTimeStamp() < first->getTimeStamp())
                first = &holder->message;
            break; // later tempo events of this track come later in time
        }
    }

    if (first == nullptr)
        return -1.0;

    const auto secondsPerQuarterNote = first->getTempoSecondsPerQuarterNote();
    return secondsPerQuarterNote > 0.0 ? 60.0 / secondsPerQuarterNote : -1.0;
}
} // namespace

std::unique_ptr<const VrnMidiFileData> VrnMidiFileData::fromBytes (const void* data, size_t numBytes, juce::String* whyNot)
{
    const auto refuse = [whyNot] (const juce::String& why) -> std::unique_ptr<const VrnMidiFileData>
    {
        if (whyNot != nullptr)
            *whyNot = why;
        return {};
    };

    if (data == nullptr || numBytes == 0)
        return refuse ("the file is empty");
    if (numBytes > maxFileBytes)
        return refuse ("it is larger than 64 MB");

    // The file ends where its chunks end; failing that (chunk lengths that
    // do not add up), after its last end-of-track event.
    const auto* bytes = static_cast<const juce::uint8*> (data);
    juce::String problem;
    juce::MidiFile parsed;
    bool read = false;
    if (const auto end = endOfChunks (bytes, numBytes, problem); end > 0)
    {
        juce::MemoryInputStream stream (bytes, end, false);
        read = parsed.readFrom (stream, false);
    }
    if (! read)
    {
        juce::MemoryInputStream stream (bytes, endOfLastTrack (bytes, numBytes), false);
        read = parsed.readFrom (stream, false);
    }
    if (! read)
        return refuse (problem.isNotEmpty() ? problem : juce::String ("it is not a MIDI file"));
    if (parsed.getNumTracks() == 0)
        return refuse ("it holds no track");

    const auto timeFormat = (int) parsed.getTimeFormat();
    std::unique_ptr<VrnMidiFileData> result (new VrnMidiFileData());

    double ticksScale = 1.0;
    if (timeFormat > 0)
    {
        result->ticksPerQuarterNote = timeFormat;
    }
    else
    {
        // SMPTE frames per second (24, 25, 29 for 29.97 or 30) times subframes.
        const auto framesPerSecond = -(timeFormat >> 8);
        const auto subframes = timeFormat & 0xff;
        if (timeFormat == 0 || framesPerSecond <= 0 || subframes <= 0)
            return refuse ("its time division cannot be used");

        result->fromTimecode = true;
        result->ticksPerQuarterNote = timecodeTicksPerQuarterNote;
        ticksScale = timecodeTicksPerQuarterNote * 2.0 / (framesPerSecond * subframes);
    }

    for (int t = 0; t < parsed.getNumTracks(); ++t)
    {
        auto track = withMatchingNoteOffs (*parsed.getTrack (t));
        if (ticksScale != 1.0)
            for (auto* holder : track)
                holder->message.setTimeStamp (std::round (holder->message.getTimeStamp() * ticksScale));
        result->midiFile.addTrack (track);
    }
    result->midiFile.setTicksPerQuarterNote (result->ticksPerQuarterNote);

    const auto latest = latestTimestamp (result->midiFile);
    if (! (latest >= 1.0))
        return refuse ("it holds no event after its start");

    result->lengthInTicks = (juce::int64) std::min (latest, (double) std::numeric_limits<juce::int64>::max() / 2);
    result->firstTempo = result->fromTimecode ? 120.0 : firstTempoOf (result->midiFile);
    return result;
}

std::unique_ptr<const VrnMidiFileData> VrnMidiFileData::fromFile (const juce::File& file, juce::String* whyNot)
{
    const auto refuse = [whyNot] (const char* why) -> std::unique_ptr<const VrnMidiFileData>
    {
        if (whyNot != nullptr)
            *whyNot = why;
        return {};
    };

    if (! file.existsAsFile())
        return refuse ("the file does not exist");
    if (file.getSize() <= 0)
        return refuse ("the file is empty");
    if ((juce::uint64) file.getSize() > maxFileBytes)
        return refuse ("it is larger than 64 MB");

    juce::MemoryBlock block;
    if (! file.loadFileAsData (block))
        return refuse ("the file cannot be read");

    return fromBytes (block.getData(), block.getSize(), whyNot);
}

//==============================================================================
int VrnMidiFileData::firstEventAtOrAfter (int track, juce::int64 tick) const noexcept
{
    const auto& sequence = getTrack (track);
    const auto begin = sequence.begin();
    const auto found = std::lower_bound (begin, sequence.end(), (double) tick,
                                         [] (const juce::MidiMessageSequence::MidiEventHolder* holder, double t)
                                         { return holder->message.getTimeStamp() < t; });
    return (int) (found - begin);
}

std::vector<juce::MidiMessage> VrnMidiFileData::chaseBefore (juce::int64 tick) const
{
    // For each channel: its program, its pitch wheel and each controller, as
    // the last event that set it; kept with the event's time and order.
    struct Latest
    {
        const juce::MidiMessage* message = nullptr;
        double time = 0.0;
        int order = 0;
    };
    std::vector<Latest> latest (16 * 130);
    int order = 0;

    for (int t = 0; t < getNumTracks(); ++t)
    {
        for (const auto* holder : getTrack (t))
        {
            const auto& m = holder->message;
            if (m.getTimeStamp() >= (double) tick)
                break;

            int slot = -1;
            if (m.isProgramChange())
                slot = 128;
            else if (m.isPitchWheel())
                slot = 129;
            else if (m.isController() && ! m.isAllNotesOff() && ! m.isAllSoundOff())
                slot = m.getControllerNumber() & 0x7f;

            if (slot >= 0)
                latest[(size_t) ((m.getChannel() - 1) * 130 + slot)] = { &m, m.getTimeStamp(), order };
            ++order;
        }
    }

    std::vector<Latest> set;
    for (const auto& entry : latest)
        if (entry.message != nullptr)
            set.push_back (entry);

    // In time order; events of one time in the order the tracks were read.
    std::sort (set.begin(), set.end(), [] (const Latest& a, const Latest& b)
               { return a.time != b.time ? a.time < b.time : a.order < b.order; });

    std::vector<juce::MidiMessage> messages;
    messages.reserve (set.size());
    for (const auto& entry : set)
        messages.push_back (*entry.message);
    return messages;
}

juce::String VrnMidiFileData::textOf (const juce::MidiMessage& metaEvent)
{
    const auto* text = reinterpret_cast<const char*> (metaEvent.getMetaEventData());
    if (text == nullptr)
        return {};

    // The text ends at its length or at a zero byte.
    const auto available = juce::jmax (0, metaEvent.getMetaEventLength());
    int length = 0;
    while (length < available && text[length] != 0)
        ++length;
    if (length == 0)
        return {};

    if (juce::CharPointer_UTF8::isValidString (text, length))
        return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + length));

    return SafeFiles::fromLatin1 (text, (size_t) length);
}
