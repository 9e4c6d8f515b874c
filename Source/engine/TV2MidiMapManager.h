#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace TV2MidiControl
{
/** One MIDI-map entry: which controller or note drives which function.

    The numbers are atomics (relaxed) because the audio thread matches
    against them while the MIDI-map page edits them; copying copies values. */
struct MidiMapStruct
{
    juce::String ID;   // the function's component ID, passed to the action
    juce::String Name; // display name
    std::atomic<int> Channel { 0 }; // 1..16; 0 = any channel
    std::atomic<int> Number { 0 };  // controller or note 0..127; -1 = off
    std::atomic<int> Min { 0 };     // controller value that maps to 0
    std::atomic<int> Max { 127 };   // controller value that maps to 127
    std::atomic<int> Type { 0 };    // 0 control change, 1 note; others never match

    MidiMapStruct() = default;
    MidiMapStruct (juce::String id, juce::String name, int channel, int number, int min = 0, int max = 127,
                   int type = 0);
    MidiMapStruct (const MidiMapStruct& other);
    MidiMapStruct& operator= (const MidiMapStruct& other);

    /** Copies Channel, Number, Min, Max and Type, leaving ID and Name alone. */
    void setBindingFrom (const MidiMapStruct& other) noexcept;

    bool sameBinding (const MidiMapStruct& other) const noexcept;
};

constexpr int numDefaultEntries = 22;

/** The built-in map: the volumes and mutes of the eight subgroups, then Play,
    Stop, Prev/Next Marker and Prev/Next Song. */
extern const std::array<MidiMapStruct, numDefaultEntries> DefaultMidiMap;
} // namespace TV2MidiControl

/** The MIDI map: binds incoming controller and note messages to functions,
    keeps the bindings in "Tovrana2.midimap" in the data folder, exports and
    imports them, resets them to the built-in defaults, and holds the learn
    record that the audio thread fills.

    Owned by the processor. Everything runs on the message thread except
    captureLearn and matchIncoming, which the audio thread calls. The list of
    entries is built once, in the order of the default table, and never
    grows, shrinks or moves; the entries' ID and Name never change after
    construction. The audio thread does not read the entries themselves:
    after every change the message thread publishes an immutable copy of
    their bindings, swapped in with one atomic store, so a match always sees
    one whole map. An old copy is freed only once the audio thread no longer
    holds it. The learn record is one atomic value, so its channel and number
    always belong together.

    "RefreshMidiMap" is sent on this broadcaster when the entries were reset.
*/
class TV2MidiMapManager : public juce::ActionBroadcaster
{
public:
    using Entry = TV2MidiControl::MidiMapStruct;
    using Action = std::function<void (const juce::String& parameterId, float value)>;

    static constexpr auto mapFileName = "Tovrana2.midimap";
    static constexpr auto refreshMessage = "RefreshMidiMap";

    /** Builds the default map and then reads the map file of dataFolder when it
        exists. A map file that cannot be read is moved aside (see
        getSetAsideFile) and the defaults stay. */
    TV2MidiMapManager (const juce::File& dataFolder, Action action = {});

    /** Writes the map file. */
    ~TV2MidiMapManager() override;

    /** Resets every entry to its row of the default table. */
    void CreateMap();

    /** The map as an XML document: root MIDIMAP, one PARAM per entry. */
    juce::String GetMidiMapXmlString() const;

    /** Writes the map file atomically; false when it could not be written. */
    bool SaveDefaultMidiMap();

    /** Takes the bindings from a map document. Returns false, changing
        nothing, when the text is not XML or its root is not MIDIMAP. Values
        outside their ranges are clamped; names never change. */
    bool SetMidiMapFromXmlString (const juce::String& text);

    /** Resets one entry to its default row, saves and sends "RefreshMidiMap". */
    void MidiMap_ResetSelected (int row);

    /** Resets the whole map, saves and sends "RefreshMidiMap". */
    void resetWholeMap();

    /** A cell edit of the MIDI-map page: sets an entry's channel (0..16) and
        number (-1..127), clamped, then saves. Returns the result of the save. */
    bool setChannelAndNumber (int row, int channel, int number);

    /** Binds the learn record to an entry, when a controller number and a
        channel were received since the last learn; then the record is cleared
        and the map saved. Returns whether the entry changed. */
    bool applyLearnedControl (int row);

    /** Writes the map document to file atomically (the export), as UTF-8
        text followed by one zero byte; a file that was there stays whole
        when the write fails. */
    bool exportToFile (const juce::File& file) const;

    /** Reads a map document from file (the import); false when it cannot be
        read. The imported map (clamped) is written to the map file at once. */
    bool importFromFile (const juce::File& file);

    //==============================================================================
    /** Learn capture, audio thread: a controller sets the record's channel and
        number, a note sets its channel; every other message, system messages
        such as clock and active sensing in particular, is ignored. */
    void captureLearn (const juce::uint8* data, int numBytes) noexcept;
    void captureLearn (const juce::MidiMessage& message) noexcept;
    void captureLearn (const juce::MidiBuffer& buffer) noexcept;

    /** The map matching, audio thread: calls onMidiMapAction, in list order,
        for every entry that the message matches, with the entry's ID and
        the mapped value 0..1. A controller entry (Type 0) matches a
        controller whose number is the entry's Number, mapping its value from
        Min..Max to 0..127; a note entry (Type 1) matches a note-on with a
        velocity above 0 whose note is the entry's Number and gives the
        velocity. Channel 0 accepts every channel. */
    void matchIncoming (const juce::uint8* data, int numBytes) const noexcept;

    /** The value 0..127 that a controller value gives on an entry with these
        Min and Max (the larger of Max and Min + 1 is the top). */
    static int scaleControllerValue (int value, int min, int max) noexcept;

    //==============================================================================
    int getNumEntries() const noexcept { return (int) entries.size(); }

    /** The entry at row, or nullptr when row is out of range. */
    Entry* getEntry (int row) noexcept;
    const Entry* getEntry (int row) const noexcept;

    juce::File getMapFile() const { return dataFolder.getChildFile (mapFileName); }

    /** Where an unreadable map file was moved at construction, or an invalid
        File when nothing was set aside. The caller tells the user. */
    juce::File getSetAsideFile() const { return setAsideFile; }

    /** The learn record: the channel of the last controller or note received
        and the number of the last controller; (0, -1) at construction and
        after a learn was applied, so a learn needs a controller. */
    struct LearnedControl
    {
        int channel = 0;
        int number = 0;
    };
    LearnedControl getLearnedControl() const noexcept;

    /** Called by the engine for every matched entry with its ID and the value 0..1. */
    Action onMidiMapAction;

private:
    /** One entry's binding as the audio thread matches it. */
    struct Binding
    {
        const juce::String* id = nullptr; // the entry's ID, which never changes
        int channel = 0, number = -1, min = 0, max = 127, type = 0;
    };
    using BindingTable = std::array<Binding, TV2MidiControl::numDefaultEntries>;

    /** Hands the audio thread a fresh copy of the bindings. Message thread. */
    void publish();

    static juce::uint32 packLearned (int channel, int number) noexcept;

    juce::File dataFolder, setAsideFile;
    std::array<Entry, TV2MidiControl::numDefaultEntries> entries;

    std::atomic<juce::uint32> learned { packLearned (0, -1) };

    // The published table, the one the audio thread is reading (if any),
    // and every table not yet freed (message thread).
    std::atomic<const BindingTable*> published { nullptr };
    mutable std::atomic<const BindingTable*> inUse { nullptr };
    std::vector<std::unique_ptr<BindingTable>> tables;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TV2MidiMapManager)
};
