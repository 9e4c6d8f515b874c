#include "editor/SongPage.h"

#include "editor/MixerPage.h"
#include "editor/PluginEditor.h"
#include "editor/SetListPage.h"
#include "engine/TV2EngineControl.h"
#include "ui/PluginUI.h"

SongPage::~SongPage() = default;

void SongPage::doSongAction (int songID, const juce::String& command)
{
    if (command == "SELECT")
    {
        // The strips of the song that played go with the mixer: stop first.
        engine().Transport (false);
        show ("btn_MMC_Play", 0.0);
        engine().selectSongByID (songID);
        pages().setList->showSelectedSong();
        pages().mixer->CreateMixer();
        pages().setList->FillSongListComboBoxes();
    }
    else if (command == "STARTDRAG")
    {
        if (! pages().setList->songSwapMode)
            pages().setList->SongModifyOrderStartStop (nullptr, true);
    }
}

bool SongPage::selectPrevOrNextSong (int direction)
{
    return pages().setList->selectPrevOrNextSong (direction);
}

void SongPage::doTrackAction (int trackID, const juce::String& command)
{
    pages().mixer->doTrackAction (trackID, command);
}
