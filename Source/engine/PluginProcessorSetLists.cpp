// The processor's side of the set-list page and the set-list commands: the
// list of set lists, the selection, the engine with no song and the library
// sections these commands save. Message thread only.
#include "PluginProcessor.h"

#include "SubGroupCore.h"
#include "VrnMidiFilePlayer.h"
#include "VrnSimpleMetronome.h"
#include "dsp/CVrnReverb.h"

using namespace TV2DataSets;

void PluginProjectAudioProcessor::selectSetListByID (int setListID)
{
    JUCE_ASSERT_MESSAGE_THREAD
    currentSetListID = setListID;
}

/*  Nothing of the last song's stays in the engine: its strips are gone
    (the caller deleted them), no song is current, the length is 0, and the
    MIDI file, the click and both effects fall silent. */
void PluginProjectAudioProcessor::resetToNoSong()
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (strips.isEmpty());

    selectSongByID (0);
    songLengthSamples = 0;

    if (midiFilePlayer != nullptr)
        midiFilePlayer->Unload();

    metronome->setState (false);
    metronome->setEnabled (false);

    // The block each subgroup still holds would be heard once more.
    for (auto* group : groups)
        group->bus.requestOutputClear();

    if (delayFx != nullptr)
        delayFx->setToggle (false);
    if (reverbFx != nullptr)
        reverbFx->Reset();

    setPlayPosition (0.0);
}

void PluginProjectAudioProcessor::requestSetListSave (SetListSave what, const juce::String& setListUUID)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (fileManager == nullptr)
        return;

    // Flags: 1 the selection (Global), 2 the set list; the mode says what
    // happens to the set list's element.
    switch (what)
    {
        case SetListSave::added:          fileManager->SaveSection (3, 1, {}); break;
        case SetListSave::addedWithSongs: fileManager->SaveSection (3, 3, {}); break;
        case SetListSave::removed:        fileManager->SaveSection (3, 2, setListUUID); break;
        case SetListSave::songsReplaced:  fileManager->SaveSection (3, 3, setListUUID); break;
        case SetListSave::names:          fileManager->SaveSection (2, 0, {}); break;
        case SetListSave::songPositions:  fileManager->SaveSection (2, 4, setListUUID); break;
    }
}
