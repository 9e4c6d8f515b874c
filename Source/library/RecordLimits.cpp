/*
 * Brings the fields of song records into range in place, so the code that uses them later need not
 * test them again. The number fields mostly go through clampField, with fallbacks taken from a
 * newly constructed record, so a changed default in the record carries over to here.
 * checkSongSettings walks down into subgroups, markers, tracks and effect blocks, and checkTrack
 * goes on to the dynamics. It does not call checkSongBasics: a whole song needs both calls, in
 * either order.
 */
#include "RecordLimits.h"

#include "library/SafeFiles.h"

namespace TV2DataSets::RecordLimits
{
namespace
{
    // T is deduced from all four arguments, so the limits and the fallback must have exactly the
    // field's type: 0.0f for a float, 0.0 for a double.
    template <typename T>
    void clampField (T& value, T lo, T hi, T fallback) noexcept
    {
        value = SafeFiles::clampedOr (value, lo, hi, fallback);
    }

    /** Values that must be above zero (they divide): the default otherwise. */
    template <typename T>
    void positiveField (T& value, T lo, T hi, T fallback) noexcept
    {
        // Written as "not above zero" so that NaN, which fails every comparison, takes the
        // fallback too. A tempo of -3 becomes the default, while 0.5 is above zero and is raised
        // to the minimum of 1.
        if (! (value > T (0)))
            value = fallback;
        clampField (value, lo, hi, fallback);
    }

    void checkMidiMessage (MarkerEventStruct::MidiEventMessage& m) noexcept
    {
        // Channels count from 1 here but ports from 0; the data bytes keep to the 7 bits MIDI
        // allows.
        m.channel = juce::jlimit (1, 16, m.channel);
        m.data1 = juce::jlimit (0, 127, m.data1);
        m.data2 = juce::jlimit (0, 127, m.data2);
        m.port = juce::jlimit (0, numMidiPorts - 1, m.port);
    }
} // namespace

void checkSubGroupList (juce::Array<int>& groups)
{
    // Clamping can leave duplicates, as {9, 12} becomes {7, 7}; they are kept, so the list holds
    // its length.
    for (auto& g : groups)
        g = juce::jlimit (0, numSubGroups - 1, g);
    if (groups.isEmpty())
        groups.add (0);
}

void checkSongBasics (SongStructure& song)
{
    const SongStructure fresh;
    positiveField (song.Tempo, minTempo, maxTempo, fresh.Tempo);
    positiveField (song.divBars, 1, maxDivision, fresh.divBars);
    positiveField (song.divBeats, 1, maxDivision, fresh.divBeats);
    clampField (song.maxLength, 0.0, maxSeconds, 0.0);
}

void checkSongSettings (SongStructure& song)
{
    clampField (song.FX1toFX2, 0.0f, 1.0f, 0.0f);
    checkSubGroupList (song.EffectSubOutput);
    checkSubGroupList (song.MetronomeSubOutput);
    song.MetronomeCountIn = juce::jlimit (0, maxCountInBars, song.MetronomeCountIn);
    song.videoDisplay = juce::jlimit (0, maxDisplayIndex, song.videoDisplay);
    song.karaokeDisplaySelect = juce::jlimit (0, maxDisplayIndex, song.karaokeDisplaySelect);
    song.midifileTranspose = juce::jlimit (-maxTranspose, maxTranspose, song.midifileTranspose);

    // Clamping would be wrong here: 17 would turn into 16 and mute a channel the file never named.
    for (auto& channel : song.midifileMutedChannels)
        if (channel < 0 || channel > 16)
            channel = 0;

    clampField (song.cursorPosition, 0.0, maxSeconds, 0.0);
    // The upper limit is 360000 / 10 = 36000, cast because the field is a float.
    clampField (song.timeLineZoom, 1.0f, (float) (maxSeconds / 10.0), 1.0f);

    for (auto& group : song.subGroups)
        checkSubGroup (group);
    for (auto& marker : song.markers)
        checkMarker (marker);
    for (auto& track : song.tracks)
        checkTrack (track);

    checkDelay (song.FX1Data);
    checkReverb (song.FX2Data);
}

void checkSubGroup (SubGroupStructure& group)
{
    clampField (group.Volume, 0.0f, 1.0f, SubGroupStructure().Volume);
    group.Channel1 = juce::jlimit (0, maxOutputChannel, group.Channel1);
    group.Channel2 = juce::jlimit (0, maxOutputChannel, group.Channel2);
}

void checkMarker (MarkerEventStruct& marker)
{
    const MarkerEventStruct fresh;
    clampField (marker.Time, 0.0, maxSeconds, 0.0);
    marker.jumpToWhat = juce::jlimit (0, 2, marker.jumpToWhat);
    // This range reaches down to -1, unlike the other times of a marker, which start at 0.
    clampField (marker.jumpToSeconds, -1.0, maxSeconds, fresh.jumpToSeconds);
    clampField (marker.textFontHeight, minTextHeight, maxTextHeight, fresh.textFontHeight);
    clampField (marker.textEventDuration, 0.0, maxSeconds, 0.0);

    for (auto& message : marker.midiEvents)
        checkMidiMessage (message);
}

void checkTrack (TrackStructure& track)
{
    const TrackStructure fresh;
    clampField (track.volume, 0.0f, 1.0f, fresh.volume);
    clampField (track.pan, 0.0f, 1.0f, fresh.pan);
    clampField (track.sendA, 0.0f, 1.0f, fresh.sendA);
    clampField (track.sendB, 0.0f, 1.0f, fresh.sendB);
    // Leaves exactly -1 or 1: -0.3 gives -1, while 0 and NaN are not below zero and give 1.
    track.phase = track.phase < 0.0f ? -1.0f : 1.0f;
    checkSubGroupList (track.OutputSubGroup);
    checkDynamics (track.DynamicsData);
}

void checkDelay (DelayBlock& d)
{
    // Each field is checked on its own, with no rule between two of them: lowPass at 100 and
    // highPass at 2000 both pass.
    const DelayBlock fresh;
    clampField (d.level, 0.0f, 1.0f, fresh.level);
    clampField (d.time, 0.0f, 1.0f, fresh.time);
    clampField (d.feedback, 0.0f, 1.0f, fresh.feedback);
    clampField (d.spread, 0.0f, 1.0f, fresh.spread);
    clampField (d.lowPass, 100.0f, 10000.0f, fresh.lowPass);
    clampField (d.highPass, 20.0f, 2000.0f, fresh.highPass);
    clampField (d.drive, 0.0f, 1.0f, fresh.drive);
    clampField (d.modRate, 0.1f, 20.0f, fresh.modRate);
    clampField (d.modAmount, 0.0f, 1.0f, fresh.modAmount);
}

void checkReverb (ReverbBlock& r)
{
    // All eight fields share the range 0..1; they differ in their defaults alone.
    const ReverbBlock fresh;
    clampField (r.level, 0.0f, 1.0f, fresh.level);
    clampField (r.decay, 0.0f, 1.0f, fresh.decay);
    clampField (r.damp, 0.0f, 1.0f, fresh.damp);
    clampField (r.diffusion, 0.0f, 1.0f, fresh.diffusion);
    clampField (r.preDelay, 0.0f, 1.0f, fresh.preDelay);
    clampField (r.size, 0.0f, 1.0f, fresh.size);
    clampField (r.hiShelf, 0.0f, 1.0f, fresh.hiShelf);
    clampField (r.loShelf, 0.0f, 1.0f, fresh.loShelf);
}

void checkDynamics (DynamicsBlock& p)
{
    // The lower limits of ratio and of the attack and release fields are above zero, so none of
    // these can come out as zero or negative.
    const DynamicsBlock fresh;
    clampField (p.gateThreshold, -96.0f, 0.0f, fresh.gateThreshold);
    clampField (p.gateAttack, 0.05f, 250.0f, fresh.gateAttack);
    clampField (p.gateRelease, 20.0f, 5000.0f, fresh.gateRelease);
    clampField (p.threshold, -40.0f, 20.0f, fresh.threshold);
    clampField (p.ratio, 1.1f, 50.0f, fresh.ratio);
    clampField (p.attack, 0.5f, 100.0f, fresh.attack);
    clampField (p.release, 50.0f, 5000.0f, fresh.release);
    clampField (p.makeupGain, -20.0f, 20.0f, fresh.makeupGain);
    clampField (p.limiterThreshold, -20.0f, 20.0f, fresh.limiterThreshold);
}
} // namespace TV2DataSets::RecordLimits
