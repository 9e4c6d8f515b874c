// The processor's MIDI: incoming messages (learn, the MIDI map and machine
// control), the MIDI map's actions, the MIDI-file player's outputs (a port
// or the synthesiser), and the song's MIDI file.

#include "PluginProcessor.h"

#include "SubGroupCore.h"
#include "library/SafeFiles.h"

#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

// "MidifileOutPortIndex" minus 1 for the built-in synthesiser.
constexpr int synthesiserOutput = 8;

constexpr auto volumePrefix = "sld_Group_Volume_";
constexpr auto mutePrefix = "btn_Group_Mute_";

/** The subgroup index an ID such as "sld_Group_Volume_3" names: the
    number after its last "_" less 1 (0 when there is no number), limited to
    0..7. Reads the text in place, so the audio thread allocates nothing. */
int groupIndexOf (const juce::String& id) noexcept
{
    const auto underscore = id.lastIndexOfChar ('_');
    auto p = id.getCharPointer() + (underscore + 1);
    p = p.findEndOfWhitespace();

    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    int number = 0;
    for (; p.isDigit() && number < 1000; ++p)
        number = number * 10 + (int) (*p - '0');

    return juce::jlimit (0, PluginProjectAudioProcessor::numSubGroups - 1, (negative ? -number : number) - 1);
}

/** The messages that the map's transport entries send, by their IDs. */
struct TransportAction
{
    const char* id;
    const char* message;
};

constexpr TransportAction transportActions[] { { "btn_Play", "StartTransport" },     { "btn_Stop", "StopTransport" },
                                               { "btn_PrevMarker", "PrevMarker" },   { "btn_NextMarker", "NextMarker" },
                                               { "btn_PrevSong", "StartPrevSong" },  { "btn_NextSong", "StartNextSong" } };

/** Machine-control commands: F0 7F <device> 06 <command> ... F7. */
const char* machineControlMessage (const juce::uint8* data, int numBytes) noexcept
{
    if (numBytes < 6 || data[0] != 0xf0 || data[1] != 0x7f || data[3] != 0x06)
        return nullptr;

    switch (data[4])
    {
        case 0x02: return "StartTransport";
        case 0x01: return "StopTransport";
        case 0x04: return "NextMarker";
        case 0x05: return "PrevMarker";
        default: return nullptr;
    }
}

/** One event of the MIDI file into the synthesiser. */
template <typename Synth>
void playIntoSynth (Synth& synth, const juce::uint8* data, int size) noexcept
{
    if (size < 2)
        return;

    const auto status = data[0];
    const auto channel = (status & 0x0f) + 1;
    const int data1 = data[1] & 0x7f;
    const int data2 = size >= 3 ? data[2] & 0x7f : 0;

    switch (status & 0xf0)
    {
        case 0x90:
            if (size >= 3 && data2 > 0)
                synth.NoteOn (channel, data1, data2);
            else if (size >= 3)
                synth.NoteOff (channel, data1);
            break;
        case 0x80: synth.NoteOff (channel, data1); break;
        case 0xe0:
            if (size >= 3)
                synth.PitchBend (channel, data2 * 128 + data1);
            break;
        case 0xc0: synth.ProgramChange (channel, data1); break;
        case 0xb0:
            if (size >= 3)
                synth.ControlChange (channel, data1, data2);
            break;
        default: break; // system exclusive, aftertouch: not for the synthesiser
    }
}

/** The reset message of "MidifileResetSysex" (1 or below: none). */
juce::MidiMessage resetMessageFor (int choice)
{
    switch (choice)
    {
        case 2: { const juce::uint8 gm[] { 0xf0, 0x7e, 0x7f, 0x09, 0x01, 0xf7 }; return { gm, (int) sizeof (gm) }; }
        case 3: { const juce::uint8 gm2[] { 0xf0, 0x7e, 0x7f, 0x09, 0x03, 0xf7 }; return { gm2, (int) sizeof (gm2) }; }
        case 4: { const juce::uint8 gs[] { 0xf0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7f, 0x00, 0x41, 0xf7 }; return { gs, (int) sizeof (gs) }; }
        case 5: { const juce::uint8 xg[] { 0xf0, 0x43, 0x10, 0x4c, 0x00, 0x00, 0x7e, 0x00, 0xf7 }; return { xg, (int) sizeof (xg) }; }
        default: { const juce::uint8 empty[] { 0xf0, 0xf7 }; return { empty, (int) sizeof (empty) }; }
    }
}
} // namespace

//==============================================================================
void PluginProjectAudioProcessor::handleMidiInput (const juce::MidiBuffer& messages) noexcept
{
    const auto mapOn = receiveMidiCC().load (relaxed);
    const auto machineControlOn = receiveMidiMMC().load (relaxed);

    for (const auto event : messages)
    {
        if (mapOn)
        {
            midiMapManager->captureLearn (event.data, event.numBytes);
            midiMapManager->matchIncoming (event.data, event.numBytes);
        }

        if (machineControlOn)
            if (const auto* message = machineControlMessage (event.data, event.numBytes))
                messageQueue.post (message);
    }
}

/*  A fader or mute moved from the MIDI map is heard at once: the subgroup's
    bus takes the value through its atomics. The song's record, which only
    the message thread writes, follows when the request arrives there; then
    the editor hears "UpdateGroup=" or "UpdateGroups" and shows it. */
void PluginProjectAudioProcessor::applyMidiMapAction (const juce::String& parameterId, float value) noexcept
{
    if (parameterId.startsWith (volumePrefix))
    {
        const auto index = groupIndexOf (parameterId);
        groups.getUnchecked (index)->bus.setVolume (value);
        messageQueue.post (groupVolumeRequest, index);
        return;
    }

    if (parameterId.startsWith (mutePrefix))
    {
        const auto index = groupIndexOf (parameterId);
        groups.getUnchecked (index)->bus.setMute (value > 0.0f);
        messageQueue.post (groupMuteRequest, index);
        return;
    }

    for (const auto& action : transportActions)
    {
        if (parameterId == action.id)
        {
            messageQueue.post (action.message);
            return;
        }
    }
}

bool PluginProjectAudioProcessor::handleMidiRequest (const juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const bool volume = message.startsWith (groupVolumeRequest);
    if (! volume && ! message.startsWith (groupMuteRequest))
        return false;

    const auto index = juce::jlimit (0, numSubGroups - 1, message.fromFirstOccurrenceOf ("=", false, false).getIntValue());
    auto& group = *groups.getUnchecked (index);
    if (volume)
    {
        group.groupData->Volume = group.bus.fader.volume.load (relaxed);
        sendActionMessage ("UpdateGroup=" + juce::String (index));
    }
    else
    {
        group.groupData->toggleMute = group.bus.fader.muteFactor.load (relaxed) == 0.0f;
        sendActionMessage ("UpdateGroups");
    }
    return true;
}

//==============================================================================
void PluginProjectAudioProcessor::sendMidiFileEvent (const juce::uint8* data, int size)
{
    if (data == nullptr || size <= 0)
        return;

    const auto output = midifileOutPort().load (relaxed);
    if (juce::isPositiveAndBelow (output, MultiMidiOut::numPorts))
    {
        if (midiOutputs != nullptr)
            midiOutputs->sendNow (output, data, size);
    }
    else if (output == synthesiserOutput)
    {
        if (midiFileSynth != nullptr)
            playIntoSynth (*midiFileSynth, data, size);
        else if (synthRenders())
            playIntoSynth (*gmSynth, data, size);
    }
}

void PluginProjectAudioProcessor::allMidiFileNotesOff()
{
    const auto output = midifileOutPort().load (relaxed);
    if (juce::isPositiveAndBelow (output, MultiMidiOut::numPorts))
    {
        if (midiOutputs != nullptr)
            for (int channel = 1; channel <= 16; ++channel)
                midiOutputs->sendNow (output, juce::MidiMessage::allNotesOff (channel));
    }
    else if (output == synthesiserOutput)
    {
        if (midiFileSynth != nullptr)
        {
            if (midiFileSynth->isLoaded())
                midiFileSynth->AllNotesOff();
        }
        else if (synthRenders())
        {
            gmSynth->AllNotesOff();
        }
    }
}

void PluginProjectAudioProcessor::setMidiFileSynth (MidiFileSynthTarget* synth)
{
    const juce::ScopedLock sl (getCallbackLock());
    midiFileSynth = synth;
}

void PluginProjectAudioProcessor::setMidiFileOutput (int optionValue)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Silenced and switched between two blocks, so nothing starts on the old
    // output after its All Notes Off.
    const juce::ScopedLock sl (getCallbackLock());
    allMidiFileNotesOff();
    SetGlobalOption (TV2OptionKeys::MidifileOutPortIndex, juce::String (optionValue));
}

void PluginProjectAudioProcessor::sendMidiFileResetMessage()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto choice = SafeFiles::parseIntOr (GetGlobalOption (TV2OptionKeys::MidifileResetSysex, "1"), 1);
    const auto port = midifileOutPort().load (relaxed);
    if (choice < 2 || ! juce::isPositiveAndBelow (port, MultiMidiOut::numPorts))
        return;

    midiOutputs->sendNow (port, resetMessageFor (choice));
}

//==============================================================================
juce::int64 PluginProjectAudioProcessor::midiFileTickAt (double seconds) const
{
    auto* song = getCurrentSong();
    if (song == nullptr || ! midiFilePlayer->isLoaded() || ! (song->midifileLengthSeconds > 0.0))
        return -1;

    const auto fraction = juce::jmax (0.0, seconds) / song->midifileLengthSeconds;
    return (juce::int64) (fraction * (double) midiFilePlayer->getLengthInTicks());
}

void PluginProjectAudioProcessor::positionMidiFile (double seconds)
{
    const auto tick = midiFileTickAt (seconds);
    if (tick >= 0)
        midiFilePlayer->setPositionInTicks (tick);
}

void PluginProjectAudioProcessor::updateMidiFileJumpPoints()
{
    JUCE_ASSERT_MESSAGE_THREAD

    std::vector<std::pair<double, juce::int64>> points;
    for (const auto seconds : jumpTargets)
    {
        const auto tick = midiFileTickAt (seconds);
        if (tick < 0)
            break;
        points.emplace_back (seconds, tick);
    }
    midiFilePlayer->setJumpPoints (points);
}

void PluginProjectAudioProcessor::updateSongTempo()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* song = getCurrentSong();
    if (song == nullptr || ! midiFilePlayer->isLoaded())
        return;

    midiFilePlayer->setTempo (song->Tempo);

    const auto tempo = midiFilePlayer->getTempo();
    song->midifileLengthSeconds = (double) midiFilePlayer->getLengthInTicks() / midiFilePlayer->getTicksPerQuarterNote() * 60.0 / tempo;
    song->midifileLengthSamples = (juce::uint64) (song->midifileLengthSeconds * getSampleRate());

    refreshSongLength();

    // The file's ticks lie elsewhere in the song at another tempo.
    updateMidiFileJumpPoints();
}

/*  The order differs from a plain load-then-play in two places, both so
    that the instruments are set right: the reset message goes before the
    position's chase (a reset afterwards would undo it), and the player
    starts last, once it is positioned, transposed and muted. */
bool PluginProjectAudioProcessor::loadSongMidiFile()
{
    JUCE_ASSERT_MESSAGE_THREAD

    midiFilePlayer->Unload();
    midiFilePlayer->onTextEvent = nullptr;

    auto* song = getCurrentSong();
    if (song == nullptr)
        return false;

    song->midifileLengthSeconds = 0.0;
    song->midifileLengthSamples = 0;

    if (song->midifileURL.isEmpty() || ! midiFilePlayer->LoadMidiFileFromURL (song->midifileURL))
    {
        refreshSongLength(); // a file removed or gone no longer makes the song longer
        return false;
    }

    if (song->midifileGetTempoFromFile)
    {
        const auto fileTempo = midiFilePlayer->getTempoInMidiFile();
        if (fileTempo >= 20.0)
            song->Tempo = juce::jmin (fileTempo, 1000.0);
    }

    updateSongTempo();
    sendMidiFileResetMessage();

    const auto rate = getSampleRate();
    positionMidiFile (rate > 0.0 ? playPosition.load() / rate : 0.0);

    for (int channel = 1; channel <= 16; ++channel)
    {
        if (channel != 10)
            midiFilePlayer->setTransposeForChannel (channel, song->midifileTranspose);
        midiFilePlayer->setMuteForChannel (channel, song->midifileMutedChannels.contains (channel));
    }

    const juce::ScopedLock sl (getCallbackLock());
    if (playing.load())
        midiFilePlayer->Play();
    else if (midiFilePlayer->isPlaying())
        midiFilePlayer->Stop();

    return true;
}

void PluginProjectAudioProcessor::setMidiFileTranspose (int semitones)
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (int channel = 1; channel <= 16; ++channel)
        if (channel != 10)
            midiFilePlayer->setTransposeForChannel (channel, semitones);
}

void PluginProjectAudioProcessor::setMidiFileChannelMute (int channel, bool mute)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (channel >= 1 && channel <= 16)
        midiFilePlayer->setMuteForChannel (channel, mute);
}
