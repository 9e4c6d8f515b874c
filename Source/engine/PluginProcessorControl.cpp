// The processor's side of TV2EngineControl: what the editor's pages ask of
// the engine, one complete request per call. Message thread only.
#include "PluginProcessor.h"

#include "ChannelStripCore.h"
#include "SubGroupCore.h"
#include "media/TV2VideoPlayer.h"

using namespace TV2DataSets;

namespace
{
/** The notice about a file of the user's that could not be read and was
    moved aside, so that the program went on with its defaults. */
TV2FileManager::Notice setAsideNotice (const juce::String& title, const juce::String& what, const juce::File& aside,
                                       const juce::String& defaults)
{
    // The phrases in what and defaults land in the middle of sentences, so callers pass them
    // without a capital or full stop, as in "settings" and "the default settings".
    juce::String text;
    text << "The " << what << " file could not be read. It has been kept unchanged as \"" << aside.getFileName()
         << "\" in the folder \"" << aside.getParentDirectory().getFullPathName() << "\". Tovrana 2 has started with "
         << defaults << ".";
    return { title, text };
}
} // namespace

// A channel outside 0..1 reads the nearer end, so 2 gives entry 1. The load is relaxed because the
// level stands alone and orders no other data.
float PluginProjectAudioProcessor::getSelectedTrackLevel (int channel) const noexcept
{
    return selectedTrackLevels[juce::jlimit (0, 1, channel)].load (std::memory_order_relaxed);
}

// Finds the track by its ID, not its place in the list, writes the song's record and then has the
// strip take it over. Returns false, with nothing changed, when there is no song, no such track or
// the value is not finite.
bool PluginProjectAudioProcessor::setTrackValue (int trackID, TrackValue which, double value)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* song = getCurrentSong();
    // A NaN has to be stopped here: jlimit would hand it through, since every comparison with it
    // is false.
    if (song == nullptr || ! std::isfinite (value))
        return false;

    auto* track = song->tracks.findIf ([trackID] (const TrackStructure& t) { return t.ID == trackID; });
    if (track == nullptr)
        return false;

    // Both readings come from the raw value and each case uses one of them: 1.7 is stored as 1.0
    // for a volume, while 0.3 switches a mute on and 0 or below switches it off.
    const auto level = (float) juce::jlimit (0.0, 1.0, value);
    const auto on = value > 0.0;

    switch (which)
    {
        case TrackValue::volume:    track->volume = level; break;
        case TrackValue::pan:       track->pan = level; break;
        case TrackValue::sendA:     track->sendA = level; break;
        case TrackValue::sendB:     track->sendB = level; break;
        // Phase is kept as a sign factor, not a flag: -1 inverted, 1 normal.
        case TrackValue::phase:     track->phase = on ? -1.0f : 1.0f; break;
        case TrackValue::mute:      track->toggleMute = on; break;
        case TrackValue::solo:      track->toggleSolo = on; break;
        case TrackValue::dynamics:  track->toggleDyn = on; break;
        case TrackValue::equaliser: track->toggleEq = on; break;
    }

    // The strip's chain mirrors the record through its atomics.
    if (track->strip != nullptr)
        track->strip->Update (-1);

    return true;
}

// Takes an index, and refuses one out of range instead of limiting it. Each case writes the record
// and the bus together, so what is stored and what is heard stay equal.
bool PluginProjectAudioProcessor::setSubGroupValue (int groupIndex, SubGroupValue which, double value)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! juce::isPositiveAndBelow (groupIndex, groups.size()) || ! std::isfinite (value))
        return false;

    auto& group = *groups.getUnchecked (groupIndex);
    auto& record = *group.groupData;
    const auto on = value > 0.0;

    switch (which)
    {
        case SubGroupValue::volume:
            record.Volume = (float) juce::jlimit (0.0, 1.0, value);
            // The bus gets the limited value from the record, not the caller's raw one.
            group.bus.setVolume (record.Volume);
            break;
        case SubGroupValue::mute:
            record.toggleMute = on;
            group.bus.setMute (on);
            break;
        case SubGroupValue::pitchShiftDefeat:
            record.PitchShiftDefeat = on;
            group.bus.setPitchShiftDefeat (on);
            break;
    }

    return true;
}

void PluginProjectAudioProcessor::configureMetronomeForSong()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* song = getCurrentSong())
    {
        metronome->configureForSong (*song);
        // Comes after the configuring, so that the reset acts on the new song's settings.
        metronome->Reset();
    }
}

void PluginProjectAudioProcessor::setMetronomeSwitch (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* song = getCurrentSong();
    if (song == nullptr)
        return;

    song->MetronomeSwitch = on;
    // During a count-in the metronome keeps its own position; the song's position would disturb
    // it.
    if (! metronome->isCountingIn())
        metronome->setPlayPosition (getPlayPositionSeconds());

    metronome->setEnabled (on); // resets it; a disabled pendulum goes to rest

    // Switched on while playing: clicks at once, without counting in.
    if (on && isPlaying())
    {
        // The order matters: setState can begin a count-in, which the next call then cancels.
        metronome->setState (true);
        metronome->cancelCountIn();
    }
}

TVSubGroupCore& PluginProjectAudioProcessor::getSubGroupCore (int index)
{
    // Limits the index, so -1 gives the first subgroup and one past the end gives the last. There
    // must be at least one subgroup.
    return *groups.getUnchecked (juce::jlimit (0, groups.size() - 1, index));
}

void PluginProjectAudioProcessor::startMetronome (bool start, double fromSeconds)
{
    JUCE_ASSERT_MESSAGE_THREAD
    metronome->setState (start);
    metronome->setPlayPosition (std::isfinite (fromSeconds) ? fromSeconds : 0.0);

    // Asked only after setState, which decides whether there is a count-in. In every other case,
    // stopping included, an earlier arming is withdrawn so that it cannot start playback later.
    if (start && metronome->isCountingIn())
        armCountInStart();
    else
        disarmCountInStart();
}

// A value that is not finite leaves the present shift as it is. The range is not limited here.
void PluginProjectAudioProcessor::setPitchShift (float semitones)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! std::isfinite (semitones))
        return;

    for (auto* group : groups)
        group->setPitchSemitone (semitones);
}

void PluginProjectAudioProcessor::setPitchShiftQuality (bool highQuality)
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto* group : groups)
        group->bus.setPhaseVocoderPitch (highQuality);
}

/*  The strips take their new play routine at the start of their next block
    (TVStripStreamer::setPlaySpeed): the audio thread never sees one change
    under it. */
void PluginProjectAudioProcessor::setPlaySpeed (double speed)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto s = std::isfinite (speed) && speed > 0.0 ? speed : 1.0;
    playSpeed = s;

    for (auto* strip : strips)
        strip->streamer.setPlaySpeed (s);

    if (videoPlayer != nullptr)
        videoPlayer->setRate (s);
}

// When it returns false it has already answered onDone, so the caller must return without calling
// it again.
bool PluginProjectAudioProcessor::canSave (const TV2FileManager::SaveCompletion& onDone) const
{
    if (fileManager != nullptr)
        return true;

    if (onDone != nullptr)
        onDone (false);
    return false;
}

void PluginProjectAudioProcessor::requestSave (SaveRequest what, const juce::String& songUUID,
                                               TV2FileManager::SaveCompletion onDone)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! canSave (onDone))
        return;

    // Each case returns at once because onDone has been moved from; only a value outside the enum
    // reaches the answer below. songUUID matters to the single-song request alone.
    switch (what)
    {
        case SaveRequest::wholeLibrary: fileManager->SaveAll (std::move (onDone)); return;
        case SaveRequest::currentSong:  fileManager->SaveSection (12, 0, {}, std::move (onDone)); return;
        case SaveRequest::song:         fileManager->SaveSection (4, 0, songUUID, std::move (onDone)); return;
    }

    if (onDone != nullptr)
        onDone (false);
}

std::vector<TV2FileManager::Notice> PluginProjectAudioProcessor::takePendingNotices()
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<TV2FileManager::Notice> notices;

    if (fileManager != nullptr)
        if (auto notice = fileManager->takePendingNotice(); ! notice.isEmpty())
            notices.push_back (std::move (notice));

    if (const auto aside = globalOptions->getSetAsideFile(); aside != juce::File() && ! optionsNoticeGiven)
    {
        // Set only once a file has been found, so the notice is given one time, yet a call that
        // finds none does not use it up.
        optionsNoticeGiven = true;
        notices.push_back (setAsideNotice ("SETTINGS ERROR", "settings", aside, "the default settings"));
    }

    if (midiMapManager != nullptr && ! midiMapNoticeGiven)
    {
        if (const auto aside = midiMapManager->getSetAsideFile(); aside != juce::File())
        {
            midiMapNoticeGiven = true;
            notices.push_back (setAsideNotice ("MIDI MAP ERROR", "MIDI map", aside, "the default MIDI map"));
        }
    }

    return notices;
}

void PluginProjectAudioProcessor::setNoticeCallback (std::function<void()> callback)
{
    // The callback is handed to the file manager alone; the settings and MIDI map notices are
    // found by calling takePendingNotices.
    if (fileManager != nullptr)
        fileManager->onNoticePending = std::move (callback);
}

//==============================================================================
void PluginProjectAudioProcessor::beginStripRebuild()
{
    JUCE_ASSERT_MESSAGE_THREAD
    suspendProcessing (true);
    // Set once suspendProcessing has returned. Every begin needs its endStripRebuild, and pairs
    // must not be nested: the suspension is a plain flag, so an inner end would let the audio run
    // again.
    isLoading.exchange (true);
}

// Undoes beginStripRebuild in reverse, so the loading flag is down before blocks are processed
// again.
void PluginProjectAudioProcessor::endStripRebuild()
{
    JUCE_ASSERT_MESSAGE_THREAD
    isLoading.exchange (false);
    suspendProcessing (false);
}

/*  The effects and the subgroups empty themselves before the audio thread
    next runs them; the metronome is reset on both sides of switching it off,
    as the song's settings will reset it again. */
void PluginProjectAudioProcessor::clearSoundOfLastSong()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (delayFx != nullptr)
        delayFx->clear();
    if (reverbFx != nullptr)
        reverbFx->Reset();

    metronome->Reset();
    metronome->setEnabled (false);
    metronome->Reset();

    for (auto* group : groups)
    {
        group->bus.requestOutputClear();
        group->bus.requestShifterReset();
    }

    // Without this, a count-in armed for the last song could still start playback in the next.
    countInStartArmed.store (false, std::memory_order_release);
}

void PluginProjectAudioProcessor::sortChannelStrips()
{
    JUCE_ASSERT_MESSAGE_THREAD
    waitForSeekWorker();

    struct ByIndex
    {
        static int compareElements (const TVChannelStripCore* a, const TVChannelStripCore* b)
        {
            return a->stripIndex < b->stripIndex ? -1 : (b->stripIndex < a->stripIndex ? 1 : 0);
        }
    };

    ByIndex order;
    // Taken only after the seek worker has been waited for, so that wait does not hold up the
    // audio thread. The lock keeps the audio callback out while the pointers change places.
    const juce::ScopedLock sl (getCallbackLock());
    // The true keeps strips with equal indices in their present order.
    strips.sort (order, true);
}

// The song lasts as long as its longest part: a MIDI file of 180 s and tracks of 200 s and NaN
// give 200. It must be called again whenever a length changes, as the MIDI file's loading and
// tempo change do.
double PluginProjectAudioProcessor::refreshSongLength()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* song = getCurrentSong();
    if (song == nullptr)
        return 0.0;

    double longestTrackSeconds = 0.0;
    juce::uint64 longestTrackSamples = 0;
    for (const auto& track : song->tracks)
    {
        if (std::isfinite (track.lengthSeconds))
            longestTrackSeconds = juce::jmax (longestTrackSeconds, track.lengthSeconds);
        // Seconds and samples are compared separately, so the two maxima may come from different
        // tracks.
        longestTrackSamples = juce::jmax (longestTrackSamples, track.lengthSamples);
    }

    const auto midiSeconds = std::isfinite (song->midifileLengthSeconds) ? song->midifileLengthSeconds : 0.0;
    song->maxLength = juce::jmax (midiSeconds, longestTrackSeconds);
    songLengthSamples = juce::jmax (song->midifileLengthSamples, longestTrackSamples);
    return song->maxLength;
}
