/*
 * Turns a parsed MIDI file into timed output: processSample counts samples at the play speed,
 * advanceOneTick sends the events of each tick that falls due, and dispatch applies mute, velocity
 * curve and transposition on the way to onMidiOut. Each track has an index of its next event that
 * must agree with currentTick, so loading, rewinding, moving and jumping set both under the lock.
 * Indexes and chases are built before the lock is taken and then swapped or copied in. Lyric
 * extraction stands apart from the clock and needs just the file and the present tempo.
 */
#include "engine/VrnMidiFilePlayer.h"

#include "library/LocalMediaFile.h"

#include <algorithm>
#include <cmath>

namespace
{
// Relaxed order is enough, because these atomics carry single values; the file and its indexes are
// handed over under the lock.
constexpr auto relaxed = std::memory_order_relaxed;

// A tick never lasts less than this many samples, so a sample dispatches at
// most a bounded number of ticks whatever tempo a file asks for.
constexpr double shortestTickSamples = 1.0 / 64.0;

int channelIndexOf (juce::uint8 status) noexcept
{
    // 0x93 gives 4; system statuses such as 0xf8 share slot 0 of the 17-entry channel arrays.
    return status < 0xf0 ? (status & 0x0f) + 1 : 0;
}

bool isLyricOrText (const juce::MidiMessage& m) noexcept
{
    // A whole meta event has at least three bytes: 0xff, its type and its length.
    if (! m.isMetaEvent() || m.getRawDataSize() < 3)
        return false;
    const auto type = m.getMetaEventType();
    return type == 1 || type == 5;
}
} // namespace

VrnMidiFilePlayer::VrnMidiFilePlayer (const juce::CriticalSection& clockLock) : lock (clockLock)
{
    // Entry v holds v / 127, which dispatch multiplies by 127 and rounds, so 64 is stored as about
    // 0.504 and leaves as 64.
    for (int v = 0; v < 128; ++v)
        velocityCurve[v] = (float) v * (1.0f / 127.0f);
    // samplesPerTick starts at 0, with which the loop in processSample would take nothing off its
    // counter, so it needs a real value before the clock runs.
    recomputeTickLength();
}

VrnMidiFilePlayer::~VrnMidiFilePlayer() = default;

//==============================================================================
void VrnMidiFilePlayer::recomputeTickLength() noexcept
{
    // At 120 bpm, 480 ticks per quarter note and 44100 Hz a tick lasts 60 / 120 / 480 x 44100 =
    // 45.9375 samples. Call this after a change to any of the three.
    const auto tickSeconds = 60.0 / tempoBpm.load (relaxed) / ticksPerQuarterNote;
    samplesPerTick = juce::jmax (shortestTickSamples, tickSeconds * sampleRate);
}

// The caller holds the lock. The part of a tick already counted is dropped as well, so tick 0 is
// played a full tick length later. playing is left alone.
void VrnMidiFilePlayer::rewindLocked() noexcept
{
    currentTick.store (0, relaxed);
    sampleCounter = 0.0;
    std::fill (nextEventIndex.begin(), nextEventIndex.end(), 0);
}

void VrnMidiFilePlayer::stopLocked()
{
    if (onAllNotesOff)
        onAllNotesOff();

    if (file != nullptr)
    {
        // Tested before the flag is cleared below, so the first stop keeps the position and a
        // second one rewinds.
        if (! playing.load (relaxed))
            rewindLocked();
        playing.store (false, relaxed);
    }
    else if (onPlaybackStopped)
    {
        onPlaybackStopped();
    }
}

//==============================================================================
bool VrnMidiFilePlayer::LoadMidiFileFromURL (const juce::URL& url)
{
    // Only local files: a song never makes the program fetch anything.
    const auto local = localMediaFile (url);
    if (local == juce::File())
    {
        loadError = "it is not a local file";
        return false;
    }

    // Cleared first, so that the reason for an earlier refusal does not outlast a successful load.
    loadError.clear();
    return loadPrepared (VrnMidiFileData::fromFile (local, &loadError), local);
}

bool VrnMidiFilePlayer::loadPrepared (std::unique_ptr<const VrnMidiFileData> parsed, const juce::File& source)
{
    // Refused before anything is touched, so a song already loaded plays on.
    if (parsed == nullptr)
        return false;

    // One entry per track in both vectors, allocated before the lock so that the audio thread does
    // not wait for it.
    std::vector<int> indexes ((size_t) parsed->getNumTracks(), 0);
    std::vector<int> spare (indexes.size(), 0);
    std::vector<JumpPoint> oldJumpPoints;
    {
        const juce::ScopedLock sl (lock);
        stopLocked();
        // stopLocked leaves the flag as it is when there was no file, so a Play() before the first
        // load would otherwise start the new song at once.
        playing.store (false, relaxed);
        file.swap (parsed);
        jumpPoints.swap (oldJumpPoints);
        nextEventIndex.swap (indexes);
        spareIndex.swap (spare);
        ticksPerQuarterNote = file->getTicksPerQuarterNote();
        rewindLocked();
        recomputeTickLength();
    }
    // The previous file and its indexes go here, outside the lock.

    loadedFile = source;
    // Called after the lock is released and loadedFile is set, so the handler finds the new song
    // complete.
    if (onFileLoaded)
        onFileLoaded();
    return true;
}

void VrnMidiFilePlayer::Unload()
{
    Stop();
    // With a file loaded, Stop does not report to onPlaybackStopped, so it is done here.
    if (onPlaybackStopped)
        onPlaybackStopped();

    // Declared outside the locked scope, so the old file and jump points are freed after the lock
    // is released.
    std::unique_ptr<const VrnMidiFileData> leaving;
    std::vector<JumpPoint> oldJumpPoints;
    {
        const juce::ScopedLock sl (lock);
        file.swap (leaving);
        jumpPoints.swap (oldJumpPoints);
        playing.store (false, relaxed);
    }
}

double VrnMidiFilePlayer::getTempoInMidiFile() const
{
    return file != nullptr ? file->getFirstTempo() : 0.0;
}

void VrnMidiFilePlayer::Play()
{
    const juce::ScopedLock sl (lock);
    playing.store (true, relaxed);
}

void VrnMidiFilePlayer::Stop()
{
    const juce::ScopedLock sl (lock);
    stopLocked();
}

void VrnMidiFilePlayer::Rewind()
{
    const juce::ScopedLock sl (lock);
    rewindLocked();
}

void VrnMidiFilePlayer::setPositionInTicks (juce::int64 tick)
{
    tick = juce::jmax ((juce::int64) 0, tick);

    // Worked out before the lock: what is in force at tick, and where each
    // track goes on from.
    std::vector<juce::MidiMessage> chase;
    // Reading file without the lock is allowed here, because it is replaced on this same thread.
    // The audio thread does not use spareIndex, which loadPrepared has sized to the tracks.
    if (file != nullptr)
    {
        chase = file->chaseBefore (tick);
        for (int t = 0; t < file->getNumTracks(); ++t)
            spareIndex[(size_t) t] = file->firstEventAtOrAfter (t, tick);
    }

    const juce::ScopedLock sl (lock);
    if (onAllNotesOff)
        onAllNotesOff();

    currentTick.store (tick, relaxed);
    if (file != nullptr)
        nextEventIndex.swap (spareIndex);

    // The chase follows the silencing and goes through dispatch, so a muted channel gets none of
    // it.
    for (const auto& message : chase)
        dispatch (message, tick);
}

void VrnMidiFilePlayer::prepare (double newSampleRate)
{
    const juce::ScopedLock sl (lock);
    // An unusable rate keeps the previous one. A song that is playing goes on playing, from tick
    // 0.
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
    recomputeTickLength();
    rewindLocked();
}

void VrnMidiFilePlayer::setTempo (double bpm)
{
    if (! (bpm > 0.0 && std::isfinite (bpm)))
        return;

    const juce::ScopedLock sl (lock);
    tempoBpm.store (bpm, relaxed);
    // Samples already counted towards the next tick stay counted; only the length they are
    // compared with changes.
    recomputeTickLength();
}

void VrnMidiFilePlayer::sendAllNotesOffOnChannel (int channel)
{
    // Channel 3 gives b2 7b 00. This goes straight to onMidiOut, past the mute test in dispatch,
    // so a muted channel receives it too.
    const juce::uint8 allNotesOff[] { (juce::uint8) (0xb0 + juce::jlimit (1, 16, channel) - 1), 0x7b, 0x00 };
    if (onMidiOut)
        onMidiOut (allNotesOff, 3);
}

void VrnMidiFilePlayer::setTransposeForChannel (int channel, int semitones)
{
    const juce::ScopedLock sl (lock);
    // Must come before the new value: a note 60 started untransposed would get its note-off as 62
    // after a change to +2, and go on sounding.
    sendAllNotesOffOnChannel (channel);
    if (juce::isPositiveAndNotGreaterThan (channel, 16))
        channelTranspose[channel] = semitones;
}

void VrnMidiFilePlayer::setMuteForChannel (int channel, bool mute)
{
    const juce::ScopedLock sl (lock);
    // Sounding notes have to end here, because dispatch also drops the note-offs of a muted
    // channel.
    sendAllNotesOffOnChannel (channel);
    if (juce::isPositiveAndNotGreaterThan (channel, 16))
        channelMute[channel] = mute;
}

int VrnMidiFilePlayer::getTranspose (int channel) const noexcept
{
    return juce::isPositiveAndNotGreaterThan (channel, 16) ? channelTranspose[channel] : 0;
}

bool VrnMidiFilePlayer::isMuted (int channel) const noexcept
{
    return juce::isPositiveAndNotGreaterThan (channel, 16) && channelMute[channel];
}

//==============================================================================
void VrnMidiFilePlayer::setJumpPoints (const std::vector<std::pair<double, juce::int64>>& secondsAndTicks)
{
    // Stays empty without a file, so the swap below then clears the old points.
    std::vector<JumpPoint> points;
    if (file != nullptr)
    {
        points.reserve (secondsAndTicks.size());
        for (const auto& [seconds, wantedTick] : secondsAndTicks)
        {
            JumpPoint point;
            point.seconds = seconds;
            // A negative tick becomes 0, while seconds is kept exactly as given, since it is the
            // key for the lookup.
            point.tick = juce::jmax ((juce::int64) 0, wantedTick);
            point.chase = file->chaseBefore (point.tick);
            for (int t = 0; t < file->getNumTracks(); ++t)
                point.nextEventIndex.push_back (file->firstEventAtOrAfter (t, point.tick));
            points.push_back (std::move (point));
        }
    }

    const juce::ScopedLock sl (lock);
    jumpPoints.swap (points);
    // The old points go at the end of the scope, after the lock.
}

const VrnMidiFilePlayer::JumpPoint* VrnMidiFilePlayer::findJumpPoint (double seconds) const noexcept
{
    // The comparison is exact: callers must pass the very value given to setJumpPoints. Of
    // duplicates the first wins. The size test guarantees that the copy in jumpTo fits
    // nextEventIndex.
    for (const auto& point : jumpPoints)
        if (point.seconds == seconds && point.nextEventIndex.size() == nextEventIndex.size())
            return &point;
    return nullptr;
}

bool VrnMidiFilePlayer::canJumpTo (double seconds) const noexcept
{
    return file == nullptr || findJumpPoint (seconds) != nullptr;
}

bool VrnMidiFilePlayer::jumpTo (double seconds) noexcept
{
    const auto* point = file != nullptr ? findJumpPoint (seconds) : nullptr;
    if (point == nullptr)
        return false;

    if (onAllNotesOff)
        onAllNotesOff();

    currentTick.store (point->tick, relaxed);
    sampleCounter = 0.0;
    // Copied, not swapped, so the point can be used again; the sizes are equal, so nothing is
    // allocated.
    std::copy (point->nextEventIndex.begin(), point->nextEventIndex.end(), nextEventIndex.begin());

    for (const auto& message : point->chase)
        dispatch (message, point->tick);
    return true;
}

void VrnMidiFilePlayer::processSample (double speed) noexcept
{
    if (! playing.load (relaxed) || file == nullptr)
        return;

    // Counts in samples of the song at normal speed, so at speed 0.5 a tick takes twice as many
    // output samples. The remainder carries over: with 45.9375 samples per tick, the 46th sample
    // plays a tick and leaves 0.0625.
    sampleCounter += speed;
    // Both conditions are read afresh on each pass, because a tick can change the tempo or end
    // playback.
    while (sampleCounter >= samplesPerTick && playing.load (relaxed))
    {
        sampleCounter -= samplesPerTick;
        advanceOneTick();
    }
}

void VrnMidiFilePlayer::advanceOneTick() noexcept
{
    const auto tick = currentTick.load (relaxed);
    const auto tickTime = (double) tick;

    for (int t = 0; t < file->getNumTracks(); ++t)
    {
        const auto& track = file->getTrack (t);
        const auto numEvents = track.getNumEvents();
        auto i = nextEventIndex[(size_t) t];

        for (; i < numEvents; ++i)
        {
            const auto& message = track.getEventPointer (i)->message;
            const auto time = message.getTimeStamp();
            // Events before this tick are passed over without being sent.
            if (time < tickTime)
                continue;
            // Events are in time order, so the first later one ends this track's turn and stays
            // its next event.
            if (time > tickTime)
                break;
            dispatch (message, tick);
        }

        // An ended track is not looked at again until the clock moves.
        nextEventIndex[(size_t) t] = i;
    }

    const auto next = tick + 1;
    currentTick.store (next, relaxed);

    // The limit itself is not played: with endTick 960, tick 959 is the last one dispatched.
    if (next >= file->getLengthInTicks() || (endTick > 0 && next >= endTick))
    {
        if (looping)
        {
            // This also zeroes sampleCounter, which ends the loop in processSample for this
            // sample.
            rewindLocked();
            return;
        }

        // Ends the loop in processSample. currentTick stays at the end, and the next Stop()
        // rewinds it.
        playing.store (false, relaxed);
        if (onAllNotesOff)
            onAllNotesOff();
        if (onPlaybackStopped)
            onPlaybackStopped();
    }
}

// Sorts a message by its status byte: meta events are handled here, system messages pass
// unchanged, and channel messages are rewritten. Callers must have a file loaded and hold the
// lock.
void VrnMidiFilePlayer::dispatch (const juce::MidiMessage& message, juce::int64 tick) noexcept
{
    const auto* raw = message.getRawData();
    const auto size = message.getRawDataSize();
    if (raw == nullptr || size <= 0)
        return;

    const auto status = raw[0];
    if (status == 0xff)
    {
        // A whole tempo event is six bytes: three of header and three of tempo.
        if (message.isTempoMetaEvent() && followTempoEvents && size >= 6)
        {
            const auto secondsPerQuarterNote = message.getTempoSecondsPerQuarterNote();
            // In a timecode file ticks are not fractions of a quarter note, so its tempo events
            // are left out. Otherwise 0.5 seconds per quarter note gives 120 bpm.
            if (secondsPerQuarterNote > 0.0 && ! file->wasTimecode())
            {
                tempoBpm.store (60.0 / secondsPerQuarterNote, relaxed);
                recomputeTickLength();
                if (onTempoChanged)
                    onTempoChanged (tempoBpm.load (relaxed));
            }
        }
        else if (onTextEvent && isLyricOrText (message))
        {
            // Reckoned as if the present tempo had held since tick 0: tick 960 at 480 per quarter
            // note and 120 bpm is 1.0 second.
            const auto seconds = (double) tick / ticksPerQuarterNote * (60.0 / tempoBpm.load (relaxed));
            onTextEvent ((juce::uint8) message.getMetaEventType(), seconds, VrnMidiFileData::textOf (message));
        }
        return; // meta events are never played
    }

    const auto channel = channelIndexOf (status);
    if (channelMute[channel] || ! onMidiOut)
        return;

    if (status < 0x80 || status >= 0xf0)
    {
        onMidiOut (raw, size); // system messages leave as they are
        return;
    }

    // Channel messages leave as a changed copy (the file stays as it is),
    // with every data byte below 0x80, even from a damaged file.
    juce::uint8 bytes[3] { status, 0, 0 };
    // Two-byte messages such as program changes keep their length.
    const auto numBytes = juce::jmin (size, 3);
    for (int i = 1; i < numBytes; ++i)
        bytes[i] = raw[i] & 0x7f;

    // Note-off, note-on and key pressure carry a note number and are transposed alike, so a
    // note-off still matches its note-on. 125 raised by 5 becomes 2, and 3 lowered by 5 becomes
    // 126.
    if (status <= 0xaf && numBytes == 3)
    {
        if (status < 0xa0)
        {
            // The mask above keeps the index within the 128 entries. Entry 0 should stay 0,
            // because a note-on with velocity 0 counts as a note-off.
            const auto curved = std::lround (velocityCurve[bytes[2]] * 127.0f);
            bytes[2] = (juce::uint8) juce::jlimit (0L, 127L, curved);
        }

        // Transposed notes wrap into 0..127 both ways.
        bytes[1] = (juce::uint8) (((bytes[1] + channelTranspose[channel]) % 128 + 128) % 128);
    }

    onMidiOut (bytes, numBytes);
}

//==============================================================================
juce::Array<VrnMidiFilePlayer::LyricStruct> VrnMidiFilePlayer::ExtractLyricsFromMidifile (bool byLines) const
{
    juce::Array<LyricStruct> lyrics;
    if (file == nullptr)
        return lyrics;

    // The lyric track: the first with the highest score, +10 per lyric event
    // and +1 per text event that is not a karaoke tag ("@...").
    int bestTrack = -1, bestScore = 0;
    for (int t = 0; t < file->getNumTracks(); ++t)
    {
        int score = 0;
        for (const auto* holder : file->getTrack (t))
        {
            const auto& m = holder->message;
            if (! isLyricOrText (m))
                continue;
            if (m.getMetaEventType() == 5)
                score += 10;
            else if (! VrnMidiFileData::textOf (m).startsWith ("@"))
                score += 1;
        }
        // A track must score above 0 to be chosen, so a file without usable text leaves bestTrack
        // at -1.
        if (score > bestScore)
        {
            bestScore = score;
            bestTrack = t;
        }
    }

    if (bestTrack < 0)
        return lyrics;

    // One tempo serves for all times, whatever tempo events the file has, so the lyrics must be
    // extracted again after a tempo change.
    const auto secondsPerQuarterNote = 60.0 / tempoBpm.load (relaxed);
    const auto ppq = (double) file->getTicksPerQuarterNote();

    juce::String line;
    double lineTime = -1.0;
    // Adds the line collected so far unless it is blank; clearing it is left to the caller.
    auto appendLine = [&lyrics, &line, &lineTime] (double fallbackTime)
    {
        const auto trimmed = line.trim();
        if (trimmed.isNotEmpty())
            lyrics.add ({ lineTime >= 0.0 ? lineTime : fallbackTime, trimmed });
    };

    for (const auto* holder : file->getTrack (bestTrack))
    {
        const auto& m = holder->message;
        if (! isLyricOrText (m))
            continue;

        const auto text = VrnMidiFileData::textOf (m);
        if (text.isEmpty() || text.startsWith ("@"))
            continue;

        const auto time = secondsPerQuarterNote * ((double) (juce::int64) m.getTimeStamp() / ppq);
        const auto clean = text.removeCharacters ("/\\\r\n");

        // Single events keep their spaces, so that syllables can be joined into words again;
        // trimming is just the test for blank ones.
        if (! byLines)
        {
            if (clean.trim().isNotEmpty())
                lyrics.add ({ time, clean });
            continue;
        }

        // A leading slash or backslash ends the line before this event, while a line break ends
        // the line after it. So "/Hel", "lo" and "\World" give "Hello" and "World", each timed at
        // its first event.
        const bool newLine = text.startsWith ("/") || text.startsWith ("\\");
        const bool endLine = text.containsAnyOf ("\r\n");

        if (newLine)
        {
            appendLine (time);
            line.clear();
            lineTime = time;
        }

        // When a slash stands alone in its event, the line takes the time of the first text after
        // it.
        if (line.isEmpty() && clean.isNotEmpty())
            lineTime = time;

        line += clean;

        if (endLine)
        {
            appendLine (time);
            line.clear();
            lineTime = -1.0;
        }
    }

    // The last line often has no mark after it, so it is added here.
    if (byLines)
        appendLine (0.0);

    return lyrics;
}
