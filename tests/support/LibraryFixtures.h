#pragma once

// Library records for tests: a song with every stored field away from its
// default, a field-by-field comparison of what the library stores, the
// application state a file manager talks to, and ways to wait for its saves.

#include <gtest/gtest.h>

#include "library/TV2FileManager.h"
#include "library/TV2DataSets.h"

namespace testkit
{
/** A song whose every stored field differs from a new song's, with three
    tracks (IDs 1..3) and three markers (IDs 0..2), the first of which carries
    MIDI messages and a text with markup, non-ASCII letters and a line break. */
TV2DataSets::SongStructure makeFullSong (const juce::String& name = "Full Song");

/** Adds a failure for every stored field (IDs included) that differs. */
void expectSameStoredSong (const TV2DataSets::SongStructure& expected, const TV2DataSets::SongStructure& actual);

/** The application state a file manager talks to: set lists, the current
    set list and song, and the query function as the processor answers it
    (every query is recorded). */
struct LibraryState
{
    TV2FileManager::SetListArray setLists;
    int currentSetListID = 0;
    TV2DataSets::SongStructure* currentSong = nullptr;
    juce::StringArray queries;

    TV2DataSets::SetListStructure* currentSetList();

    /** A new set list, made current, as the processor appends one. */
    TV2DataSets::SetListStructure& addSetList (const juce::String& name);

    /** A full song (makeFullSong) with numTracks named tracks, appended. */
    TV2DataSets::SongStructure& addSong (TV2DataSets::SetListStructure& setList, const juce::String& name, int numTracks = 2);

    void select (TV2DataSets::SetListStructure* setList, TV2DataSets::SongStructure* song);

    void* query (const juce::String& command);
};

/** Adds a failure for every stored field of the set lists and their songs
    that differs; song IDs are expected as loading gives them (1, 2, 3 ...). */
void expectSameLibrary (const LibraryState& expected, const LibraryState& actual);

/** The library file's text of a whole tree as the framework writes it at
    once (declaration, two-space indentation, attributes wrapped after 60
    characters), every line ending in CR LF. */
juce::MemoryBlock libraryFileText (const juce::XmlElement& root);

/** Asks for a whole save and waits until it has been written (or not). */
bool saveAllNow (TV2FileManager& fileManager);

/** Asks for a section save and waits until it has been written (or not). */
bool saveSectionNow (TV2FileManager& fileManager, int flags, int mode, const juce::String& uuid);

/** Holds a file manager's writer before each save until release(), as a
    slow disk would; counts the saves it let through. Releases and waits for
    the saves when it goes. */
class HeldWriter
{
public:
    explicit HeldWriter (TV2FileManager& fileManager);
    ~HeldWriter();

    /** Waits until the writer is held at a save. */
    bool waitUntilHeld (int timeoutMs = 5000);

    /** Lets every save through from now on. */
    void release();

    int getNumSavesStarted() const noexcept { return started.load(); }

private:
    TV2FileManager& fileManager;
    juce::WaitableEvent held, gate { true };
    std::atomic<int> started { 0 };
};
} // namespace testkit
