/*
 * Exercises the MIDI map manager through its public calls: built-in rows, saving and loading,
 * export and import, resets, and learning from incoming MIDI. A test builds a manager on a data
 * folder inside the scratch folder, edits rows through the manager or straight through an entry's
 * atomics, and compares them as plain Binding copies. The map file links one manager to the next:
 * a second manager on the same folder plays the next start, so the first must have saved by then,
 * through a saving call or its destructor. Refresh requests arrive through the message loop, which
 * has to be pumped before they can be counted.
 */
#include "support/TestKit.h"

#include "engine/TV2MidiMapManager.h"

namespace
{
using Entry = TV2MidiControl::MidiMapStruct;

// The member order is what every braced value below relies on: { 16, 127, 0, 127, 0 } is channel
// 16, number 127, range 0 to 127, type 0.
struct Binding
{
    int channel, number, min, max, type;
};

// Five separate atomic loads, so the copy is one consistent state only while no other thread
// writes the entry.
Binding bindingOf (const Entry& e)
{
    return { e.Channel.load(), e.Number.load(), e.Min.load(), e.Max.load(), e.Type.load() };
}

// Has to stay in Binding's own namespace, because EXPECT_EQ finds it by argument-dependent lookup;
// the same goes for the stream operator.
bool operator== (const Binding& a, const Binding& b)
{
    return a.channel == b.channel && a.number == b.number && a.min == b.min && a.max == b.max && a.type == b.type;
}

// Lets a failed comparison print readable fields; without it GoogleTest would dump the raw bytes.
std::ostream& operator<< (std::ostream& os, const Binding& b)
{
    return os << "{ch " << b.channel << ", no " << b.number << ", " << b.min << ".." << b.max << ", type " << b.type
              << "}";
}

class MessageLog : public juce::ActionListener
{
public:
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};

class TV2MidiMapManagerTest : public testkit::TempHomeTest
{
protected:
    juce::File dataFolder() const { return scratch().getChildFile ("data"); }
    juce::File mapFile() const { return dataFolder().getChildFile ("Tovrana2.midimap"); }

    // A failed ASSERT leaves only this helper, not the calling test. The ID and Name of a row are
    // not compared, just its five numbers.
    static void expectDefaults (const TV2MidiMapManager& map)
    {
        ASSERT_EQ (map.getNumEntries(), 22);
        for (int row = 0; row < map.getNumEntries(); ++row)
            EXPECT_EQ (bindingOf (*map.getEntry (row)), bindingOf (TV2MidiControl::DefaultMidiMap[(size_t) row]))
                << map.getEntry (row)->ID;
    }
};
} // namespace

TEST_F (TV2MidiMapManagerTest, DefaultMapHasTheBuiltInRows)
{
    TV2MidiMapManager map (dataFolder());
    ASSERT_EQ (map.getNumEntries(), 22);

    struct Row
    {
        int row;
        const char* id;
        const char* name;
        int channel, number;
    };
    // Samples both ends of each block of eight and all six buttons. The sampled volumes share
    // number 7 and differ by channel, whereas mutes and buttons have channel 0 and differ by
    // number.
    for (const auto& r : { Row { 0, "sld_Group_Volume_1", "Group 1 Volume", 1, 7 },
                           Row { 7, "sld_Group_Volume_8", "Group 8 Volume", 8, 7 },
                           Row { 8, "btn_Group_Mute_1", "Group 1 Mute", 0, 51 },
                           Row { 15, "btn_Group_Mute_8", "Group 8 Mute", 0, 58 },
                           Row { 16, "btn_Play", "Play", 0, 36 },
                           Row { 17, "btn_Stop", "Stop", 0, 38 },
                           Row { 18, "btn_PrevMarker", "Prev Marker", 0, 42 },
                           Row { 19, "btn_NextMarker", "Next Marker", 0, 44 },
                           Row { 20, "btn_PrevSong", "Prev Song", 0, 48 },
                           Row { 21, "btn_NextSong", "Next Song", 0, 50 } })
    {
        const auto& e = *map.getEntry (r.row);
        EXPECT_EQ (e.ID, r.id);
        EXPECT_EQ (e.Name, r.name);
        // The parentheses around the braced value keep the macro from splitting it at its commas.
        EXPECT_EQ (bindingOf (e), (Binding { r.channel, r.number, 0, 127, 0 })) << r.id;
    }
    // Valid rows are 0 to 21, so these are the first index past each end.
    EXPECT_EQ (map.getEntry (22), nullptr);
    EXPECT_EQ (map.getEntry (-1), nullptr);
    EXPECT_FALSE (mapFile().exists()) << "nothing is written until the map changes or the manager goes";
}

TEST_F (TV2MidiMapManagerTest, MapFileIsWrittenAtTheEndAndReadAtTheNextStart)
{
    {
        // The inner scope ends the manager before the file is read. The stores into row 3 go
        // straight to the atomics without any call on the manager, so it is the destructor that
        // has to save them.
        TV2MidiMapManager map (dataFolder());
        EXPECT_TRUE (map.setChannelAndNumber (16, 40, 300)); // clamped like the page's cells
        // Channel 40 stops at 16 and number 300 at 127, and the call still returns true.
        EXPECT_EQ (bindingOf (*map.getEntry (16)), (Binding { 16, 127, 0, 127, 0 }));
        map.getEntry (3)->Min = 10;
        map.getEntry (3)->Max = 110;
        map.getEntry (3)->Type = 1;
    }

    const auto text = mapFile().loadFileAsString();
    // Compared as raw text, since an XML parser accepts other line ends and would not notice a
    // changed header.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MIDIMAP>\r\n"));
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), 22);
    const auto* play = xml->getChildElement (16);
    EXPECT_EQ (play->getTagName(), "PARAM");
    // Attribute order means nothing to a parser, so this loop is what pins the layout of the
    // written file.
    const juce::StringArray order { "ID", "Type", "Number", "Channel", "Min", "Max" };
    ASSERT_EQ (play->getNumAttributes(), order.size());
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (play->getAttributeName (i), order[i]);
    EXPECT_EQ (play->getStringAttribute ("Number"), "127");
    EXPECT_EQ (play->getAllSubText(), "Play");

    TV2MidiMapManager again (dataFolder());
    EXPECT_EQ (bindingOf (*again.getEntry (16)), (Binding { 16, 127, 0, 127, 0 }));
    // Channel 4 and number 7 are the row's untouched defaults; 10, 110 and 1 are the values stored
    // directly above.
    EXPECT_EQ (bindingOf (*again.getEntry (3)), (Binding { 4, 7, 10, 110, 1 }));
    EXPECT_EQ (again.getSetAsideFile(), juce::File());
}

TEST_F (TV2MidiMapManagerTest, ExportThenImportRestoresEveryEntry)
{
    TV2MidiMapManager map (dataFolder());
    std::vector<Binding> edited;
    for (int row = 0; row < map.getNumEntries(); ++row)
    {
        // Gives the rows different values that are all within the limits, so clamping on import
        // alters none. Row 5 becomes channel 5, number -1, range 5 to 122, type 1; row 21 becomes
        // channel 4, number 121, range 21 to 106, type 1.
        const Binding b { row % 17, row == 5 ? -1 : 100 + row, row, 127 - row, row % 2 };
        auto& e = *map.getEntry (row);
        e.Channel = b.channel;
        e.Number = b.number;
        e.Min = b.min;
        e.Max = b.max;
        e.Type = b.type;
        edited.push_back (b);
    }

    const auto exported = scratch().getChildFile ("MidiMap.xml");
    // The export must replace an existing file; leftover or appended text would break the size
    // check below.
    ASSERT_TRUE (exported.replaceWithText ("an older export that is longer than nothing"));
    ASSERT_TRUE (map.exportToFile (exported));
    juce::MemoryBlock written;
    ASSERT_TRUE (exported.loadFileAsData (written));
    const auto document = map.GetMidiMapXmlString();
    ASSERT_EQ (written.getSize(), document.getNumBytesAsUTF8() + 1) << "the text and one zero byte";
    EXPECT_EQ (written[written.getSize() - 1], 0);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (written.getData()), (int) written.getSize() - 1), document);

    // Without this step the entries would still hold the edited values and the import would prove
    // nothing.
    map.CreateMap();
    expectDefaults (map);

    // The import takes effect and is kept in the map file at once.
    ASSERT_TRUE (map.importFromFile (exported));
    for (int row = 0; row < map.getNumEntries(); ++row)
        EXPECT_EQ (bindingOf (*map.getEntry (row)), edited[(size_t) row]) << map.getEntry (row)->ID;
    EXPECT_EQ (mapFile().loadFileAsString(), document);

    // The parent of this path is a regular file, so nothing can be created below it.
    EXPECT_FALSE (map.exportToFile (exported.getChildFile ("inside-a-file.xml"))) << "a failed export is reported";
    EXPECT_FALSE (map.importFromFile (scratch().getChildFile ("missing.xml")));
}

TEST_F (TV2MidiMapManagerTest, ImportedValuesAreCheckedAndClamped)
{
    TV2MidiMapManager map (dataFolder());
    const auto play = 16, stop = 17, prevMarker = 18, nextMarker = 19;

    // Lower-case tags are accepted too. The result is true although the unknown ID, the missing ID
    // and the OTHER element are passed over.
    EXPECT_TRUE (map.SetMidiMapFromXmlString (
        "<midimap>"
        "<param ID=\"btn_Play\" Type=\"1\" Number=\"60\" Min=\"5\" Max=\"100\">renamed</param>"
        "<PARAM ID=\"btn_Stop\" Type=\"0\" Number=\"300\" Channel=\"40\" Min=\"-5\" Max=\"999\"/>"
        "<PARAM ID=\"btn_PrevMarker\" Type=\"0\" Number=\"-7\" Channel=\"-2\" Min=\"12abc\" Max=\"x\"/>"
        "<PARAM ID=\"btn_NextMarker\" Number=\"1\" Channel=\"1\"/>"
        "<PARAM ID=\"btn_NextMarker\" Number=\"2\" Channel=\"2\" Max=\"127\"/>"
        "<PARAM ID=\"btn_Unknown\" Number=\"3\"/>"
        "<PARAM Number=\"4\"/>"
        "<OTHER ID=\"btn_PrevSong\" Number=\"5\"/>"
        "<PARAM ID=\"btn_NextSong\" Type=\" 1\" Number=\"\t9\" Channel=\" 3\" Min=\" 2\" Max=\" 1\"/>"
        "</midimap>"));

    EXPECT_EQ (bindingOf (*map.getEntry (play)), (Binding { 0, 60, 5, 100, 1 })) << "no Channel reads as any";
    EXPECT_EQ (map.getEntry (play)->Name, "Play") << "names never change";
    EXPECT_EQ (bindingOf (*map.getEntry (stop)), (Binding { 16, 127, 0, 127, 0 }));
    // Number -7 stops at -1 and channel -2 at 0; "12abc" reads as 12 and "x" as 0. The minimum may
    // therefore end up above the maximum, and the two are not swapped.
    EXPECT_EQ (bindingOf (*map.getEntry (prevMarker)), (Binding { 0, -1, 12, 0, 0 }));
    EXPECT_EQ (bindingOf (*map.getEntry (nextMarker)), (Binding { 2, 2, 0, 127, 0 })) << "the second one wins";
    EXPECT_EQ (bindingOf (*map.getEntry (20)), bindingOf (TV2MidiControl::DefaultMidiMap[20]));
    // Blanks before a number are skipped (the number was read from a freed
    // copy of the trimmed text).
    EXPECT_EQ (bindingOf (*map.getEntry (21)), (Binding { 3, 9, 2, 1, 1 }));

    // A document that is not a map changes nothing.
    const auto before = map.GetMidiMapXmlString();
    // Four ways to fail: no text, no markup, a tag cut short, and well-formed XML with a different
    // root.
    for (const auto* text : { "", "not xml", "<MIDIMAP><PARAM ID=\"btn_Play\"", "<MAP><PARAM ID=\"btn_Play\"/></MAP>" })
    {
        EXPECT_FALSE (map.SetMidiMapFromXmlString (text)) << text;
        EXPECT_EQ (map.GetMidiMapXmlString(), before);
    }
}

TEST_F (TV2MidiMapManagerTest, AnUnreadableMapFileIsKeptAsideAndTheDefaultsApply)
{
    ASSERT_TRUE (dataFolder().createDirectory().wasOk());
    // Cut off inside the tag. If any of it were taken over, number 99 would show up in the check
    // against the defaults.
    const juce::String broken ("<MIDIMAP><PARAM ID=\"btn_Play\" Number=\"99\"");
    ASSERT_TRUE (mapFile().replaceWithText (broken));
    {
        TV2MidiMapManager map (dataFolder());
        expectDefaults (map);
        EXPECT_EQ (map.getSetAsideFile().getFileName(), "Tovrana2.midimap.unreadable");
    }
    EXPECT_EQ (dataFolder().getChildFile ("Tovrana2.midimap.unreadable").loadFileAsString(), broken);
    EXPECT_TRUE (juce::parseXML (mapFile().loadFileAsString()) != nullptr) << "a fresh map file replaces it";
}

TEST_F (TV2MidiMapManagerTest, ResetsRestoreDefaultsSaveAndAskForARefresh)
{
    TV2MidiMapManager map (dataFolder());
    MessageLog log;
    map.addActionListener (&log);

    // Two rows are changed so that resetting one can be told apart from resetting all.
    map.getEntry (16)->Number = 99;
    map.getEntry (16)->Type = 1;
    map.getEntry (2)->Channel = 9;

    map.MidiMap_ResetSelected (16);
    EXPECT_EQ (bindingOf (*map.getEntry (16)), bindingOf (TV2MidiControl::DefaultMidiMap[16]));
    EXPECT_EQ (map.getEntry (2)->Channel.load(), 9) << "only the selected row is reset";
    // 36 is the default number of row 16; the quotes keep it from matching inside a longer number.
    EXPECT_TRUE (mapFile().loadFileAsString().contains ("\"36\"")) << "the reset is saved";
    ASSERT_TRUE (testkit::pumpUntil ([&] { return log.messages.size() == 1; }, 2000));
    EXPECT_EQ (log.messages[0], "RefreshMidiMap");

    map.MidiMap_ResetSelected (22); // no such row: nothing happens
    map.resetWholeMap();
    expectDefaults (map);
    ASSERT_TRUE (testkit::pumpUntil ([&] { return log.messages.size() == 2; }, 2000));
    // Leaves time for a late third message, so a refresh sent for the missing row 22, or one per
    // row, would be caught.
    testkit::pumpFor (50);
    EXPECT_EQ (log.messages.size(), 2);

    // The first manager is still alive, so these values can only come from the save made by the
    // reset itself.
    TV2MidiMapManager reread (dataFolder());
    expectDefaults (reread);
    // The log was declared after the manager and is destroyed first, so it has to be taken off the
    // listener list here.
    map.removeActionListener (&log);
}

TEST_F (TV2MidiMapManagerTest, LearnTakesControllersAndNotesAndIgnoresSystemMessages)
{
    TV2MidiMapManager map (dataFolder());
    const auto row = 3;

    // Nothing learned yet: Channel 0, so applying changes nothing; and right
    // after start-up a note alone gives a channel but still no controller.
    EXPECT_FALSE (map.applyLearnedControl (row));
    map.captureLearn (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100));
    EXPECT_EQ (map.getLearnedControl().channel, 3);
    EXPECT_EQ (map.getLearnedControl().number, -1);
    EXPECT_FALSE (map.applyLearnedControl (row));
    EXPECT_EQ (map.getEntry (row)->Number.load(), TV2MidiControl::DefaultMidiMap[(size_t) row].Number);

    // A controller between clock ticks, active sensing, start/stop and a
    // machine-control command: the controller is what is learned.
    juce::MidiBuffer buffer;
    // Rising positions keep the events in the order they are added.
    int t = 0;
    buffer.addEvent (juce::MidiMessage::midiClock(), t++);
    buffer.addEvent (juce::MidiMessage::controllerEvent (2, 20, 64), t++);
    for (const auto& system : { juce::MidiMessage::midiClock(), juce::MidiMessage (0xfe), juce::MidiMessage::midiStart(),
                                juce::MidiMessage::midiStop(), juce::MidiMessage::midiMachineControlCommand (
                                                                   juce::MidiMessage::mmc_play),
                                juce::MidiMessage::midiClock() })
        buffer.addEvent (system, t++);
    // A channel message that is neither note nor controller. It comes last, so if it were learned
    // the channel would read 7 instead of 2.
    buffer.addEvent (juce::MidiMessage::pitchWheel (7, 1000), t++);

    map.captureLearn (buffer);
    EXPECT_EQ (map.getLearnedControl().channel, 2);
    EXPECT_EQ (map.getLearnedControl().number, 20);

    ASSERT_TRUE (map.applyLearnedControl (row));
    EXPECT_EQ (map.getEntry (row)->Channel.load(), 2);
    EXPECT_EQ (map.getEntry (row)->Number.load(), 20);
    EXPECT_EQ (map.getLearnedControl().channel, 0);
    EXPECT_EQ (map.getLearnedControl().number, -1);
    EXPECT_TRUE (juce::parseXML (mapFile().loadFileAsString())->getChildElement (row)->getStringAttribute ("Number")
                 == "20") << "the learned binding is saved";

    // A note after a controller gives its channel to the controller number.
    EXPECT_FALSE (map.applyLearnedControl (row)) << "the record was cleared";
    map.captureLearn (juce::MidiMessage::controllerEvent (2, 21, 1));
    // The record goes from channel 2, number 21 to channel 5, number 21; the note's own number 60
    // is not used, and the clock tick after it changes nothing.
    map.captureLearn (juce::MidiMessage::noteOn (5, 60, (juce::uint8) 100));
    map.captureLearn (juce::MidiMessage::midiClock());
    ASSERT_TRUE (map.applyLearnedControl (row));
    EXPECT_EQ (map.getEntry (row)->Channel.load(), 5);
    EXPECT_EQ (map.getEntry (row)->Number.load(), 21);

    // A note alone sets only the channel: the number stays cleared.
    map.captureLearn (juce::MidiMessage::noteOn (4, 60, (juce::uint8) 100));
    EXPECT_FALSE (map.applyLearnedControl (row));

    // Degenerate input is ignored.
    map.captureLearn (nullptr, 3);
    // A controller status byte for channel 4 without its two data bytes. The note before already
    // left channel 4 in the record, so the number is what shows that it was ignored.
    const juce::uint8 lonelyController[] { 0xb3 };
    map.captureLearn (lonelyController, 1);
    EXPECT_EQ (map.getLearnedControl().number, -1);
}

// An export to a place that cannot be written fails and leaves the file that
// was there whole (tests run as root, so the folder is made immutable; the
// test is skipped where that is not possible).
TEST_F (TV2MidiMapManagerTest, AFailedExportKeepsTheOldFile)
{
    TV2MidiMapManager map (dataFolder());
    // A sibling of the data folder, so locking it affects the export and not the manager's own map
    // file.
    const auto folder = scratch().getChildFile ("locked");
    const auto exported = folder.getChildFile ("MidiMap.xml");
    ASSERT_TRUE (folder.createDirectory());
    // Has to be written before the folder is locked.
    ASSERT_TRUE (exported.replaceWithText ("the old export"));

    testkit::ReadOnlyFolder locked (folder);
    if (! locked.isLocked())
        GTEST_SKIP() << "this machine cannot make a folder read-only for this user";

    EXPECT_FALSE (map.exportToFile (exported));
    EXPECT_EQ (exported.loadFileAsString(), "the old export");
}
