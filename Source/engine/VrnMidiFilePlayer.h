#pragma once

#include "engine/VrnMidiFileData.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

/** Plays the current song's MIDI file in step with the audio: a tick clock
    that the engine advances once per produced sample, with per-channel
    transposition and mute and a velocity curve on the way out; it also gives
    the file's first tempo and the lyrics for the karaoke view.

    Owned by the processor, which connects onMidiOut and onAllNotesOff to a
    MIDI output port or the built-in synthesiser.

    Threads: processSample() is the clock and runs on the audio thread while
    it holds clockLock (the processor passes the lock that the device's
    player holds around every processBlock). Everything else runs on the
    message thread and changes the clock's state only while it holds the
    same lock, for a few instructions: a new file is parsed beforehand and
    swapped in whole (the audio thread never sees one half loaded), and the
    outputs that the message thread causes (all notes off, the chase after a
    move, the All Notes Off of a transposition or mute change) are handed on
    under the lock too, in order with the clock's own events. The outputs
    must not wait: the MIDI output ports only queue them for their own
    threads.
*/
class VrnMidiFilePlayer
{
public:
    struct LyricStruct
    {
        double time = 0.0; // seconds from the start of the file at the player's tempo
        juce::String text;
    };

    explicit VrnMidiFilePlayer (const juce::CriticalSection& clockLock);
    ~VrnMidiFilePlayer();

    //==============================================================================
    // Outputs

    /** Each event to be played (status byte first). Must be set before playback. */
    std::function<void (const juce::uint8* data, int size)> onMidiOut;

    /** Text (type 1) and lyric (type 5) events as they are played. */
    std::function<void (juce::uint8 type, double seconds, const juce::String& text)> onTextEvent;

    /** The new tempo when a tempo event is followed. */
    std::function<void (double bpm)> onTempoChanged;

    /** Silences whatever the player has started. Must be set before Stop,
        loading and positioning. */
    std::function<void()> onAllNotesOff;

    std::function<void()> onFileLoaded;
    std::function<void()> onPlaybackStopped;

    //==============================================================================
    // Settings (set before playback; the processor sets followTempoEvents
    // false, looping false and endTick 0)

    bool looping = false;
    bool followTempoEvents = true;
    int endTick = 0; // above 0: playback ends at this tick

    /** Note velocity map: a velocity v leaves as the integer nearest to
        velocityCurve[v] x 127, limited to 0..127. Identity by default. */
    float velocityCurve[128];

    //==============================================================================
    // Message thread

    /** Loads the MIDI file a local file URL names. Returns whether it loaded;
        otherwise nothing changed (a file loaded before stays loaded). A load
        stops the player, silences it and leaves it at tick 0. */
    bool LoadMidiFileFromURL (const juce::URL& url);

    /** Why the last LoadMidiFileFromURL refused its file, in words for the
        user; empty after a load that succeeded. */
    const juce::String& getLoadError() const noexcept { return loadError; }

    /** Loads a file parsed beforehand (as LoadMidiFileFromURL does once it
        has parsed the file); source becomes loadedFile. False for nullptr. */
    bool loadPrepared (std::unique_ptr<const VrnMidiFileData> parsed, const juce::File& source);

    /** Stop, then forgets the file. */
    void Unload();

    /** 0 without a file; -1 when the file has no tempo event; otherwise the
        tempo of its first tempo event in quarter notes per minute. */
    double getTempoInMidiFile() const;

    void Play();

    /** Play() for the audio thread, which starts playback on the sample a
        count-in ends (the clock runs on that thread anyway). */
    void playOnAudioThread() noexcept { playing.store (true, std::memory_order_relaxed); }

    /** Halts the clock and silences the outputs; a player already stopped
        goes back to tick 0. */
    void Stop();

    void Rewind();

    /** Moves the clock to tick: silences the outputs, then sends the program
        changes, controllers and pitch-wheel positions in force at that tick
        (the chase), so instruments and volumes are right from there on. */
    void setPositionInTicks (juce::int64 tick);

    /** The song positions (seconds) that playback may jump to from the audio
        thread, each with its tick. What a move there sends (the chase) and
        where each track goes on from are worked out here, beforehand. A new
        file, or none, forgets them. */
    void setJumpPoints (const std::vector<std::pair<double, juce::int64>>& secondsAndTicks);

    /** Audio preparation: the device's rate; the clock goes back to tick 0. */
    void prepare (double sampleRate);

    /** Quarter notes per minute (finite and above 0; other values are
        ignored); the position in ticks stays. */
    void setTempo (double bpm);

    /** Channels 1..16 (out-of-range channels send their All Notes Off on
        channel 1 or 16 and store nothing). All Notes Off on the channel, then
        the value takes effect. */
    void setTransposeForChannel (int channel, int semitones);
    void setMuteForChannel (int channel, bool mute);

    juce::Array<LyricStruct> ExtractLyricsFromMidifile (bool byLines) const;

    bool isLoaded() const noexcept { return file != nullptr; }

    /** The file loaded, or nullptr. Message thread (a load replaces it). */
    const VrnMidiFileData* getFileData() const noexcept { return file.get(); }
    bool isPlaying() const noexcept { return playing.load (std::memory_order_relaxed); }
    juce::int64 getCurrentTick() const noexcept { return currentTick.load (std::memory_order_relaxed); }
    juce::int64 getLengthInTicks() const noexcept { return file != nullptr ? file->getLengthInTicks() : 1; }
    int getTicksPerQuarterNote() const noexcept { return file != nullptr ? file->getTicksPerQuarterNote() : 480; }
    double getTempo() const noexcept { return tempoBpm.load (std::memory_order_relaxed); }
    double getSamplesPerTick() const noexcept { return samplesPerTick; }
    int getTranspose (int channel) const noexcept;
    bool isMuted (int channel) const noexcept;

    /** The file last loaded successfully. */
    juce::File loadedFile;

private:
    juce::String loadError;

public:

    //==============================================================================
    /** The clock, once per produced sample, with the engine's play speed:
        dispatches the events of every tick that is due. Audio thread, with
        clockLock held. */
    void processSample (double speed) noexcept;

    /** Audio thread: whether jumpTo (seconds) would move the clock; always
        true without a file, which has nothing to move. */
    bool canJumpTo (double seconds) const noexcept;

    /** Audio thread, with clockLock held: moves the clock to a jump point as
        setPositionInTicks does (silence, then the chase), on this sample and
        without allocating. False, and nothing moves, for a position that is
        not a jump point. */
    bool jumpTo (double seconds) noexcept;

private:
    void recomputeTickLength() noexcept;
    void rewindLocked() noexcept;
    void stopLocked();
    void advanceOneTick() noexcept;
    void dispatch (const juce::MidiMessage& message, juce::int64 tick) noexcept;
    void sendAllNotesOffOnChannel (int channel);

    struct JumpPoint
    {
        double seconds = 0.0;
        juce::int64 tick = 0;
        std::vector<int> nextEventIndex;
        std::vector<juce::MidiMessage> chase;
    };
    const JumpPoint* findJumpPoint (double seconds) const noexcept;

    const juce::CriticalSection& lock;

    // Swapped whole under the lock, forgotten with the file; read by jumpTo.
    std::vector<JumpPoint> jumpPoints;

    // Swapped whole under the lock; read by the clock.
    std::unique_ptr<const VrnMidiFileData> file;
    std::vector<int> nextEventIndex, spareIndex;

    std::atomic<bool> playing { false };
    std::atomic<juce::int64> currentTick { 0 };
    std::atomic<double> tempoBpm { 120.0 };
    int ticksPerQuarterNote = 480;
    double sampleCounter = 0.0;
    double samplesPerTick = 0.0;
    double sampleRate = 44100.0;

    int channelTranspose[17] {};
    bool channelMute[17] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnMidiFilePlayer)
};
