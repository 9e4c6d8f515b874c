/*
 * Checks how a song record becomes a Song XML element and how such an element becomes a record
 * again. Records go out through createSongElementWithTracks or the in-place writers, some pass
 * through text, and readSong brings them back for comparison. Two tests instead feed hand-written
 * elements to the reader, with values missing, misspelled or out of range, and pin down what each
 * one turns into. The exact attribute names, order and number forms are expected too, so a change
 * in the writer's output shows up here even when reading back still works. Each test builds its
 * own records and elements, so their order does not matter.
 */
#include "support/LibraryFixtures.h"

#include "library/TV2FileManager.h"
#include "dsp/VRD1_DSP.h"
#include "library/BlockText.h"
#include "library/SafeFiles.h"

using namespace TV2DataSets;

namespace
{
/** Reads a Song element as a loader does: ID and UUID set first. */
SongStructure readSong (const juce::XmlElement& element, int id = 1)
{
    // Both load calls are needed: the basic data and the rest of the song are read by separate
    // functions. The record starts out fresh, so whatever the element does not set keeps the value
    // of a new song.
    SongStructure song;
    song.ID = id;
    song.UUID = element.getStringAttribute ("UUID");
    TV2FileManager::LoadSongBasicData (&element, &song);
    TV2FileManager::Song_From_XML_to_Data (&element, &song);
    return song;
}

/** Through the text form, as the library file and the packages carry it. */
std::unique_ptr<juce::XmlElement> throughText (const juce::XmlElement& element)
{
    // Printing and parsing again makes escaping and number formats part of the check, which
    // handing the element over directly would skip. A parse failure is recorded but null is still
    // returned, since a function that returns a value cannot use the ASSERT macros.
    auto parsed = SafeFiles::parseXmlText (element.toString());
    EXPECT_NE (parsed, nullptr);
    return parsed;
}

// Turns a literal into an element, read as UTF-8, and shows the text when it does not parse.
// Callers dereference the result at once, so the literals must be well formed.
std::unique_ptr<juce::XmlElement> parse (const char* text)
{
    auto parsed = SafeFiles::parseXmlText (juce::String (juce::CharPointer_UTF8 (text)));
    EXPECT_NE (parsed, nullptr) << text;
    return parsed;
}
} // namespace

TEST (SongXml, FullyPopulatedSongReadsBackFieldByField)
{
    const auto original = testkit::makeFullSong();
    const auto element = throughText (*TV2FileManager::createSongElementWithTracks (original));
    ASSERT_NE (element, nullptr);
    testkit::expectSameStoredSong (original, readSong (*element));

    // The mixer's revert reads into the existing song: run-time fields stay,
    // stored ones come back, tracks and markers are replaced, not appended.
    auto current = original;
    // The edits cover both sides of the rule: modified and midifileLengthSeconds must survive the
    // revert, while the name must come back. The extra track and the emptied markers tell
    // replacing from appending: a reader that appended would end with too many tracks.
    current.modified = true;
    current.midifileLengthSeconds = 42.0;
    current.Name = "edited";
    current.tracks.add (TrackStructure());
    current.markers.clear();
    TV2FileManager::LoadSongBasicData (element.get(), &current);
    TV2FileManager::Song_From_XML_to_Data (element.get(), &current);
    testkit::expectSameStoredSong (original, current);
    EXPECT_TRUE (current.modified);
    EXPECT_EQ (current.midifileLengthSeconds, 42.0);
}

TEST (SongXml, DefaultSongAndTrackWriteTheFileFormsExactly)
{
    SongStructure song;
    song.UUID = "u";
    // The array's add returns a reference to the stored copy, so the UUID lands in the song
    // itself. Fixed UUIDs keep the expected text predictable.
    song.tracks.add (TrackStructure()).UUID = "t";
    song.markers.add (MarkerEventStruct());
    const auto element = TV2FileManager::createSongElementWithTracks (song);

    // The list gives names in the order they are written, not just as a set. A null value means
    // that only the name and place are checked in the loop; the two effect blocks have their text
    // looked at separately below.
    const std::vector<std::pair<const char*, const char*>> songAttributes {
        { "UUID", "u" }, { "Position", "0" }, { "Name", "New Song" }, { "Notes", "New Song" },
        { "Color", "ff606060" }, { "Tempo", "120.0" }, { "divBars", "4" }, { "divBeats", "4" },
        { "maxLength", "0.0" }, { "FX1toFX2", "0.0" }, { "EffectSubOutput", "0" },
        { "MetronomeSubOutput", "0" }, { "MetronomeCountIn", "0" }, { "MetronomeSwitch", "0" },
        { "videoURL", "" }, { "videoEnable", "0" }, { "videoDisplay", "1" }, { "videoLoop", "0" },
        { "midifileURL", "" }, { "midifileTranspose", "0" }, { "midifileMutedChannels", "0" },
        { "midifileGetTempoFromFile", "0" }, { "karaokeExtScreen", "0" }, { "karaokeDisplaySelect", "1" },
        { "FX1Data", nullptr }, { "FX2Data", nullptr },
    };
    // Comparing the count first catches an attribute that was added or dropped, and stops the test
    // before the loop could run past the end.
    ASSERT_EQ (element->getNumAttributes(), (int) songAttributes.size());
    for (int i = 0; i < (int) songAttributes.size(); ++i)
    {
        const auto& [name, value] = songAttributes[(size_t) i];
        EXPECT_EQ (element->getAttributeName (i), name) << "attribute order";
        if (value != nullptr)
            EXPECT_EQ (element->getAttributeValue (i), value) << name;
    }
    EXPECT_TRUE (element->getStringAttribute ("FX1Data").startsWith ("40."));
    EXPECT_TRUE (element->getStringAttribute ("FX2Data").startsWith ("36."));

    // The order of the children is fixed as well: the subgroups, the cursor, the markers, the time
    // line and then the tracks.
    juce::StringArray childTags;
    for (auto* child : element->getChildIterator())
        childTags.add (child->getTagName());
    EXPECT_EQ (childTags.joinIntoString (","),
               "SubGroup,SubGroup,SubGroup,SubGroup,SubGroup,SubGroup,SubGroup,SubGroup,Cursor,Marker,TimeLine,Track");

    // Child 7 is the last of the eight subgroups. Its ID counts from 0 but its default name counts
    // from 1, hence ID 7 beside "Group 8".
    auto* group = element->getChildElement (7);
    EXPECT_EQ (group->getStringAttribute ("ID"), "7");
    EXPECT_EQ (group->getStringAttribute ("Name"), "Group 8");
    EXPECT_EQ (group->getStringAttribute ("Volume"), "0.757");
    EXPECT_EQ (group->getStringAttribute ("Channel2"), "1");
    EXPECT_EQ (group->getStringAttribute ("GroupColor"), "c0404450");

    auto* marker = element->getChildByName ("Marker");
    EXPECT_EQ (marker->getChildByName ("JumpEvent")->getStringAttribute ("jumpToSeconds"), "-1.0");
    EXPECT_EQ (marker->getChildByName ("TextEvent")->getStringAttribute ("textFontHeight"), "44.0");

    auto* track = element->getChildByName ("Track");
    // The values are strings rather than literals because the text of DynamicsData is made at run
    // time from the default parameters. The volume shows the float 0.757f widened to a double,
    // 0.7570000290870667, while a subgroup writes the short "0.757"; the two forms differ and both
    // are expected as they are.
    const std::vector<std::pair<const char*, juce::String>> trackAttributes {
        { "UUID", "t" }, { "Position", "0" }, { "Name", "Track" }, { "Color", "ff404040" }, { "fileURL", "" },
        { "volume", "0.7570000290870667" }, { "pan", "0.5" }, { "sendA", "0.0" }, { "sendB", "0.0" },
        { "phase", "0" }, { "toggleMute", "0" }, { "toggleSolo", "0" }, { "toggleEq", "0" }, { "toggleDyn", "0" },
        { "OutputSubGroup", "0" }, { "DynamicsData", VRD1_DSP::DefaultParameters.toText() }, { "EqualizerData", "" },
    };
    ASSERT_EQ (track->getNumAttributes(), (int) trackAttributes.size());
    for (int i = 0; i < (int) trackAttributes.size(); ++i)
    {
        EXPECT_EQ (track->getAttributeName (i), trackAttributes[(size_t) i].first);
        EXPECT_EQ (track->getAttributeValue (i), trackAttributes[(size_t) i].second) << trackAttributes[(size_t) i].first;
    }

    // An inverted track writes "1" and reads back inverted.
    TrackStructure inverted;
    inverted.phase = -1.0f;
    juce::XmlElement invertedElement ("Track");
    TV2FileManager::Track_From_Data_to_XML (&inverted, &invertedElement);
    EXPECT_EQ (invertedElement.getStringAttribute ("phase"), "1");
    juce::XmlElement songWithInverted ("Song");
    // The parent element takes ownership of its child and deletes it, so it is given a copy on the
    // heap and not the local element.
    songWithInverted.addChildElement (new juce::XmlElement (invertedElement));
    EXPECT_EQ (readSong (songWithInverted).tracks[0].phase, -1.0f);
}

TEST (SongXml, RewritingAnElementKeepsAttributePlacesAndTrackChildren)
{
    auto song = testkit::makeFullSong();
    auto element = TV2FileManager::createSongElementWithTracks (song);
    song.Name = "Renamed";
    song.markers.remove (0);
    // Writes into an element that already holds the song, so the old subgroups, cursor, markers
    // and time line have to go before the new ones are appended, while the Track children are not
    // touched.
    TV2FileManager::Song_From_Data_to_XML (&song, element.get());

    // Index 2 is where a newly written song has its Name too: the value is replaced in place, not
    // removed and added at the end.
    EXPECT_EQ (element->getAttributeName (2), "Name");
    EXPECT_EQ (element->getStringAttribute ("Name"), "Renamed");
    // Three tracks, eight subgroups, one cursor, the two markers left after the removal and one
    // time line make 15. Leftovers of the earlier write would make the sum larger.
    EXPECT_EQ (element->getNumChildElements(), 3 + 8 + 1 + 2 + 1);
    EXPECT_EQ (element->getChildElement (0)->getTagName(), "Track") << "old tracks stay in front";
    EXPECT_EQ (element->getChildElement (3)->getTagName(), "SubGroup");

    // Basic data alone leaves everything else as it was.
    song.Tempo = 150.0;
    // The tempo is basic data and the count-in is not. The record now says 7, but the element must
    // keep the "2" it was written with.
    song.MetronomeCountIn = 7;
    TV2FileManager::SaveSongBasicData (&song, element.get());
    EXPECT_EQ (element->getStringAttribute ("Tempo"), "150.0");
    EXPECT_EQ (element->getStringAttribute ("MetronomeCountIn"), "2");
}

TEST (SongXml, MissingAttributesAndOddElementsReadAsTheReaderDefaults)
{
    const auto element = parse (R"(<song UUID="x" EffectSubOutput="" MetronomeSubOutput="1,,3">
          <SUBGROUP ID="9" Name="High"/>
          <subgroup ID="-2"/>
          <Marker/>
          <MARKER Time="2.5"><TextEvent>  </TextEvent><MidiEvent midiEvent="1"><MidiEventMessage type="2"/></MidiEvent>
                  <MidiEvent><MidiEventMessage type="1" channel="3"/></MidiEvent></MARKER>
          <track name="lower-case attribute"/>
          <Track/>
          <Track Position="7"/>
          <Track/>
          <Unknown/>
        </song>)");

    const auto song = readSong (*element);

    EXPECT_EQ (song.Name, "");
    EXPECT_EQ (song.Position, 0);
    EXPECT_EQ (song.Color, juce::Colour());
    EXPECT_EQ (song.maxLength, 0.0);
    EXPECT_EQ (song.EffectSubOutput, juce::Array<int> { 0 });
    EXPECT_EQ (song.MetronomeSubOutput, juce::Array<int> ({ 1, 0, 3 }));
    EXPECT_TRUE (song.midifileMutedChannels.isEmpty());
    // A missing attribute does not always read as the new-song value: a new song writes
    // videoDisplay as 1, yet without the attribute it reads 0, while karaokeDisplaySelect reads 1
    // both ways.
    EXPECT_EQ (song.videoDisplay, 0);
    EXPECT_EQ (song.karaokeDisplaySelect, 1);
    EXPECT_EQ (song.FX1Data, DelayBlock());

    // Tag names match in any case here, and subgroup IDs are clamped to 0..7: ID 9 lands in the
    // last group and ID -2 in the first, whose missing Name reads as "Group".
    EXPECT_EQ (song.subGroups[7].Name, "High");
    EXPECT_EQ (song.subGroups[7].ID, 7);
    EXPECT_EQ (song.subGroups[0].Name, "Group");
    EXPECT_EQ (song.subGroups[3].Name, "Group 4") << "subgroups without an element keep their values";

    ASSERT_EQ (song.markers.size(), 2);
    // Marker IDs are given by position from 0, track IDs from 1. A marker without a TextEvent
    // keeps textShow true, unlike one whose TextEvent lacks the attribute.
    EXPECT_EQ (song.markers[0].ID, 0);
    EXPECT_EQ (song.markers[0].jumpToSeconds, -1.0);
    EXPECT_TRUE (song.markers[0].textShow);
    EXPECT_EQ (song.markers[1].ID, 1);
    EXPECT_FALSE (song.markers[1].textShow) << "a TextEvent without textShow reads false";
    EXPECT_EQ (song.markers[1].text, "") << "blanks only read back empty";
    EXPECT_FALSE (song.markers[1].midiEvent) << "a second MidiEvent replaces the first";
    ASSERT_EQ (song.markers[1].midiEvents.size(), 1);
    EXPECT_EQ (song.markers[1].midiEvents[0].type, 1);
    EXPECT_EQ (song.markers[1].midiEvents[0].channel, 3);

    ASSERT_EQ (song.tracks.size(), 4);
    // Tracks without a Position are numbered on from what came before: 1, 2, then the given 7,
    // then 8 and not 4.
    const int ids[] = { 1, 2, 3, 4 }, positions[] = { 1, 2, 7, 8 };
    for (int i = 0; i < 4; ++i)
    {
        const auto& t = song.tracks[i];
        EXPECT_EQ (t.ID, ids[i]);
        EXPECT_EQ (t.Position, positions[i]);
        EXPECT_EQ (t.Name, "");
        EXPECT_EQ (t.volume, 0.0f) << "not the new-track value 0.757";
        EXPECT_EQ (t.pan, 0.0f);
        EXPECT_EQ (t.Color, juce::Colour (0xff404040));
        EXPECT_EQ (t.OutputSubGroup, juce::Array<int> { 0 });
        EXPECT_EQ (t.DynamicsData, VRD1_DSP::DefaultParameters);
        // A track without a UUID is given a new one of 32 characters, and two such tracks must not
        // share it.
        EXPECT_EQ (t.UUID.length(), 32);
    }
    EXPECT_NE (song.tracks[0].UUID, song.tracks[1].UUID);
}

TEST (SongXml, HostileValuesReadAsDefaultsOrClampedValues)
{
    // The blocks are filled as structures and encoded with toText, because their bad values sit
    // inside encoded text and cannot be spelled out in the literal below.
    VRD1_DSP::ParameterStruct dynamics;
    dynamics.gateAttack = std::numeric_limits<float>::quiet_NaN();
    dynamics.ratio = 1.0e6f;
    dynamics.release = -50.0f;
    dynamics.makeupGain = std::numeric_limits<float>::infinity();

    DelayBlock delay;
    delay.level = std::numeric_limits<float>::infinity();
    delay.lowPass = 0.0f;
    delay.feedback = 7.0f;
    ReverbBlock reverb;
    reverb.size = std::numeric_limits<float>::quiet_NaN();

    auto element = parse (R"(<Song Tempo="0" divBars="-3" divBeats="0" maxLength="nan" FX1toFX2="inf"
            EffectSubOutput="9,-1,99999999999" MetronomeCountIn="50" videoDisplay="-1"
            karaokeDisplaySelect="1000" midifileTranspose="-100" midifileMutedChannels="3,17,-1">
          <SubGroup ID="2" Volume="nan" Channel1="-4" Channel2="99999"/>
          <Cursor Position="-3"/>
          <TimeLine Zoom="0"/>
          <Marker Time="inf">
            <JumpEvent jumpToWhat="9" jumpToSeconds="-inf"/>
            <TextEvent textFontHeight="1e30" textEventDuration="nan"/>
            <MidiEvent><MidiEventMessage type="3" channel="0" data1="300" data2="-1" port="12"/></MidiEvent>
          </Marker>
          <Track volume="1e9" pan="inf" sendA="-2" sendB="nan" OutputSubGroup="8"/>
        </Song>)");
    element->setAttribute ("FX1Data", delay.toText());
    element->setAttribute ("FX2Data", reverb.toText());
    element->getChildByName ("Track")->setAttribute ("DynamicsData", dynamics.toText());

    const auto song = readSong (*element);
    // A new song supplies the expected defaults for the effect blocks, so those numbers are not
    // repeated here.
    const SongStructure fresh;

    // Tempo and divisions that are zero or negative go back to their defaults instead of the
    // nearest allowed value.
    EXPECT_EQ (song.Tempo, 120.0);
    EXPECT_EQ (song.divBars, 4);
    EXPECT_EQ (song.divBeats, 4);
    EXPECT_EQ (song.maxLength, 0.0);
    EXPECT_EQ (song.FX1toFX2, 0.0f);
    // Outputs are clamped to 0..7. The third number does not fit an int, yet it still ends at 7
    // rather than wrapping round to something else.
    EXPECT_EQ (song.EffectSubOutput, juce::Array<int> ({ 7, 0, 7 }));
    EXPECT_EQ (song.MetronomeCountIn, 8);
    EXPECT_EQ (song.videoDisplay, 0);
    EXPECT_EQ (song.karaokeDisplaySelect, 63);
    EXPECT_EQ (song.midifileTranspose, -7);
    // Muted channels are not clamped: 17 becomes 0 and not 16, so a bad entry does not mute a
    // neighbouring channel.
    EXPECT_EQ (song.midifileMutedChannels, juce::Array<int> ({ 3, 0, 0 }));
    EXPECT_EQ (song.subGroups[2].Volume, 0.757f);
    EXPECT_EQ (song.subGroups[2].Channel1, 0);
    EXPECT_EQ (song.subGroups[2].Channel2, 255);
    EXPECT_EQ (song.cursorPosition, 0.0);
    EXPECT_EQ (song.timeLineZoom, 1.0f);

    EXPECT_EQ (song.FX1Data.level, fresh.FX1Data.level);
    EXPECT_EQ (song.FX1Data.lowPass, 100.0f);
    EXPECT_EQ (song.FX1Data.feedback, 1.0f);
    EXPECT_EQ (song.FX2Data.size, fresh.FX2Data.size);

    const auto& m = song.markers[0];
    EXPECT_EQ (m.Time, 0.0);
    EXPECT_EQ (m.jumpToWhat, 2);
    EXPECT_EQ (m.jumpToSeconds, -1.0);
    EXPECT_EQ (m.textFontHeight, 100.0f);
    EXPECT_EQ (m.textEventDuration, 0.0);
    // Each field has its own range: channel 0 rises to 1, data1 300 falls to 127, data2 -1 rises
    // to 0 and port 12 falls to 7.
    EXPECT_EQ (m.midiEvents[0], (MarkerEventStruct::MidiEventMessage { 3, 1, 127, 0, 7 }));

    const auto& t = song.tracks[0];
    EXPECT_EQ (t.volume, 1.0f);
    // An infinite pan reads as the centre, 0.5, whereas a missing one reads as 0.0 in the test
    // above.
    EXPECT_EQ (t.pan, 0.5f);
    EXPECT_EQ (t.sendA, 0.0f);
    EXPECT_EQ (t.sendB, 0.0f);
    EXPECT_EQ (t.OutputSubGroup, juce::Array<int> { 7 });
    const auto& d = VRD1_DSP::DefaultParameters;
    EXPECT_EQ (t.DynamicsData.gateAttack, d.gateAttack);
    // Both values end at 50 from opposite sides: the ratio of a million is cut to its upper limit,
    // the release of -50 is raised to its lower one. Values that are not finite go back to the
    // defaults instead.
    EXPECT_EQ (t.DynamicsData.ratio, 50.0f);
    EXPECT_EQ (t.DynamicsData.release, 50.0f);
    EXPECT_EQ (t.DynamicsData.makeupGain, d.makeupGain);
    EXPECT_EQ (t.DynamicsData.threshold, d.threshold) << "fields in range are kept";

    // A tempo or division of zero or below, and a missing one, never reach a division.
    for (const char* tempo : { "-120", "0", "1e-300", "abc" })
    {
        // The element has no divBars or divBeats, so each pass also covers missing divisions.
        juce::XmlElement e ("Song");
        e.setAttribute ("Tempo", tempo);
        const auto s = readSong (e);
        EXPECT_GT (s.Tempo, 0.0) << tempo;
        EXPECT_GT (s.divBars, 0);
        EXPECT_GT (s.divBeats, 0);
    }

    // Exponents that overflowed the framework's number reader (1e4294967297
    // read as 10) are no numbers: the values read as if missing.
    const auto huge = parse (R"(<Song Tempo="1e4294967297" maxLength="1e99999999999"><Marker Time="1e4294967297"/></Song>)");
    const auto s = readSong (*huge);
    EXPECT_EQ (s.Tempo, 120.0);
    EXPECT_EQ (s.maxLength, 0.0);
    ASSERT_EQ (s.markers.size(), 1);
    EXPECT_EQ (s.markers[0].Time, 0.0);
}

TEST (SongXml, IntegerListsAndMediaLinksKeepTheirText)
{
    struct Case { const char* text; juce::Array<int> list; };
    for (const auto& c : { Case { "", {} }, Case { "5", { 5 } }, Case { "1,3", { 1, 3 } }, Case { "1,,3", { 1, 0, 3 } },
                           Case { " 4, -2,x,7y", { 4, -2, 0, 7 } }, Case { "2,", { 2, 0 } } })
    {
        // The list starts with two entries to show that the helper replaces the contents and does
        // not append. In the cases above, blanks around a number are skipped, "x" reads as 0, "7y"
        // as 7, and a trailing comma adds a 0.
        juce::Array<int> list { 9, 9 };
        TV2FileManager::helper_CSV_to_ArrayInt (c.text, list);
        EXPECT_EQ (list, c.list) << c.text;
    }
    EXPECT_EQ (TV2FileManager::helper_ArrayInt_to_CSV ({ 0, -4, 12 }), "0,-4,12");
    EXPECT_EQ (TV2FileManager::helper_ArrayInt_to_CSV ({}), "");

    // Links are read as text; a remote one is kept, never fetched.
    SongStructure song;
    song.videoURL = juce::URL ("http://127.0.0.1:9/never-fetched.mp4");
    // The space and the ampersand have to survive both the URL's escaping and the XML's, which is
    // why this song goes through text before it is read.
    song.midifileURL = juce::URL (juce::File ("/music/with space & ampersand.mid"));
    const auto back = readSong (*throughText (*TV2FileManager::createSongElementWithTracks (song)));
    EXPECT_EQ (back.videoURL.toString (false), "http://127.0.0.1:9/never-fetched.mp4");
    EXPECT_FALSE (back.videoURL.isLocalFile());
    // Asking for the local file undoes the URL escaping, so the path must come back exactly as it
    // was given.
    EXPECT_EQ (back.midifileURL.getLocalFile().getFullPathName(), "/music/with space & ampersand.mid");
}
