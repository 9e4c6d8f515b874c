/*
 * Turns a song's markers into a list of entries with a parallel list of fired flags, and decides
 * sample by sample which marker goes off. takeDue() sets a flag and rearm() clears them after a
 * seek. One marker at a time can be held, by holdForJump() or heldByJumpOnTheSample();
 * releaseHeld() must then be called as playback moves on, or rearm() keeps skipping that marker.
 */
#include "TVMarkerSchedule.h"

#include <algorithm>
#include <limits>

namespace
{
juce::int64 toSignedSample (juce::uint64 sample) noexcept
{
    constexpr auto largest = (juce::uint64) std::numeric_limits<juce::int64>::max();
    // Limited before the cast, since a value above the signed range would turn negative and seem
    // to lie before the song.
    return (juce::int64) juce::jmin (sample, largest);
}

bool isDue (juce::int64 triggerSample, juce::int64 p) noexcept
{
    // Trigger samples and positions stay far below the range where this
    // difference could overflow (hours of audio, not centuries).
    const auto difference = triggerSample - p;
    return difference >= -TVMarkerSchedule::triggerWindow && difference <= TVMarkerSchedule::triggerWindow;
}
} // namespace

TVMarkerSchedule::TVMarkerSchedule (const TV2DataSets::SongStructure& song)
{
    for (const auto& marker : song.markers)
    {
        if (! (marker.jumpEvent || marker.textEvent || marker.midiEvent))
            continue;

        Entry entry;
        entry.id = marker.ID;
        entry.timeSeconds = marker.Time;
        entry.triggerSample = toSignedSample (marker.triggerSample);
        entry.jumpEvent = marker.jumpEvent;
        entry.jumpToWhat = marker.jumpToWhat;
        entry.jumpToSeconds = marker.jumpToSeconds;
        entry.timeJump = marker.jumpEvent && marker.jumpToWhat == 0 && marker.jumpToSeconds >= 0.0;
        // With a length of 180 s, a jump to 200 s lands at 180; without a length jumpTarget stays
        // -1.
        if (entry.timeJump && song.maxLength > 0.0)
            entry.jumpTarget = juce::jlimit (0.0, song.maxLength, marker.jumpToSeconds);
        entry.jumpToSongMessage = ("markerJumpToSongUUID=" + marker.jumpToSongUUID).toStdString();
        entry.textEvent = marker.textEvent;
        entry.textShow = marker.textShow;
        entry.textEventDuration = marker.textEventDuration;
        entry.midiEvent = marker.midiEvent;
        for (const auto& message : marker.midiEvents)
            entry.midiSends.push_back ({ markerMidiMessage (message), message.port });

        entries.push_back (std::move (entry));
    }

    fired.assign (entries.size(), 0);
}

std::vector<double> TVMarkerSchedule::jumpTargetsOf (const TV2DataSets::SongStructure& song)
{
    std::vector<double> targets;
    for (const auto& marker : song.markers)
        if (marker.jumpEvent && marker.jumpToWhat == 0 && marker.jumpToSeconds >= 0.0
            && std::find (targets.begin(), targets.end(), marker.jumpToSeconds) == targets.end())
            targets.push_back (marker.jumpToSeconds);
    return targets;
}

int TVMarkerSchedule::takeDue (juce::int64 p) noexcept
{
    // With markers at 100 and 101, the call for p = 98 takes the first and the call for 99 the
    // second.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (fired[i] == 0 && isDue (entries[i].triggerSample, p))
        {
            fired[i] = 1;
            return (int) i;
        }
    }
    return -1;
}

void TVMarkerSchedule::rearm() noexcept
{
    for (size_t i = 0; i < fired.size(); ++i)
        if ((int) i != held)
            fired[i] = 0;

    // The held marker missed this rearming, so releaseHeld() makes up for it later.
    if (held >= 0)
        heldRearmed = true;
}

void TVMarkerSchedule::passStopsAt (juce::int64 p) noexcept
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].jumpEvent && entries[i].jumpToWhat == 2 && isDue (entries[i].triggerSample, p))
            fired[i] = 1;
}

void TVMarkerSchedule::holdForJump (int index, std::uint32_t jumpNumber) noexcept
{
    // A new hold replaces an earlier one, whose marker stays fired until the next rearm().
    held = index;
    heldJump = jumpNumber;
    heldWaitsForJump = true;
    heldRearmed = false;
}

void TVMarkerSchedule::heldByJumpOnTheSample (int index) noexcept
{
    held = index;
    heldWaitsForJump = false;
    // Needs held set first, so that this marker's own flag is skipped.
    rearm();
}

void TVMarkerSchedule::releaseHeld (juce::int64 p, std::uint32_t jumpsCarriedOut) noexcept
{
    // The signed difference survives wrap-around of the counter: jump 0xffffffff counts as reached
    // when jumpsCarriedOut is 2, a difference of 3.
    if (held < 0 || (heldWaitsForJump && (std::int32_t) (jumpsCarriedOut - heldJump) < 0))
        return;

    const auto distance = p - entries[(size_t) held].triggerSample;
    // A marker at 1000 stays held while p is 968 to 1002.
    if (distance >= -samePassSamples && distance <= triggerWindow)
        return;

    // Without a seek since the hold, the marker stays fired.
    if (heldRearmed)
        fired[(size_t) held] = 0;

    held = -1;
    heldRearmed = false;
}

//==============================================================================
juce::MidiMessage markerMidiMessage (const TV2DataSets::MarkerEventStruct::MidiEventMessage& message)
{
    const auto nibble = juce::jlimit (1, 16, message.channel) - 1;
    const auto data1 = message.data1 & 0x7f;
    // Velocity saturates where a controller value wraps: 200 gives 127 here, but 72 through the
    // 0x7f mask below.
    const auto velocity = juce::jmin (127, message.data2 & 0xff);

    switch (message.type)
    {
        case 1: return juce::MidiMessage (0xc0 + nibble, data1);
        case 2: return juce::MidiMessage (0xb0 + nibble, data1, message.data2 & 0x7f);
        case 3: return juce::MidiMessage (0x90 + nibble, data1, velocity);
        case 4: return juce::MidiMessage (0x80 + nibble, data1, velocity);
        default:
        {
            const juce::uint8 emptySysex[] { 0xf0, 0xf7 };
            return juce::MidiMessage (emptySysex, 2);
        }
    }
}
