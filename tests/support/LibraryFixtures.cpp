/*
 * Supplies tests with filled songs and set lists, compares them field by field, and makes a file
 * manager's saves something a test can wait for or hold back. LibraryState answers text commands
 * through query(), which logs them and works on the current set list, kept as an ID, and the
 * current song, kept as a pointer. A song made by makeFullSong() can go through a save and a load
 * and then be checked with expectSameStoredSong(), alone or as part of expectSameLibrary(). The
 * save helpers return only after the pending saves are done, while HeldWriter stops a save at its
 * start through a hook on the file manager until it is released.
 */
#include "support/LibraryFixtures.h"

using namespace TV2DataSets;

namespace testkit
{
// Neighbouring fields get different values where they can, so that two fields swapped or one left
// out shows up in a comparison. The UUIDs are new in each call, so two songs made with the same
// name still differ.
SongStructure makeFullSong (const juce::String& name)
{
    SongStructure s;
    s.ID = 1;
    s.Position = 3;
    s.UUID = juce::Uuid().toString();
    s.Name = name;
    // Quotes, angle brackets, an ampersand and a line break are characters that XML text can bring
    // back changed when they are not escaped.
    s.Notes = "Notes with \"quotes\", <tags> & a\nsecond line";
    s.Tempo = 96.5;
    s.divBars = 7;
    s.divBeats = 8;
    s.Color = backgroundColorPalette[4];
    s.maxLength = 245.25;
    s.cursorPosition = 12.75;
    s.timeLineType = 1;
    s.timeLineFollow = false;
    s.timeLineSnap = false;
    s.timeLineZoom = 3.3f;
    s.MetronomeSwitch = true;
    s.MetronomeCountIn = 2;
    s.MetronomeSubOutput = { 2, 5 };
    s.FX1toFX2 = 0.35f;
    s.EffectSubOutput = { 1, 7 };
    // The escaped space shows whether a URL is unescaped, or escaped a second time, on its way:
    // the comparison looks at the URL's text.
    s.videoURL = juce::URL ("file:///media/video%20clip.mp4");
    s.videoEnable = true;
    s.videoDisplay = 2;
    s.videoLoop = true;
    s.midifileURL = juce::URL ("file:///media/song.mid");
    s.midifileTranspose = -3;
    s.midifileMutedChannels = { 2, 10, 16 };
    s.midifileGetTempoFromFile = true;
    s.karaokeExtScreen = true;
    s.karaokeDisplaySelect = 0;

    // Each group takes the next pair of channels: group 3 gets 6 and 7, and group 7 ends at 15.
    // Names count in threes ("Bus 9" for group 3), so a name rebuilt from the index would not
    // match.
    for (int i = 0; i < 8; ++i)
    {
        auto& g = s.subGroups[(size_t) i];
        g.Name = "Bus " + juce::String (i * 3);
        g.Channel1 = 2 * i;
        g.Channel2 = 2 * i + 1;
        g.toggleMute = i % 2 == 1;
        g.Volume = 0.125f * (float) i;
        g.PitchShiftDefeat = i % 3 == 0;
        g.GroupColor = foregroundColorPalette[(size_t) i];
    }

    s.FX1Data.level = 0.9f;
    s.FX1Data.time = 0.123f;
    s.FX1Data.feedback = 0.7f;
    s.FX1Data.spread = 0.4f;
    s.FX1Data.lowPass = 5000.0f;
    s.FX1Data.highPass = 150.0f;
    s.FX1Data.drive = 0.2f;
    s.FX1Data.modRate = 3.5f;
    s.FX1Data.modAmount = 0.6f;
    s.FX1Data.on = true;
    s.FX1Data.sync = true;
    s.FX2Data.level = 0.45f;
    s.FX2Data.decay = 0.8f;
    s.FX2Data.damp = 0.15f;
    s.FX2Data.diffusion = 0.25f;
    s.FX2Data.preDelay = 0.05f;
    s.FX2Data.size = 0.95f;
    s.FX2Data.hiShelf = 0.3f;
    s.FX2Data.loShelf = 0.6f;
    s.FX2Data.on = true;

    // The three markers differ in kind: 0 has a jump time, MIDI events and special text, 1 is the
    // one with jumpEvent set and a song UUID to jump to, and 2 has its text hidden. jumpToSeconds
    // is -1 in the two without a jump time.
    for (int i = 0; i < 3; ++i)
    {
        MarkerEventStruct m;
        m.ID = i;
        m.Time = 10.5 * (i + 1);
        m.Name = "Marker " + juce::String (i);
        m.MarkerColor = foregroundColorPalette[(size_t) (i + 2)];
        m.jumpEvent = i == 1;
        m.jumpToWhat = i;
        m.jumpToSeconds = i == 0 ? 4.5 : -1.0;
        m.jumpToSongUUID = i == 1 ? juce::Uuid().toString() : juce::String();
        m.textEvent = true;
        m.textShow = i != 2;
        m.textFontHeight = 60.0f + (float) i;
        m.textColor = foregroundColorPalette[(size_t) (10 - i)];
        m.textEventDuration = 2.5 * i;
        m.midiEvent = i == 0;
        if (i == 0)
        {
            // The text holds characters outside ASCII, so it goes through CharPointer_UTF8: a
            // juce::String made from a plain char pointer expects ASCII only.
            m.text = juce::String (juce::CharPointer_UTF8 ("Verse <1> & \"2\"\nl\xc3\xa4uft sch\xc3\xb6n \xe2\x99\xaa"));
            m.midiEvents.add ({ 1, 10, 5, 0, 3 });
            m.midiEvents.add ({ 2, 1, 64, 127, 0 });
        }
        else
        {
            m.text = "Chorus " + juce::String (i);
        }
        s.markers.add (m);
    }

    // Mute, solo and dynamics are each on for one track only, a different one for each, so mixing
    // them up is noticed.
    for (int i = 0; i < 3; ++i)
    {
        TrackStructure t;
        t.ID = i + 1;
        // Positions run against the order in the array (2, 1, 0) while IDs run with it (1, 2, 3),
        // so code that takes one for the other, or sorts the tracks, fails the comparison.
        t.Position = 2 - i;
        t.UUID = juce::Uuid().toString();
        t.fileURL = juce::URL (juce::File ("/media/stems/track " + juce::String (i) + ".wav"));
        t.Name = "Stem " + juce::String (i);
        t.Color = backgroundColorPalette[(size_t) (i + 1)];
        t.volume = 0.3f + 0.1f * (float) i;
        t.pan = 0.2f * (float) i;
        t.sendA = 0.15f;
        t.sendB = 0.85f;
        // Only the middle track has its phase turned, as a sign of -1.
        t.phase = i == 1 ? -1.0f : 1.0f;
        t.toggleMute = i == 0;
        t.toggleSolo = i == 1;
        t.toggleEq = true;
        t.toggleDyn = i == 2;
        t.OutputSubGroup = { i, 7 };
        t.DynamicsData.gateThreshold = -40.0f;
        t.DynamicsData.gateAttack = 5.5f;
        t.DynamicsData.gateRelease = 300.0f;
        t.DynamicsData.threshold = -12.0f;
        t.DynamicsData.ratio = 4.0f;
        t.DynamicsData.attack = 10.0f;
        t.DynamicsData.release = 120.0f;
        t.DynamicsData.makeupGain = 3.0f;
        t.DynamicsData.compressorOn = false;
        t.DynamicsData.limiterThreshold = -1.5f;
        t.DynamicsData.dynamicsOn = true;
        t.EqualizerData = "100,0.5;1000,-3;";
        s.tracks.add (t);
    }

    return s;
}

// The expected song comes first, the actual one second. Numbers are compared with EXPECT_EQ, so
// floating-point values must come back exactly, with no tolerance. A differing field is reported
// and the check goes on, but a differing count of markers or tracks ends it.
void expectSameStoredSong (const SongStructure& e, const SongStructure& a)
{
    SCOPED_TRACE ("song " + e.Name.toStdString());
    EXPECT_EQ (a.ID, e.ID);
    EXPECT_EQ (a.Position, e.Position);
    EXPECT_EQ (a.UUID, e.UUID);
    EXPECT_EQ (a.Name, e.Name);
    EXPECT_EQ (a.Notes, e.Notes);
    EXPECT_EQ (a.Tempo, e.Tempo);
    EXPECT_EQ (a.divBars, e.divBars);
    EXPECT_EQ (a.divBeats, e.divBeats);
    EXPECT_EQ (a.Color, e.Color);
    EXPECT_EQ (a.maxLength, e.maxLength);
    EXPECT_EQ (a.cursorPosition, e.cursorPosition);
    EXPECT_EQ (a.timeLineType, e.timeLineType);
    EXPECT_EQ (a.timeLineFollow, e.timeLineFollow);
    EXPECT_EQ (a.timeLineSnap, e.timeLineSnap);
    EXPECT_EQ (a.timeLineZoom, e.timeLineZoom);
    EXPECT_EQ (a.MetronomeSwitch, e.MetronomeSwitch);
    EXPECT_EQ (a.MetronomeCountIn, e.MetronomeCountIn);
    EXPECT_EQ (a.MetronomeSubOutput, e.MetronomeSubOutput);
    EXPECT_EQ (a.FX1toFX2, e.FX1toFX2);
    EXPECT_EQ (a.EffectSubOutput, e.EffectSubOutput);
    EXPECT_EQ (a.FX1Data, e.FX1Data);
    EXPECT_EQ (a.FX2Data, e.FX2Data);
    // Compared as text without the GET parameters, which toString (false) leaves out.
    EXPECT_EQ (a.videoURL.toString (false), e.videoURL.toString (false));
    EXPECT_EQ (a.videoEnable, e.videoEnable);
    EXPECT_EQ (a.videoDisplay, e.videoDisplay);
    EXPECT_EQ (a.videoLoop, e.videoLoop);
    EXPECT_EQ (a.midifileURL.toString (false), e.midifileURL.toString (false));
    EXPECT_EQ (a.midifileTranspose, e.midifileTranspose);
    EXPECT_EQ (a.midifileMutedChannels, e.midifileMutedChannels);
    EXPECT_EQ (a.midifileGetTempoFromFile, e.midifileGetTempoFromFile);
    EXPECT_EQ (a.karaokeExtScreen, e.karaokeExtScreen);
    EXPECT_EQ (a.karaokeDisplaySelect, e.karaokeDisplaySelect);

    for (size_t i = 0; i < e.subGroups.size(); ++i)
    {
        SCOPED_TRACE ("subgroup " + std::to_string (i));
        const auto& eg = e.subGroups[i];
        const auto& ag = a.subGroups[i];
        EXPECT_EQ (ag.ID, eg.ID);
        EXPECT_EQ (ag.Name, eg.Name);
        EXPECT_EQ (ag.Channel1, eg.Channel1);
        EXPECT_EQ (ag.Channel2, eg.Channel2);
        EXPECT_EQ (ag.toggleMute, eg.toggleMute);
        EXPECT_EQ (ag.Volume, eg.Volume);
        EXPECT_EQ (ag.PitchShiftDefeat, eg.PitchShiftDefeat);
        EXPECT_EQ (ag.GroupColor, eg.GroupColor);
    }

    // ASSERT, not EXPECT: the loop below indexes both arrays up to the expected size, so it must
    // not run when the sizes differ.
    ASSERT_EQ (a.markers.size(), e.markers.size());
    for (int i = 0; i < e.markers.size(); ++i)
    {
        SCOPED_TRACE ("marker " + std::to_string (i));
        const auto& em = e.markers[i];
        const auto& am = a.markers[i];
        EXPECT_EQ (am.Time, em.Time);
        EXPECT_EQ (am.ID, em.ID);
        EXPECT_EQ (am.Name, em.Name);
        EXPECT_EQ (am.MarkerColor, em.MarkerColor);
        EXPECT_EQ (am.jumpEvent, em.jumpEvent);
        EXPECT_EQ (am.jumpToWhat, em.jumpToWhat);
        EXPECT_EQ (am.jumpToSeconds, em.jumpToSeconds);
        EXPECT_EQ (am.jumpToSongUUID, em.jumpToSongUUID);
        EXPECT_EQ (am.textEvent, em.textEvent);
        EXPECT_EQ (am.textShow, em.textShow);
        EXPECT_EQ (am.text, em.text);
        EXPECT_EQ (am.textFontHeight, em.textFontHeight);
        EXPECT_EQ (am.textColor, em.textColor);
        EXPECT_EQ (am.textEventDuration, em.textEventDuration);
        EXPECT_EQ (am.midiEvent, em.midiEvent);
        EXPECT_EQ (am.midiEvents, em.midiEvents);
    }

    ASSERT_EQ (a.tracks.size(), e.tracks.size());
    for (int i = 0; i < e.tracks.size(); ++i)
    {
        SCOPED_TRACE ("track " + std::to_string (i));
        const auto& et = e.tracks[i];
        const auto& at = a.tracks[i];
        EXPECT_EQ (at.ID, et.ID);
        EXPECT_EQ (at.Position, et.Position);
        EXPECT_EQ (at.UUID, et.UUID);
        EXPECT_EQ (at.fileURL.toString (false), et.fileURL.toString (false));
        EXPECT_EQ (at.Name, et.Name);
        EXPECT_EQ (at.Color, et.Color);
        EXPECT_EQ (at.volume, et.volume);
        EXPECT_EQ (at.pan, et.pan);
        EXPECT_EQ (at.sendA, et.sendA);
        EXPECT_EQ (at.sendB, et.sendB);
        EXPECT_EQ (at.phase, et.phase);
        EXPECT_EQ (at.toggleMute, et.toggleMute);
        EXPECT_EQ (at.toggleSolo, et.toggleSolo);
        EXPECT_EQ (at.toggleEq, et.toggleEq);
        EXPECT_EQ (at.toggleDyn, et.toggleDyn);
        EXPECT_EQ (at.OutputSubGroup, et.OutputSubGroup);
        EXPECT_EQ (at.DynamicsData, et.DynamicsData);
        EXPECT_EQ (at.EqualizerData, et.EqualizerData);
    }
}
//==============================================================================
SetListStructure* LibraryState::currentSetList()
{
    // Null when no set list has the current ID, as with the -1 that stands for no selection.
    return setLists.findIf ([this] (const SetListStructure& s) { return s.ID == currentSetListID; });
}

// Goes through query(), so the command is logged like any other and the new set list also becomes
// the current one.
SetListStructure& LibraryState::addSetList (const juce::String& name)
{
    query ("addNewSetList=" + name);
    return setLists.getLast();
}

// The song's own fields come from makeFullSong(), but its tracks are replaced by numTracks plain
// ones. IDs count from 1 and positions from 0: the third song of a set list gets ID 3 and position
// 2. Neither the selection nor the command log changes.
SongStructure& LibraryState::addSong (SetListStructure& setList, const juce::String& name, int numTracks)
{
    auto song = makeFullSong (name);
    song.ID = setList.songs.size() + 1;
    song.Position = setList.songs.size();
    song.tracks.clear();
    for (int t = 0; t < numTracks; ++t)
    {
        auto& track = song.tracks.add (TrackStructure());
        track.ID = t + 1;
        track.Position = t;
        track.UUID = juce::Uuid().toString();
        track.Name = name + " track " + juce::String (t);
    }
    return setList.songs.add (song);
}

// Sets the selection directly, without a logged command. Null clears either part; the song is not
// checked against the set list.
void LibraryState::select (SetListStructure* setList, SongStructure* song)
{
    currentSetListID = setList != nullptr ? setList->ID : -1;
    currentSong = song;
}

// The result is untyped: "getCurrentSetList" gives a SetListStructure pointer and "getCurrentSong"
// a SongStructure pointer, either of which may be null. Other commands return null, also when they
// succeeded, and an unknown one is just logged.
void* LibraryState::query (const juce::String& command)
{
    queries.add (command);
    // Cut at the first "=" only, so a name may hold more of them: "addNewSetList=A=B" names the
    // set list "A=B".
    const auto argument = command.fromFirstOccurrenceOf ("=", false, false);

    if (command.startsWith ("addNewSetList="))
    {
        // One above the highest ID in use, not the count plus one: with IDs 1 and 5 the next is 6,
        // and with no set lists it is 1.
        int next = 1;
        for (const auto& s : setLists)
            next = std::max (next, s.ID + 1);
        auto& setList = setLists.add (SetListStructure());
        setList.ID = next;
        setList.UUID = juce::Uuid().toString();
        setList.Name = argument;
        currentSetListID = next;
    }
    else if (command.startsWith ("SelectSetListByUUID="))
    {
        auto* found = setLists.findIf ([&] (const SetListStructure& s) { return s.UUID == argument; });
        // An unknown UUID clears the selection instead of keeping the old one.
        currentSetListID = found != nullptr ? found->ID : -1;
    }
    else if (command.startsWith ("SelectSongByUUID="))
    {
        // Looks only in the current set list, so that has to be selected first; a song of another
        // one gives null.
        auto* setList = currentSetList();
        currentSong = setList != nullptr ? setList->songs.findIf ([&] (const SongStructure& s) { return s.UUID == argument; })
                                         : nullptr;
    }
    else if (command == "getCurrentSetList")
    {
        return currentSetList();
    }
    else if (command == "getCurrentSong")
    {
        return currentSong;
    }
    return nullptr;
}

// Set lists and songs are matched by index, so their order counts. The IDs of the set lists and
// the current selection are not compared.
void expectSameLibrary (const LibraryState& expected, const LibraryState& actual)
{
    ASSERT_EQ (actual.setLists.size(), expected.setLists.size());
    for (int i = 0; i < expected.setLists.size(); ++i)
    {
        const auto& e = expected.setLists[i];
        const auto& a = actual.setLists[i];
        EXPECT_EQ (a.Name, e.Name);
        EXPECT_EQ (a.Notes, e.Notes);
        EXPECT_EQ (a.UUID, e.UUID);
        ASSERT_EQ (a.songs.size(), e.songs.size());
        for (int k = 0; k < e.songs.size(); ++k)
        {
            // A copy, since the expected library is const and only the ID has to change.
            auto withLoadedId = e.songs[k];
            withLoadedId.ID = k + 1; // IDs restart at 1 in each set list
            expectSameStoredSong (withLoadedId, a.songs[k]);
        }
    }
}

// The XML as bytes with each line feed preceded by a carriage return: "a\nb\r\nc" becomes
// "a\r\nb\r\nc". Going byte by byte is sound for UTF-8, where neither value occurs inside a longer
// character.
juce::MemoryBlock libraryFileText (const juce::XmlElement& root)
{
    juce::MemoryOutputStream text;
    root.writeTo (text, juce::XmlElement::TextFormat());

    juce::MemoryOutputStream out;
    const auto* bytes = static_cast<const char*> (text.getData());
    for (size_t i = 0; i < text.getDataSize(); ++i)
    {
        // A line feed that already has its carriage return is left alone, or the pair would get a
        // second one. The test for i == 0 keeps the look back inside the buffer.
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            out.writeByte ('\r');
        out.writeByte (bytes[i]);
    }
    return out.getMemoryBlock();
}

//==============================================================================
namespace
{
    // Hands ask a completion, waits for the pending saves and returns the completion's result. If
    // it was not called, the result is false and the test fails too.
    bool waitForSave (TV2FileManager& fileManager, const std::function<void (TV2FileManager::SaveCompletion)>& ask)
    {
        int calls = 0;
        bool written = false;
        // Captures locals by reference, so it must not be called after this function returns; the
        // wait below is what ensures that.
        ask ([&] (bool result) { ++calls; written = result; });
        fileManager.waitForPendingSaves();
        EXPECT_EQ (calls, 1) << "the completion runs once, when the save has been written";
        return written;
    }
} // namespace

bool saveAllNow (TV2FileManager& fileManager)
{
    return waitForSave (fileManager, [&] (auto done) { fileManager.SaveAll (std::move (done)); });
}

bool saveSectionNow (TV2FileManager& fileManager, int flags, int mode, const juce::String& uuid)
{
    return waitForSave (fileManager, [&] (auto done) { fileManager.SaveSection (flags, mode, uuid, std::move (done)); });
}

// Waits for earlier saves before setting the hook, so that they neither meet a half-set hook nor
// count in started.
HeldWriter::HeldWriter (TV2FileManager& fm)
    : fileManager (fm)
{
    fileManager.waitForPendingSaves();
    fileManager.onWriterJobStarting() = [this] {
        // Counted before the signal, so a test that waitUntilHeld() lets go on finds this job
        // already in the count.
        ++started;
        held.signal();
        gate.wait (20000); // a failing test never hangs the suite
    };
}

// The order matters: a held job has to be let go before the wait, or the wait would last until the
// gate times out, and the hook, which captures this, is removed only once no job can be inside it.
HeldWriter::~HeldWriter()
{
    release();
    fileManager.waitForPendingSaves();
    fileManager.onWriterJobStarting() = nullptr;
}

// False when no job has reached the hook within the time given.
bool HeldWriter::waitUntilHeld (int timeoutMs)
{
    return held.wait (timeoutMs);
}

void HeldWriter::release()
{
    gate.signal();
}
} // namespace testkit
