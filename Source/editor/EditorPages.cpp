/*
 * Defines the holder of the editor's features and lists them as plain, non-owning pointers. The
 * constructor and destructor stand here because unique_ptr needs the complete classes to delete
 * them, and the header only declares them.
 */
#include "editor/EditorPages.h"

#include "editor/AllPages.h"

EditorPages::EditorPages() = default;
EditorPages::~EditorPages() = default;

std::vector<EditorFeature*> EditorPages::all() const
{
    return { main.get(),     setList.get(),   song.get(),      mixer.get(),        trackEdit.get(),
             effects.get(),  timeline.get(),  markers.get(),   video.get(),        midiFile.get(),
             midiMap.get(),  settings.get(),  help.get(),      stageLock.get(),    valueBubbles.get(),
             keyboard.get(), metronome.get(), mediaImport.get(), packages.get() };
}
