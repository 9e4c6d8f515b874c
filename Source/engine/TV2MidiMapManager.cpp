/*
 * Keeps a table of MIDI bindings on the message thread and matches incoming messages against a
 * copy of it on the audio thread. The constructor starts from the built-in rows, overlays the
 * stored XML and calls publish, which hands the audio thread a fresh BindingTable. Edits write the
 * atomics in entries first and then publish, usually through SaveDefaultMidiMap, so what is
 * matched and what is stored come from the same values. Learning runs the other way: captureLearn
 * packs channel and number into one word on the audio thread, and applyLearnedControl takes that
 * word on the message thread.
 */
#include "TV2MidiMapManager.h"

#include "library/SafeFiles.h"

#include <algorithm>

namespace TV2MidiControl
{
namespace
{
// Relaxed order is enough because no entry number guards other data; the hand-over to the audio
// thread gets its ordering from the store to published.
constexpr auto relaxed = std::memory_order_relaxed;

// Leaves Min, Max and Type at their defaults, so each row is a control-change binding over 0..127.
// The volumes share controller 7 and differ by channel 1..8. The mutes accept any channel and
// differ by number, 51..58, which keeps them clear of the transport numbers that end at 50.
std::array<MidiMapStruct, numDefaultEntries> makeDefaultMap()
{
    std::array<MidiMapStruct, numDefaultEntries> rows;
    size_t row = 0;

    for (int group = 1; group <= 8; ++group)
        rows[row++] = { "sld_Group_Volume_" + juce::String (group), "Group " + juce::String (group) + " Volume",
                        group, 7 };

    for (int group = 1; group <= 8; ++group)
        rows[row++] = { "btn_Group_Mute_" + juce::String (group), "Group " + juce::String (group) + " Mute", 0,
                        50 + group };

    rows[row++] = { "btn_Play", "Play", 0, 36 };
    rows[row++] = { "btn_Stop", "Stop", 0, 38 };
    rows[row++] = { "btn_PrevMarker", "Prev Marker", 0, 42 };
    rows[row++] = { "btn_NextMarker", "Next Marker", 0, 44 };
    rows[row++] = { "btn_PrevSong", "Prev Song", 0, 48 };
    rows[row++] = { "btn_NextSong", "Next Song", 0, 50 };

    // 8 volumes + 8 mutes + 6 transport rows = 22. A row added above needs numDefaultEntries
    // raised with it, or row++ runs past the array.
    jassert (row == rows.size());
    return rows;
}
} // namespace

// Filled during static initialisation, so a manager must be constructed after that to copy
// finished rows.
const std::array<MidiMapStruct, numDefaultEntries> DefaultMidiMap = makeDefaultMap();

MidiMapStruct::MidiMapStruct (juce::String id, juce::String name, int channel, int number, int min, int max,
                              int type)
    : ID (std::move (id)), Name (std::move (name)), Channel (channel), Number (number), Min (min), Max (max),
      Type (type)
{
}

// Written by hand because std::atomic cannot be copied; the numbers start at their member defaults
// and are then overwritten.
MidiMapStruct::MidiMapStruct (const MidiMapStruct& other) : ID (other.ID), Name (other.Name)
{
    setBindingFrom (other);
}

MidiMapStruct& MidiMapStruct::operator= (const MidiMapStruct& other)
{
    ID = other.ID;
    Name = other.Name;
    setBindingFrom (other);
    return *this;
}

// Five separate loads and stores, not one snapshot: a thread reading the target meanwhile could
// see a mix of old and new numbers. That is why the audio thread matches against published tables.
void MidiMapStruct::setBindingFrom (const MidiMapStruct& other) noexcept
{
    Channel.store (other.Channel.load (relaxed), relaxed);
    Number.store (other.Number.load (relaxed), relaxed);
    Min.store (other.Min.load (relaxed), relaxed);
    Max.store (other.Max.load (relaxed), relaxed);
    Type.store (other.Type.load (relaxed), relaxed);
}

// ID and Name are left out, so entries for two different functions compare equal when their five
// numbers agree.
bool MidiMapStruct::sameBinding (const MidiMapStruct& other) const noexcept
{
    return Channel.load (relaxed) == other.Channel.load (relaxed) && Number.load (relaxed) == other.Number.load (relaxed)
        && Min.load (relaxed) == other.Min.load (relaxed) && Max.load (relaxed) == other.Max.load (relaxed)
        && Type.load (relaxed) == other.Type.load (relaxed);
}
} // namespace TV2MidiControl

//==============================================================================
namespace
{
// Declared again because the constant of the same name above lies inside TV2MidiControl and is not
// visible out here.
constexpr auto relaxed = std::memory_order_relaxed;
constexpr std::pair<int, int> anyInt { std::numeric_limits<int>::min(), std::numeric_limits<int>::max() };

/** The leading integer of an attribute's text (0 when there is none),
    saturated instead of overflowing, then limited to lo..hi. */
int leadingIntIn (const juce::String& text, int lo, int hi)
{
    // The trimmed text must outlive the pointer into it.
    const auto trimmed = text.trimStart();
    auto p = trimmed.getCharPointer();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    // Capping at 2^40 on each digit keeps value * 10 far from 64-bit overflow while staying above
    // any int, so the final limit still gives the right end. With limits 0..127, "12abc" gives 12,
    // "300" gives 127 and "-5" gives 0.
    juce::int64 value = 0;
    for (; p.isDigit(); ++p)
        value = juce::jmin ((juce::int64) 1 << 40, value * 10 + (*p - '0'));

    return (int) juce::jlimit ((juce::int64) lo, (juce::int64) hi, negative ? -value : value);
}
} // namespace

TV2MidiMapManager::TV2MidiMapManager (const juce::File& folder, Action action)
    : onMidiMapAction (std::move (action)), dataFolder (folder)
{
    // Copies ID and Name as well as the numbers; later resets copy the numbers only, because
    // published tables point at these ID strings.
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = TV2MidiControl::DefaultMidiMap[i];

    const auto file = getMapFile();
    juce::String text;
    // A missing file is not an error and leaves setAsideFile alone. An existing one that fails to
    // read or parse is moved away before the destructor's save can overwrite it.
    if (file.existsAsFile() && ! (SafeFiles::readTextFile (file, text) && SetMidiMapFromXmlString (text)))
        setAsideFile = SafeFiles::setAsideUnreadable (file);

    // Needed when no file was loaded, since SetMidiMapFromXmlString publishes only on success.
    publish();
}

// Also stores changes made directly through getEntry that no other call has saved.
TV2MidiMapManager::~TV2MidiMapManager()
{
    SaveDefaultMidiMap();
}

// A change made through the returned pointer does not reach the audio thread until publish runs,
// directly or through SaveDefaultMidiMap.
TV2MidiMapManager::Entry* TV2MidiMapManager::getEntry (int row) noexcept
{
    return juce::isPositiveAndBelow (row, getNumEntries()) ? &entries[(size_t) row] : nullptr;
}

const TV2MidiMapManager::Entry* TV2MidiMapManager::getEntry (int row) const noexcept
{
    return juce::isPositiveAndBelow (row, getNumEntries()) ? &entries[(size_t) row] : nullptr;
}

// Neither saves nor sends refreshMessage; resetWholeMap adds both.
void TV2MidiMapManager::CreateMap()
{
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].setBindingFrom (TV2MidiControl::DefaultMidiMap[i]);
    publish();
}

juce::String TV2MidiMapManager::GetMidiMapXmlString() const
{
    juce::XmlElement root ("MIDIMAP");
    for (const auto& entry : entries)
    {
        auto* param = root.createNewChildElement ("PARAM");
        param->setAttribute ("ID", entry.ID);
        param->setAttribute ("Type", entry.Type.load (relaxed));
        param->setAttribute ("Number", entry.Number.load (relaxed));
        param->setAttribute ("Channel", entry.Channel.load (relaxed));
        param->setAttribute ("Min", entry.Min.load (relaxed));
        param->setAttribute ("Max", entry.Max.load (relaxed));
        // For people reading the document: SetMidiMapFromXmlString finds entries by ID and ignores
        // this text.
        param->addTextElement (entry.Name);
    }
    return root.toString();
}

bool TV2MidiMapManager::SaveDefaultMidiMap()
{
    // Whatever changed the entries, the engine matches what is saved.
    publish();
    return SafeFiles::writeTextAtomically (getMapFile(), GetMidiMapXmlString());
}

// Merges rather than replaces: entries without a PARAM keep their binding, unknown IDs are
// skipped, and of two PARAMs with the same ID the later one wins. A missing attribute reads as 0.
bool TV2MidiMapManager::SetMidiMapFromXmlString (const juce::String& text)
{
    const auto root = SafeFiles::parseXmlText (text);
    if (root == nullptr || ! SafeFiles::tagIs (*root, "MIDIMAP"))
        return false;

    for (const auto* param : root->getChildIterator())
    {
        if (! SafeFiles::tagIs (*param, "PARAM"))
            continue;

        const auto id = param->getStringAttribute ("ID");
        for (auto& entry : entries)
        {
            if (entry.ID != id)
                continue;

            // Type is not narrowed to 0 and 1; another value matches nothing but survives the next
            // save.
            entry.Type.store (leadingIntIn (param->getStringAttribute ("Type"), anyInt.first, anyInt.second), relaxed);
            entry.Number.store (leadingIntIn (param->getStringAttribute ("Number"), -1, 127), relaxed);
            entry.Channel.store (leadingIntIn (param->getStringAttribute ("Channel"), 0, 16), relaxed);
            entry.Min.store (leadingIntIn (param->getStringAttribute ("Min"), 0, 127), relaxed);
            entry.Max.store (leadingIntIn (param->getStringAttribute ("Max"), 0, 127), relaxed);
            break;
        }
    }
    publish();
    return true;
}

// Looks up the default by ID instead of by row. An invalid row changes nothing and sends no
// message.
void TV2MidiMapManager::MidiMap_ResetSelected (int row)
{
    auto* entry = getEntry (row);
    if (entry == nullptr)
        return;

    for (const auto& defaultRow : TV2MidiControl::DefaultMidiMap)
    {
        if (defaultRow.ID == entry->ID)
        {
            entry->setBindingFrom (defaultRow);
            SaveDefaultMidiMap();
            sendActionMessage (refreshMessage);
            return;
        }
    }
}

void TV2MidiMapManager::resetWholeMap()
{
    CreateMap();
    SaveDefaultMidiMap();
    sendActionMessage (refreshMessage);
}

bool TV2MidiMapManager::setChannelAndNumber (int row, int channel, int number)
{
    auto* entry = getEntry (row);
    if (entry == nullptr)
        return false;

    entry->Channel.store (juce::jlimit (0, 16, channel), relaxed);
    entry->Number.store (juce::jlimit (-1, 127, number), relaxed);
    publish();
    return SaveDefaultMidiMap();
}

// Sets only Number and Channel; Type, Min and Max stay. The result tells whether a control was
// bound, not whether the save succeeded.
bool TV2MidiMapManager::applyLearnedControl (int row)
{
    auto* entry = getEntry (row);
    if (entry == nullptr)
        return false;

    // Taken and cleared in one step, unless the audio thread wrote meanwhile.
    auto packed = learned.load (relaxed);
    LearnedControl control;
    // A failed exchange reloads packed, so the checks run again on the newer record and it is
    // never cleared unseen.
    do
    {
        control = { (int) (packed & 0xff), (int) (packed >> 8) - 1 };
        if (control.number < 0 || control.channel <= 0)
            return false;
    } while (! learned.compare_exchange_weak (packed, packLearned (0, -1), relaxed));

    entry->Number.store (control.number, relaxed);
    entry->Channel.store (control.channel, relaxed);
    SaveDefaultMidiMap();
    return true;
}

bool TV2MidiMapManager::exportToFile (const juce::File& file) const
{
    // The document as UTF-8 text followed by one zero byte.
    const auto text = GetMidiMapXmlString();
    // getNumBytesAsUTF8 leaves out the terminator, so the + 1 takes in the zero byte.
    juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    return SafeFiles::writeBytesAtomically (file, bytes.getData(), bytes.getSize());
}

// Sends no refreshMessage, so a caller showing the map must update its own view.
bool TV2MidiMapManager::importFromFile (const juce::File& file)
{
    juce::String text;
    if (! file.existsAsFile() || ! SafeFiles::readTextFile (file, text) || ! SetMidiMapFromXmlString (text))
        return false;

    // Kept at once: the map file never lags behind what the engine matches.
    SaveDefaultMidiMap();
    return true;
}

//==============================================================================
void TV2MidiMapManager::captureLearn (const juce::uint8* data, int numBytes) noexcept
{
    if (data == nullptr || numBytes < 1)
        return;

    const auto status = data[0];
    const auto channel = (status & 0x0f) + 1;

    switch (status & 0xf0)
    {
        case 0xb0: // controller
            if (numBytes >= 2)
                learned.store (packLearned (channel, data[1] & 0x7f), relaxed);
            break;

        case 0x80: // note off
        case 0x90: // note on: the channel, with the number as it was
        {
            auto packed = learned.load (relaxed);
            // The number must come from the same word that is replaced; a plain store could bring
            // back a number that applyLearnedControl has just cleared. With 0x803 (channel 3,
            // controller 7), a note on channel 5 gives 0x805.
            while (! learned.compare_exchange_weak (packed, (packed & ~0xffu) | (juce::uint32) channel, relaxed))
            {
            }
            break;
        }

        default: // other channel messages and every system message
            break;
    }
}

void TV2MidiMapManager::captureLearn (const juce::MidiMessage& message) noexcept
{
    captureLearn (message.getRawData(), message.getRawDataSize());
}

void TV2MidiMapManager::captureLearn (const juce::MidiBuffer& buffer) noexcept
{
    for (const auto metadata : buffer)
        captureLearn (metadata.data, metadata.numBytes);
}

TV2MidiMapManager::LearnedControl TV2MidiMapManager::getLearnedControl() const noexcept
{
    const auto packed = learned.load (relaxed);
    return { (int) (packed & 0xff), (int) (packed >> 8) - 1 };
}

// Channel sits in the low byte and number + 1 above it, so "no number" (-1) is stored as 0 and the
// empty record is plain 0. Channel 3 with controller 7 gives 3 | 8 << 8 = 0x803.
juce::uint32 TV2MidiMapManager::packLearned (int channel, int number) noexcept
{
    return (juce::uint32) (channel & 0xff) | ((juce::uint32) (number + 1) << 8);
}

//==============================================================================
void TV2MidiMapManager::publish()
{
    auto table = std::make_unique<BindingTable>();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        (*table)[i] = { &entry.ID,
                        entry.Channel.load (relaxed),
                        entry.Number.load (relaxed),
                        entry.Min.load (relaxed),
                        entry.Max.load (relaxed),
                        entry.Type.load (relaxed) };
    }

    // Must come before inUse is read below; in the other order, a reader could announce the old
    // table after the check and then lose it.
    published.store (table.get());
    tables.push_back (std::move (table));

    // Every older table goes, except one the audio thread still reads. The
    // reader announces a table in inUse and then checks it is still the
    // published one; with both sides in sequentially consistent order, a
    // table not announced by now will never be read again.
    const auto* current = published.load();
    const auto* reading = inUse.load();
    tables.erase (std::remove_if (tables.begin(), tables.end(),
                                  [current, reading] (const std::unique_ptr<BindingTable>& t)
                                  { return t.get() != current && t.get() != reading; }),
                  tables.end());
}

// The top is at least min + 1, so the divisor is never 0. With 20..100, a value of 60 gives 40 *
// 127 / 80 = 63. With Max below Min, say 100..20, the top is 101 and the control acts as a switch:
// 100 gives 0, 101 gives 127.
int TV2MidiMapManager::scaleControllerValue (int value, int min, int max) noexcept
{
    const auto top = juce::jmax (max, min + 1);
    const auto v = ((value - min) * 127) / (top - min);
    return v >= 127 ? 127 : (v < 1 ? 0 : v);
}

// Runs onMidiMapAction on the calling thread while the table is held, and being noexcept it ends
// the program if the action throws.
void TV2MidiMapManager::matchIncoming (const juce::uint8* data, int numBytes) const noexcept
{
    if (data == nullptr || numBytes < 3 || ! onMidiMapAction)
        return;

    const auto status = data[0];
    const bool controller = (status & 0xf0) == 0xb0;
    const bool noteOn = (status & 0xf0) == 0x90 && data[2] != 0;
    if (! controller && ! noteOn)
        return;

    const auto channel = (status & 0x0f) + 1;
    const auto number = data[1] & 0x7f;
    const auto value = data[2] & 0x7f;

    const BindingTable* table = nullptr;
    // If publish swaps tables between the load and the announcement, the announced one may already
    // be freed, so the loop retries before anything is dereferenced. There is one inUse slot, so
    // only one thread may match at a time.
    do
    {
        table = published.load();
        inUse.store (table);
    } while (table != published.load());

    if (table != nullptr)
    {
        for (const auto& binding : *table)
        {
            // number is 0..127 here, so a binding switched off with -1 never passes.
            if (binding.number != number || (binding.channel != 0 && binding.channel != channel))
                continue;

            if (binding.type == 0 && controller)
                onMidiMapAction (*binding.id, (float) scaleControllerValue (value, binding.min, binding.max) / 127.0f);
            else if (binding.type == 1 && noteOn)
                onMidiMapAction (*binding.id, (float) value / 127.0f);
        }
    }

    // Lets the next publish free this table if it has been replaced; nothing may read it after
    // this store.
    inUse.store (nullptr);
}
