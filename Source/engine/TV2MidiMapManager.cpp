#include "TV2MidiMapManager.h"

#include "library/SafeFiles.h"

namespace TV2MidiControl
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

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

    jassert (row == rows.size());
    return rows;
}
} // namespace

const std::array<MidiMapStruct, numDefaultEntries> DefaultMidiMap = makeDefaultMap();

MidiMapStruct::MidiMapStruct (juce::String id, juce::String name, int channel, int number, int min, int max,
                              int type)
    : ID (std::move (id)), Name (std::move (name)), Channel (channel), Number (number), Min (min), Max (max),
      Type (type)
{
}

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

void MidiMapStruct::setBindingFrom (const MidiMapStruct& other) noexcept
{
    Channel.store (other.Channel.load (relaxed), relaxed);
    Number.store (other.Number.load (relaxed), relaxed);
    Min.store (other.Min.load (relaxed), relaxed);
    Max.store (other.Max.load (relaxed), relaxed);
    Type.store (other.Type.load (relaxed), relaxed);
}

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

    juce::int64 value = 0;
    for (; p.isDigit(); ++p)
        value = juce::jmin ((juce::int64) 1 << 40, value * 10 + (*p - '0'));

    return (int) juce::jlimit ((juce::int64) lo, (juce::int64) hi, negative ? -value : value);
}
} // namespace

TV2MidiMapManager::TV2MidiMapManager (const juce::File& folder, Action action)
    : onMidiMapAction (std::move (action)), dataFolder (folder)
{
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = TV2MidiControl::DefaultMidiMap[i];

    const auto file = getMapFile();
    juce::String text;
    if (file.existsAsFile() && ! (SafeFiles::readTextFile (file, text) && SetMidiMapFromXmlString (text)))
        setAsideFile = SafeFiles::setAsideUnreadable (file);
}

TV2MidiMapManager::~TV2MidiMapManager()
{
    SaveDefaultMidiMap();
}

TV2MidiMapManager::Entry* TV2MidiMapManager::getEntry (int row) noexcept
{
    return juce::isPositiveAndBelow (row, getNumEntries()) ? &entries[(size_t) row] : nullptr;
}

const TV2MidiMapManager::Entry* TV2MidiMapManager::getEntry (int row) const noexcept
{
    return juce::isPositiveAndBelow (row, getNumEntries()) ? &entries[(size_t) row] : nullptr;
}

void TV2MidiMapManager::CreateMap()
{
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].setBindingFrom (TV2MidiControl::DefaultMidiMap[i]);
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
        param->addTextElement (entry.Name);
    }
    return root.toString();
}

bool TV2MidiMapManager::SaveDefaultMidiMap()
{
    return SafeFiles::writeTextAtomically (getMapFile(), GetMidiMapXmlString());
}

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

            entry.Type.store (leadingIntIn (param->getStringAttribute ("Type"), anyInt.first, anyInt.second), relaxed);
            entry.Number.store (leadingIntIn (param->getStringAttribute ("Number"), -1, 127), relaxed);
            entry.Channel.store (leadingIntIn (param->getStringAttribute ("Channel"), 0, 16), relaxed);
            entry.Min.store (leadingIntIn (param->getStringAttribute ("Min"), 0, 127), relaxed);
            entry.Max.store (leadingIntIn (param->getStringAttribute ("Max"), 0, 127), relaxed);
            break;
        }
    }
    return true;
}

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
    return SaveDefaultMidiMap();
}

bool TV2MidiMapManager::applyLearnedControl (int row)
{
    auto* entry = getEntry (row);
    const auto number = learnedControl.Number.load (relaxed);
    const auto channel = learnedControl.Channel.load (relaxed);
    if (entry == nullptr || number < 0 || channel <= 0)
        return false;

    entry->Number.store (number, relaxed);
    entry->Channel.store (channel, relaxed);
    learnedControl.Channel.store (0, relaxed);
    learnedControl.Number.store (-1, relaxed);
    SaveDefaultMidiMap();
    return true;
}

bool TV2MidiMapManager::exportToFile (const juce::File& file) const
{
    return SafeFiles::writeTextAtomically (file, GetMidiMapXmlString());
}

bool TV2MidiMapManager::importFromFile (const juce::File& file)
{
    juce::String text;
    return file.existsAsFile() && SafeFiles::readTextFile (file, text) && SetMidiMapFromXmlString (text);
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
            {
                learnedControl.Number.store (data[1] & 0x7f, relaxed);
                learnedControl.Channel.store (channel, relaxed);
            }
            break;

        case 0x80: // note off
        case 0x90: // note on
            learnedControl.Channel.store (channel, relaxed);
            break;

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
