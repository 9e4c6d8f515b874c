// The XML form of one song and its tracks: the Song element with its SubGroup,
// Cursor, Marker and TimeLine children and its Track elements. The library
// file and the song and set-list packages all use these functions, so a song
// moves between them unchanged.

#include "TV2FileManager.h"

#include "library/RecordLimits.h"
#include "library/SafeFiles.h"

using namespace TV2DataSets;

namespace
{
//==============================================================================
// Writers

void setBool (juce::XmlElement& e, const char* name, bool value)
{
    // Written as 1 or 0, which getBoolAttribute reads back as true or false.
    e.setAttribute (name, value ? 1 : 0);
}

// Stored as hexadecimal ARGB text, the form that Colour::fromString in readColour parses: the
// colour 0xff404040 becomes "ff404040".
void setColour (juce::XmlElement& e, const char* name, juce::Colour colour)
{
    e.setAttribute (name, colour.toString());
}

void setUrl (juce::XmlElement& e, const char* name, const juce::URL& url)
{
    // The false argument leaves GET parameters out of the stored text.
    e.setAttribute (name, url.toString (false));
}

// Deletes the direct children with this tag and leaves all others, so a section of an existing
// element can be written anew without touching its neighbours.
void removeChildrenTagged (juce::XmlElement& e, const char* tag)
{
    for (auto* child = e.getFirstChildElement(); child != nullptr;)
    {
        // The next sibling is fetched first because removeChildElement with true deletes the
        // child, and its link to the next one goes with it.
        auto* next = child->getNextElement();
        if (SafeFiles::tagIs (*child, tag))
            e.removeChildElement (child, true);
        child = next;
    }
}

void writeSubGroup (const SubGroupStructure& g, juce::XmlElement& e)
{
    // The ID is the slot in subGroups that Song_From_XML_to_Data puts this group back into, so it
    // has to match the group's place in that array.
    e.setAttribute ("ID", juce::String ((juce::uint32) g.ID));
    e.setAttribute ("Name", g.Name);
    e.setAttribute ("Volume", juce::String (g.Volume));
    setBool (e, "toggleMute", g.toggleMute);
    e.setAttribute ("Channel1", g.Channel1);
    e.setAttribute ("Channel2", g.Channel2);
    setBool (e, "PitchShiftDefeat", g.PitchShiftDefeat);
    setColour (e, "GroupColor", g.GroupColor);
}

// Only appends children, so it needs a fresh Marker element; a second call on the same one would
// double JumpEvent, TextEvent and MidiEvent. The marker's ID is not stored, since loading numbers
// markers again in file order.
void writeMarker (const MarkerEventStruct& m, juce::XmlElement& e)
{
    e.setAttribute ("Time", m.Time);
    e.setAttribute ("Name", m.Name);
    setColour (e, "MarkerColor", m.MarkerColor);

    auto* jump = e.createNewChildElement ("JumpEvent");
    setBool (*jump, "jumpEvent", m.jumpEvent);
    jump->setAttribute ("jumpToWhat", m.jumpToWhat);
    jump->setAttribute ("jumpToSeconds", m.jumpToSeconds);
    jump->setAttribute ("jumpToSongUUID", m.jumpToSongUUID);

    auto* text = e.createNewChildElement ("TextEvent");
    setBool (*text, "textEvent", m.textEvent);
    setBool (*text, "textShow", m.textShow);
    text->setAttribute ("textFontHeight", (double) m.textFontHeight);
    setColour (*text, "textColor", m.textColor);
    text->setAttribute ("textEventDuration", m.textEventDuration);
    // The marker text is stored as the element's content, not as an attribute; readMarker collects
    // it with getAllSubText.
    text->addTextElement (m.text);

    auto* midi = e.createNewChildElement ("MidiEvent");
    setBool (*midi, "midiEvent", m.midiEvent);
    // One child per message, in list order, which is also the order readMarker adds them in.
    for (const auto& message : m.midiEvents)
    {
        auto* me = midi->createNewChildElement ("MidiEventMessage");
        me->setAttribute ("type", message.type);
        me->setAttribute ("channel", message.channel);
        me->setAttribute ("data1", message.data1);
        me->setAttribute ("data2", message.data2);
        me->setAttribute ("port", message.port);
    }
}

//==============================================================================
// Readers: a missing attribute gives the reader's default, a present one is
// always used. The values are checked afterwards, in RecordLimits.

int readInt (const juce::XmlElement& e, const char* name, int fallback)
{
    // The fallback is for a missing attribute only. One that is present but empty goes through
    // leadingInt instead.
    return e.hasAttribute (name) ? SafeFiles::leadingInt (e.getStringAttribute (name)) : fallback;
}

/** A number attribute; fallback when missing. Text that is no number (or
    one a double cannot hold) reads as NaN, which the record checks replace
    with the field's default as they do infinities. */
double readDouble (const juce::XmlElement& e, const char* name, double fallback)
{
    return e.hasAttribute (name) ? SafeFiles::parseDoubleOr (e.getStringAttribute (name), std::numeric_limits<double>::quiet_NaN())
                                 : fallback;
}

float readFloat (const juce::XmlElement& e, const char* name, float fallback)
{
    // NaN survives the cast to float, so unreadable text in a float field still reaches the record
    // checks as NaN.
    return (float) readDouble (e, name, (double) fallback);
}

juce::Colour readColour (const juce::XmlElement& e, const char* name, juce::Colour fallback)
{
    return e.hasAttribute (name) ? juce::Colour::fromString (e.getStringAttribute (name)) : fallback;
}

juce::URL readUrl (const juce::XmlElement& e, const char* name)
{
    // Kept as text: nothing is opened here, and whoever opens media accepts
    // local files only.
    return e.hasAttribute (name) ? juce::URL (e.getStringAttribute (name)) : juce::URL();
}

// The list never comes back empty: a missing or empty attribute gives the single entry 0, while
// "2,5" gives 2 and 5. An empty list that was saved as "" therefore loads as 0.
void readSubGroupList (const juce::XmlElement& e, const char* name, juce::Array<int>& list)
{
    list.clearQuick();
    if (e.hasAttribute (name))
        TV2FileManager::helper_CSV_to_ArrayInt (e.getStringAttribute (name), list);
    if (list.isEmpty())
        list.add (0);
}

// Overwrites every field it reads, using the default when the attribute is missing, but leaves
// g.ID alone; the caller has already used the ID to choose the slot.
void readSubGroup (const juce::XmlElement& e, SubGroupStructure& g)
{
    g.Name = e.getStringAttribute ("Name", "Group");
    g.Volume = readFloat (e, "Volume", 0.757f);
    g.toggleMute = e.getBoolAttribute ("toggleMute", false);
    g.Channel1 = readInt (e, "Channel1", 0);
    g.Channel2 = readInt (e, "Channel2", 1);
    g.PitchShiftDefeat = e.getBoolAttribute ("PitchShiftDefeat", false);
    g.GroupColor = readColour (e, "GroupColor", GroupDefaultColor);
}

MarkerEventStruct readMarker (const juce::XmlElement& e, int id)
{
    MarkerEventStruct m;
    // The ID comes from the caller, which counts markers as it meets them, so it is only good
    // within the loaded song and may change when markers are removed and the song is loaded again.
    m.ID = id;
    m.Time = readDouble (e, "Time", 0.0);
    m.Name = e.getStringAttribute ("Name", "Enter new marker name");
    m.MarkerColor = readColour (e, "MarkerColor", MarkerDefaultColor);

    // Children are matched by tag, so their order is free and unknown ones are skipped. A missing
    // child leaves the struct's own defaults, and a repeated one overwrites the earlier.
    for (auto* child : e.getChildIterator())
    {
        if (SafeFiles::tagIs (*child, "JumpEvent"))
        {
            m.jumpEvent = child->getBoolAttribute ("jumpEvent", false);
            m.jumpToWhat = readInt (*child, "jumpToWhat", 0);
            m.jumpToSeconds = readDouble (*child, "jumpToSeconds", 0.0);
            m.jumpToSongUUID = child->getStringAttribute ("jumpToSongUUID");
        }
        else if (SafeFiles::tagIs (*child, "TextEvent"))
        {
            m.textEvent = child->getBoolAttribute ("textEvent", false);
            m.textShow = child->getBoolAttribute ("textShow", false);
            m.textFontHeight = readFloat (*child, "textFontHeight", 0.0f);
            m.textColor = readColour (*child, "textColor", juce::Colour());
            m.textEventDuration = readDouble (*child, "textEventDuration", 0.0);
            // Line ends are brought to a plain "\n", so text that comes in with "\r\n" has the
            // same form in memory as text that never had it.
            m.text = child->getAllSubText().replace ("\r\n", "\n");
        }
        else if (SafeFiles::tagIs (*child, "MidiEvent"))
        {
            m.midiEvent = child->getBoolAttribute ("midiEvent", false);
            // Emptied so that a second MidiEvent child replaces the first one's messages instead
            // of adding to them.
            m.midiEvents.clearQuick();
            for (auto* me : child->getChildIterator())
            {
                if (! SafeFiles::tagIs (*me, "MidiEventMessage"))
                    continue;

                MarkerEventStruct::MidiEventMessage message;
                message.type = readInt (*me, "type", 0);
                message.channel = readInt (*me, "channel", 0);
                message.data1 = readInt (*me, "data1", 0);
                message.data2 = readInt (*me, "data2", 0);
                message.port = readInt (*me, "port", 0);
                m.midiEvents.add (message);
            }
        }
    }

    return m;
}

// Builds a track from its element. The caller supplies the ID, which is not in the file, and the
// position to use when the element has none; the returned pointer owns the track.
std::unique_ptr<TrackStructure> readTrack (const juce::XmlElement& e, int id, int nextPosition)
{
    auto t = std::make_unique<TrackStructure>();
    t->ID = id;
    // A missing UUID gets a newly generated one, so such a track has a different UUID at each load
    // until it is saved. A UUID that is present is taken as it stands.
    t->UUID = e.hasAttribute ("UUID") ? e.getStringAttribute ("UUID") : juce::Uuid().toString();
    t->Position = readInt (e, "Position", nextPosition);
    t->Name = e.getStringAttribute ("Name");
    t->Color = readColour (e, "Color", juce::Colour (0xff404040));
    t->fileURL = readUrl (e, "fileURL");
    t->volume = readFloat (e, "volume", 0.0f);
    t->pan = readFloat (e, "pan", 0.0f);
    t->sendA = readFloat (e, "sendA", 0.0f);
    t->sendB = readFloat (e, "sendB", 0.0f);
    // The file holds a flag, memory holds a factor: 1 becomes -1.0 and 0 becomes 1.0.
    // Track_From_Data_to_XML turns it back by testing for a value below zero.
    t->phase = e.getBoolAttribute ("phase", false) ? -1.0f : 1.0f;
    t->toggleMute = e.getBoolAttribute ("toggleMute", false);
    t->toggleSolo = e.getBoolAttribute ("toggleSolo", false);
    t->toggleEq = e.getBoolAttribute ("toggleEq", false);
    t->toggleDyn = e.getBoolAttribute ("toggleDyn", false);
    readSubGroupList (e, "OutputSubGroup", t->OutputSubGroup);

    // Taken only when it decodes to exactly the 44-byte block.
    const auto dynamics = e.getStringAttribute ("DynamicsData");
    if (dynamics.isNotEmpty())
        t->DynamicsData.fromText (dynamics);

    t->EqualizerData = e.getStringAttribute ("EqualizerData");
    return t;
}

// Adding one to the largest int would overflow, which is undefined for signed numbers, so that
// value is returned unchanged.
int oneMore (int value) noexcept
{
    return value < std::numeric_limits<int>::max() ? value + 1 : value;
}
} // namespace

//==============================================================================
juce::String TV2FileManager::helper_ArrayInt_to_CSV (const juce::Array<int>& list)
{
    juce::String text;
    for (int i = 0; i < list.size(); ++i)
    {
        // The comma goes before each entry but the first, so 1, 2, 3 gives "1,2,3" with none at
        // the end, and an empty list gives "".
        if (i > 0)
            text << ',';
        text << list.getUnchecked (i);
    }
    return text;
}

void TV2FileManager::helper_CSV_to_ArrayInt (const juce::String& text, juce::Array<int>& list)
{
    list.clearQuick();
    // Without this return the loop would add one entry for the empty text, and an empty list would
    // not survive being saved and loaded.
    if (text.isEmpty())
        return;

    // Each pass takes the text up to the next comma, or to the end when there is none. For "1,2"
    // the first pass takes "1" and moves start to 2, the second finds no comma, takes "2" and
    // stops. An empty piece still adds an entry, so "3,,7" gives three.
    for (int start = 0;;)
    {
        const auto comma = text.indexOfChar (start, ',');
        list.add (SafeFiles::leadingInt (text.substring (start, comma < 0 ? text.length() : comma)));
        if (comma < 0)
            break;
        start = comma + 1;
    }
}

//==============================================================================
void TV2FileManager::SaveSongBasicData (const SongStructure* song, juce::XmlElement* element)
{
    // Sets attributes only, so the Track, Marker and other children of an existing Song element
    // stay. The UUID is not among them; Song_From_Data_to_XML writes that. An attribute added here
    // needs its counterpart in LoadSongBasicData.
    if (song == nullptr || element == nullptr)
        return;

    element->setAttribute ("Position", song->Position);
    element->setAttribute ("Name", song->Name);
    element->setAttribute ("Notes", song->Notes);
    setColour (*element, "Color", song->Color);
    element->setAttribute ("Tempo", song->Tempo);
    element->setAttribute ("divBars", song->divBars);
    element->setAttribute ("divBeats", song->divBeats);
    element->setAttribute ("maxLength", song->maxLength);
}

void TV2FileManager::Song_From_Data_to_XML (const SongStructure* song, juce::XmlElement* element)
{
    // Works on a new element or an existing one: attributes are overwritten, the song's own child
    // sections are replaced, and Track children are left as they are.
    if (song == nullptr || element == nullptr)
        return;

    auto& e = *element;
    // Neither LoadSongBasicData nor Song_From_XML_to_Data reads the UUID back, so whoever loads a
    // song has to set it.
    e.setAttribute ("UUID", song->UUID);
    SaveSongBasicData (song, element);
    e.setAttribute ("FX1toFX2", (double) song->FX1toFX2);
    e.setAttribute ("EffectSubOutput", helper_ArrayInt_to_CSV (song->EffectSubOutput));
    e.setAttribute ("MetronomeSubOutput", helper_ArrayInt_to_CSV (song->MetronomeSubOutput));
    e.setAttribute ("MetronomeCountIn", song->MetronomeCountIn);
    setBool (e, "MetronomeSwitch", song->MetronomeSwitch);
    setUrl (e, "videoURL", song->videoURL);
    setBool (e, "videoEnable", song->videoEnable);
    e.setAttribute ("videoDisplay", song->videoDisplay);
    setBool (e, "videoLoop", song->videoLoop);
    setUrl (e, "midifileURL", song->midifileURL);
    e.setAttribute ("midifileTranspose", song->midifileTranspose);
    e.setAttribute ("midifileMutedChannels", helper_ArrayInt_to_CSV (song->midifileMutedChannels));
    setBool (e, "midifileGetTempoFromFile", song->midifileGetTempoFromFile);
    setBool (e, "karaokeExtScreen", song->karaokeExtScreen);
    e.setAttribute ("karaokeDisplaySelect", song->karaokeDisplaySelect);

    // The old children go first, here and for the three sections below, or each save into the same
    // element would add another set. On an existing element the new ones land after its Track
    // children, which does no harm because the reader goes by tag.
    removeChildrenTagged (e, "SubGroup");
    for (const auto& group : song->subGroups)
        writeSubGroup (group, *e.createNewChildElement ("SubGroup"));

    removeChildrenTagged (e, "Cursor");
    e.createNewChildElement ("Cursor")->setAttribute ("Position", song->cursorPosition);

    removeChildrenTagged (e, "Marker");
    for (const auto& marker : song->markers)
        writeMarker (marker, *e.createNewChildElement ("Marker"));

    removeChildrenTagged (e, "TimeLine");
    auto* timeLine = e.createNewChildElement ("TimeLine");
    timeLine->setAttribute ("Type", song->timeLineType);
    setBool (*timeLine, "Snap", song->timeLineSnap);
    setBool (*timeLine, "Follow", song->timeLineFollow);
    timeLine->setAttribute ("Zoom", (double) song->timeLineZoom);

    e.setAttribute ("FX1Data", song->FX1Data.toText());
    e.setAttribute ("FX2Data", song->FX2Data.toText());
}

void TV2FileManager::Track_From_Data_to_XML (const TrackStructure* track, juce::XmlElement* element)
{
    // The track's ID is not written, as loading assigns IDs afresh; the UUID is what identifies a
    // track across saves.
    if (track == nullptr || element == nullptr)
        return;

    auto& e = *element;
    e.setAttribute ("UUID", track->UUID);
    e.setAttribute ("Position", track->Position);
    e.setAttribute ("Name", track->Name);
    setColour (e, "Color", track->Color);
    setUrl (e, "fileURL", track->fileURL);
    e.setAttribute ("volume", (double) track->volume);
    e.setAttribute ("pan", (double) track->pan);
    e.setAttribute ("sendA", (double) track->sendA);
    e.setAttribute ("sendB", (double) track->sendB);
    setBool (e, "phase", track->phase < 0.0f);
    setBool (e, "toggleMute", track->toggleMute);
    setBool (e, "toggleSolo", track->toggleSolo);
    setBool (e, "toggleEq", track->toggleEq);
    setBool (e, "toggleDyn", track->toggleDyn);
    e.setAttribute ("OutputSubGroup", helper_ArrayInt_to_CSV (track->OutputSubGroup));
    e.setAttribute ("DynamicsData", track->DynamicsData.toText());
    e.setAttribute ("EqualizerData", track->EqualizerData);
}

std::unique_ptr<juce::XmlElement> TV2FileManager::createSongElementWithTracks (const SongStructure& song)
{
    // The caller owns the element, and the element owns its children. Tracks are written in array
    // order, and loading adds them in that same order whatever their Position says.
    auto element = std::make_unique<juce::XmlElement> ("Song");
    Song_From_Data_to_XML (&song, element.get());
    for (const auto& track : song.tracks)
        Track_From_Data_to_XML (&track, element->createNewChildElement ("Track"));
    return element;
}

//==============================================================================
void TV2FileManager::LoadSongBasicData (const juce::XmlElement* element, SongStructure* song)
{
    if (element == nullptr || song == nullptr)
        return;

    const auto& e = *element;
    // A missing attribute resets its field to the default here; it does not keep what the song
    // held before.
    song->Position = readInt (e, "Position", 0);
    song->Name = e.getStringAttribute ("Name");
    song->Notes = e.getStringAttribute ("Notes");
    song->Color = readColour (e, "Color", juce::Colour());
    song->Tempo = readDouble (e, "Tempo", 0.0);
    song->divBars = readInt (e, "divBars", 0);
    song->divBeats = readInt (e, "divBeats", 0);
    song->maxLength = readDouble (e, "maxLength", 0.0);

    // Has to follow the reads, since Tempo and maxLength may be NaN until this point.
    RecordLimits::checkSongBasics (*song);
}

void TV2FileManager::Song_From_XML_to_Data (const juce::XmlElement* element, SongStructure* song)
{
    // Reads everything but the basic data and the UUID, so loading a complete song also takes
    // LoadSongBasicData.
    if (element == nullptr || song == nullptr)
        return;

    const auto& e = *element;
    auto& s = *song;

    // A block text that does not decode, or declares more bytes than the
    // block has, leaves the block as it was.
    if (e.hasAttribute ("FX1Data"))
        s.FX1Data.applyText (e.getStringAttribute ("FX1Data"));
    if (e.hasAttribute ("FX2Data"))
        s.FX2Data.applyText (e.getStringAttribute ("FX2Data"));

    s.FX1toFX2 = readFloat (e, "FX1toFX2", 0.0f);
    readSubGroupList (e, "EffectSubOutput", s.EffectSubOutput);
    readSubGroupList (e, "MetronomeSubOutput", s.MetronomeSubOutput);
    s.MetronomeCountIn = readInt (e, "MetronomeCountIn", 0);
    s.MetronomeSwitch = e.getBoolAttribute ("MetronomeSwitch", false);
    s.videoURL = readUrl (e, "videoURL");
    s.videoEnable = e.getBoolAttribute ("videoEnable", false);
    s.videoDisplay = readInt (e, "videoDisplay", 0);
    s.videoLoop = e.getBoolAttribute ("videoLoop", false);
    s.midifileURL = readUrl (e, "midifileURL");
    s.midifileTranspose = readInt (e, "midifileTranspose", 0);
    // Read without readSubGroupList because an empty list is meaningful here: no channel is muted,
    // whereas that function would put in a 0.
    helper_CSV_to_ArrayInt (e.getStringAttribute ("midifileMutedChannels"), s.midifileMutedChannels);
    s.midifileGetTempoFromFile = e.getBoolAttribute ("midifileGetTempoFromFile", false);
    s.karaokeExtScreen = e.getBoolAttribute ("karaokeExtScreen", false);
    s.karaokeDisplaySelect = readInt (e, "karaokeDisplaySelect", 1);

    // Tracks and markers are emptied because the loop below adds to them. Sub groups, cursor and
    // time line are overwritten in place, so one without an element in the file keeps the value
    // the song already had.
    s.tracks.clear();
    s.markers.clear();

    int markerId = 0, highestTrackId = 0, highestTrackPosition = 0;

    for (auto* child : e.getChildIterator())
    {
        if (SafeFiles::tagIs (*child, "SubGroup"))
        {
            // Clamped so that a bad ID cannot index outside the array: -3 goes to slot 0, one too
            // large to the last slot. A missing ID also means slot 0, and of two groups with the
            // same ID the later wins.
            const auto index = juce::jlimit (0, RecordLimits::numSubGroups - 1, readInt (*child, "ID", 0));
            readSubGroup (*child, s.subGroups[(size_t) index]);
        }
        else if (SafeFiles::tagIs (*child, "Cursor"))
        {
            s.cursorPosition = readDouble (*child, "Position", 0.0);
        }
        else if (SafeFiles::tagIs (*child, "Marker"))
        {
            s.markers.add (readMarker (*child, markerId++));
        }
        else if (SafeFiles::tagIs (*child, "TimeLine"))
        {
            s.timeLineType = readInt (*child, "Type", 0);
            s.timeLineSnap = child->getBoolAttribute ("Snap", true);
            s.timeLineFollow = child->getBoolAttribute ("Follow", true);
            s.timeLineZoom = readFloat (*child, "Zoom", 1.0f);
        }
        else if (SafeFiles::tagIs (*child, "Track"))
        {
            // The first track sets the highest values itself instead of being compared with the
            // starting 0, so negative positions work: after a first Position of -5, a track
            // without one gets -4. With a first track lacking Position, then one at 7, then one
            // lacking it, the positions are 1, 7 and 8.
            const bool first = s.tracks.isEmpty();
            // IDs run 1, 2, 3 in file order.
            auto track = readTrack (*child, oneMore (highestTrackId), first ? 1 : oneMore (highestTrackPosition));
            highestTrackId = first ? track->ID : std::max (highestTrackId, track->ID);
            highestTrackPosition = first ? track->Position : std::max (highestTrackPosition, track->Position);
            s.tracks.add (std::move (track));
        }
    }

    // Runs after the loop so that the values taken from child elements are checked along with the
    // song's own attributes.
    RecordLimits::checkSongSettings (s);
}
