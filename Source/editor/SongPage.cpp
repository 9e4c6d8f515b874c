#include "editor/SongPage.h"

#include "editor/ChannelStrip.h"
#include "editor/MixerPage.h"
#include "editor/Packages.h"
#include "editor/PluginEditor.h"
#include "editor/SetListPage.h"
#include "engine/TV2EngineControl.h"
#include "ui/PluginUI.h"
#include "widgets/VrnDialogWindow.h"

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
    else if (command == "EXPORT")
    {
        pages().packages->exportSong();
    }
    else if (command == "IMPORT")
    {
        pages().packages->importSong();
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

void SongPage::askToSaveSong()
{
    auto* song = engine().getCurrentSong();
    if (song == nullptr)
        return;

    dialog().Open (VrnDialogWindow::question, "SAVE SONG?", "Are you sure you want to save the current changes?",
                   [this, uuid = song->UUID] (bool ok) { saveSongConfirmed (uuid, ok); }, true);
}

void SongPage::saveSongConfirmed (const juce::String& songUUID, bool ok)
{
    auto* song = engine().getCurrentSong();
    if (song == nullptr || song->UUID != songUUID)
        return;

    auto& mixer = *pages().mixer;
    if (! ok)
    {
        mixer.SetMixerSaveUndoButtons (song->modified);
        return;
    }

    for (auto& track : song->tracks)
        if (auto* strip = mixer.findStrip (track.ID))
            track.EqualizerData = strip->equalizer->getEqParametersAsCSVString();

    // The mark stays when the write failed, so the changes are not taken for saved.
    engine().requestSave (TV2EngineControl::SaveRequest::currentSong, {}, [this, songUUID] (bool written)
    {
        auto* current = engine().getCurrentSong();
        if (! written || current == nullptr || current->UUID != songUUID || ! current->modified)
            return;

        current->modified = false;
        pages().mixer->SetMixerSaveUndoButtons (false);
        pages().setList->updateSongCard (current->ID);
    });
}
