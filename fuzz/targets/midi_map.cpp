// The MIDI map file (Tovrana2.midimap), read at start-up and on import.
#include "FuzzTarget.h"

#include "engine/TV2MidiMapManager.h"

TOVRANA_FUZZ_TARGET (midi_map)
{
    const auto folder = tovrana::fuzz::emptyScratchFolder();
    TV2MidiMapManager manager (folder);
    manager.SetMidiMapFromXmlString (tovrana::fuzz::textOf (data, size));

    // The same bytes as the file found at start-up.
    folder.getChildFile ("Tovrana2.midimap").replaceWithData (data, size);
    TV2MidiMapManager fromFile (folder);
    return 0;
}
