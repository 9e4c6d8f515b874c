#pragma once

// Library records for tests: a song with every stored field away from its
// default, and a field-by-field comparison of what the library stores.

#include <gtest/gtest.h>

#include "library/TV2DataSets.h"

namespace testkit
{
/** A song whose every stored field differs from a new song's, with three
    tracks (IDs 1..3) and three markers (IDs 0..2), the first of which carries
    MIDI messages and a text with markup, non-ASCII letters and a line break. */
TV2DataSets::SongStructure makeFullSong (const juce::String& name = "Full Song");

/** Adds a failure for every stored field (IDs included) that differs. */
void expectSameStoredSong (const TV2DataSets::SongStructure& expected, const TV2DataSets::SongStructure& actual);
} // namespace testkit
