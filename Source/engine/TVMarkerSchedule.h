#pragma once

#include "library/TV2DataSets.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <string>
#include <vector>

/** The current song's marker events as the audio thread plays them.

    The message thread builds one from the song's records and hands it to the
    engine whole (when the transport starts and when the current song
    changes). From then on the audio thread reads only this copy, never the
    records, which the message thread may edit, reorder or delete at any
    moment; the copy's messages are ready-made, so firing a marker allocates
    nothing. What changes after the hand-over is only which markers have
    fired, and only the audio thread changes it.

    A marker is due at the sample being produced, p, when it is armed and
    its trigger sample differs from p by at most triggerWindow; at most one
    marker fires per sample, the first in list order. A seek arms every
    marker again (rearm()). A marker that jumped is held by its own jump: it
    stays fired until that jump has been carried out and playback is out of
    the marker's reach (past its window, or more than samePassSamples before
    it), so a jump to a target within a few samples of the marker fires once
    per pass instead of on every sample, while a jump further back makes a
    loop that fires on every pass. A jump that the audio thread carries out
    itself, on the sample, counts as carried out at once.

    A stop marker leaves the position within its own reach when its stop is
    carried out soon after it fired; so a stop marker within reach of the
    position where the transport starts counts as passed (passStopsAt()),
    and Play goes on past it instead of stopping there again.
*/
class TVMarkerSchedule
{
public:
    static constexpr juce::int64 triggerWindow = 2;

    /** A jump that lands this close before a marker, or inside its window,
        belongs to the same pass over it. */
    static constexpr juce::int64 samePassSamples = 32;

    struct Entry
    {
        int id = 0;                     // the marker's position in the song's list
        double timeSeconds = 0.0;
        juce::int64 triggerSample = 0;

        bool jumpEvent = false;
        int jumpToWhat = 0;             // 0 position, 1 song, 2 stop
        double jumpToSeconds = -1.0;
        bool timeJump = false;          // a jump to a position (jumpToSeconds >= 0)
        double jumpTarget = -1.0;       // where it lands: jumpToSeconds limited to the song; -1 without a length
        std::string jumpToSongMessage;  // "markerJumpToSongUUID=" + the song's UUID

        bool textEvent = false;
        bool textShow = true;
        double textEventDuration = 0.0;

        bool midiEvent = false;
        struct MidiSend
        {
            juce::MidiMessage message;
            int port = 0; // output port of the message
        };
        std::vector<MidiSend> midiSends;
    };

    /** No markers. */
    TVMarkerSchedule() = default;

    /** The markers of song that carry a jump, text or MIDI event, in list
        order, with the trigger samples the transport gave them. */
    explicit TVMarkerSchedule (const TV2DataSets::SongStructure& song);

    /** The positions (seconds) that the song's time jumps land on, each once,
        in marker order. */
    static std::vector<double> jumpTargetsOf (const TV2DataSets::SongStructure& song);

    int size() const noexcept { return (int) entries.size(); }
    const Entry& operator[] (int index) const noexcept { return entries[(size_t) index]; }

    //==============================================================================
    // Audio thread

    /** The index of the marker due at sample p, now marked fired; -1 when none. */
    int takeDue (juce::int64 p) noexcept;

    /** A seek: every marker is armed again, except one held by its own jump. */
    void rearm() noexcept;

    /** The transport starts at sample p: every stop marker within reach of
        p is marked fired. */
    void passStopsAt (juce::int64 p) noexcept;

    /** Marker index has asked for the jump numbered jumpNumber. */
    void holdForJump (int index, std::uint32_t jumpNumber) noexcept;

    /** Marker index has jumped on the sample: every other marker is armed
        again, and this one is held until playback is out of its reach. */
    void heldByJumpOnTheSample (int index) noexcept;

    /** Lets the held marker go once jumpsCarriedOut has reached its jump and
        p is out of its reach; armed again when a seek came meanwhile. */
    void releaseHeld (juce::int64 p, std::uint32_t jumpsCarriedOut) noexcept;

    bool hasFired (int index) const noexcept { return fired[(size_t) index] != 0; }

private:
    std::vector<Entry> entries;
    std::vector<char> fired;

    int held = -1;
    std::uint32_t heldJump = 0;
    bool heldWaitsForJump = false;
    bool heldRearmed = false;
};

/** The MIDI message of a marker: program change (type 1), controller (2),
    note on (3) or note off (4) on the message's channel (1 to 16, limited),
    anything else an empty system-exclusive message. */
juce::MidiMessage markerMidiMessage (const TV2DataSets::MarkerEventStruct::MidiEventMessage& message);
