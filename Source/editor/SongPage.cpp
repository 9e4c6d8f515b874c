/*
 * Carries out the song commands by changing the song records of the current set list, then
 * bringing the pages, mixer strips and engine in line with them. Command words enter through
 * doSongAction, or through songEditCommand for the properties page. A command that needs an answer
 * opens a dialog or text form whose callback carries IDs, and the follow-up method looks the
 * record up again before touching it. Added songs all pass through addSongToCurrentSetList, which
 * ends in the "SELECT" command and a save request. Where records or strips are replaced, the order
 * matters: the audio thread is kept out first, and the strips are rebuilt afterwards.
 */
#include "editor/SongPage.h"

#include "editor/AllPages.h"
#include "editor/ChannelStrip.h"
#include "editor/MediaImport.h"
#include "editor/Packages.h"
#include "editor/PluginEditor.h"
#include "editor/SongComponent.h"
#include "editor/SongEditComponent.h"
#include "editor/PageNavigation.h"
#include "editor/SetListPage.h"
#include "editor/VideoPage.h"
#include "engine/TV2EngineControl.h"
#include "library/NewSongs.h"
#include "ui/PluginUI.h"
#include "widgets/MobileStyleTextEditor.h"
#include "widgets/TimeLineX2.h"
#include "widgets/VrnDialogWindow.h"

#include <algorithm>
#include <cmath>
#include <vector>

using TV2DataSets::SetListStructure;
using TV2DataSets::SongStructure;

SongPage::SongPage (PluginProjectAudioProcessorEditor& owner) : EditorFeature (owner) {}

// The destructor is defined here because the header only forward-declares TVSongEditComponent, and
// the unique_ptr needs the full type to delete it. The editor is taken off as listener before the
// page itself is destroyed with the members.
SongPage::~SongPage()
{
    if (songEditPage != nullptr)
        songEditPage->removeActionListener (&editor);
}

// Searches the current set list only, so a song of another set list gives nullptr, just like a
// deleted one. The pointer is good only until the record is removed or replaced, which is why
// callbacks keep the UUID and call this again.
SongStructure* SongPage::findSong (const juce::String& songUUID) const
{
    if (auto* setList = engine().getCurrentSetList())
        return setList->songs.findIf ([&songUUID] (const SongStructure& s) { return s.UUID == songUUID; });
    return nullptr;
}

void SongPage::showMissingName (const juce::String& text)
{
    dialog().Open (VrnDialogWindow::selfClosingMessage, "MISSING NAME!", text, nullptr, false);
}

//==============================================================================
void SongPage::doSongAction (int songID, const juce::String& command)
{
    auto& e = engine();

    if (command == "NEW")
    {
        auto* setList = currentOrNewSetList();
        // Can still be null after the attempt to create a set list, so both "NEW" commands check
        // it.
        if (setList == nullptr)
            return;

        auto& form = editor.getTextForm ("Enter Song Name:", proposedSongName (*setList), "");
        form.onTextConfirmed = [this, id = setList->ID] (const juce::String& text) { newSongNameEntered (id, text); };
        return;
    }

    if (command == "NEW_NO_NAME")
    {
        if (auto* setList = currentOrNewSetList())
        {
            SongStructure record;
            record.Name = proposedSongName (*setList);
            addSongToCurrentSetList (std::move (record), false);
        }
        return;
    }

    if (command == "SELECT")
    {
        // From the moment the song changes until the mixer is rebuilt for
        // it, the audio thread is kept out: the song that plays never meets
        // the other song's markers. The rebuild stops the transport, and
        // starts it again in the new song when playback is continuous.
        e.beginStripRebuild();
        // The engine's current song has to change first, because the page, the mixer and the combo
        // boxes below are then brought in line with it.
        e.selectSongByID (songID);
        pages().setList->showSelectedSong();
        pages().mixer->CreateMixer();
        pages().setList->FillSongListComboBoxes();
        return;
    }

    if (command == "CREATEMULTI")
    {
        pages().mediaImport->createMulti();
        return;
    }

    if (command == "EXPORT" || command == "IMPORT")
    {
        if (command == "EXPORT")
            pages().packages->exportSong();
        else
            pages().packages->importSong();
        return;
    }

    if (command == "STARTDRAG")
    {
        // Asks for reorder mode only when it is off, so a drag that begins during reordering does
        // not start it a second time.
        if (! pages().setList->songReorderMode)
            pages().setList->SongModifyOrderStartStop (nullptr, true);
        return;
    }

    // Everything else needs the current set list.
    if (e.getCurrentSetList() == nullptr)
        return;

    // The commands below that use isCurrent do nothing when the ID belongs to another song: they
    // open pages or save through the mixer, which work on the current song. "COPY" ignores songID
    // and takes the current song, while "DEL" looks the song up by its ID.
    auto* current = e.getCurrentSong();
    const bool isCurrent = current != nullptr && current->ID == songID;

    if (command == "PASTE")
        pasteClipboard();
    else if (command == "COPY")
    {
        // A full copy of the record, so later edits to the song do not reach the clipboard.
        if (current != nullptr)
            e.getSongClipboard() = *current;
    }
    else if (command == "DUPLICATE")
    {
        // Goes through the clipboard, so a duplicated song also replaces what was copied earlier.
        // The -1 is harmless here because neither command reads the ID.
        doSongAction (-1, "COPY");
        doSongAction (-1, "PASTE");
    }
    else if (command == "ADDTRACKS")
    {
        if (isCurrent)
            navigation().showPage ("panel_mixer");
    }
    else if (command == "ADDMIDIFILE")
    {
        if (isCurrent)
        {
            pages().midiFile->getNumberOfDisplays();
            navigation().showPage ("panel_midifile");
        }
    }
    else if (command == "VIDEO")
    {
        if (isCurrent)
        {
            navigation().showPage ("panel_video");
            pages().video->ShowVideo (current->videoEnable, false);
        }
    }
    else if (command == "TOGGLEALLSOLO")
        toggleAllSolo();
    else if (command == "TOGGLEALLMUTE")
        toggleAllMute();
    else if (command == "DEL")
        askToDeleteSong (songID);
    else if (command == "EDIT")
    {
        if (isCurrent)
            openSongEditPage (*current);
    }
    else if (command == "SAVE")
    {
        // Sent as an event of the mixer's save button instead of writing the song here.
        if (isCurrent)
            editor.dispatchUiEvent ({}, "btn_Mixer_Save", 1.0);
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

//==============================================================================
juce::String SongPage::proposedSongName (const SetListStructure& setList)
{
    // Three songs give "New Song #4". The number comes from the count and not from the names in
    // use, so after a deletion a name can be proposed again; songs are told apart by ID and UUID,
    // not by name.
    juce::String name ("New Song");
    if (! setList.songs.isEmpty())
        name << " #" << (setList.songs.size() + 1);
    return name;
}

SetListStructure* SongPage::currentOrNewSetList()
{
    auto& e = engine();
    // The test is whether any set list exists, not whether one is current. With set lists present
    // but none current, nothing is created and the result is null.
    if (e.getSetLists().isEmpty())
    {
        e.addNewSetList ("New Set List");
        e.requestSetListSave (TV2EngineControl::SetListSave::added);
        pages().setList->CreateSetListPage();
    }
    return e.getCurrentSetList();
}

int SongPage::addSongToCurrentSetList (SongStructure record, bool withTracks)
{
    auto& e = engine();
    auto* setList = e.getCurrentSetList();
    if (setList == nullptr)
        return 0;

    // With false the tracks keep the UUIDs they came with. The song itself gets a new UUID here
    // even if the caller has just given it one, so callers must read the final values from the
    // added record.
    NewSongs::giveFreshUUIDs (record, false);
    const auto& added = NewSongs::add (*setList, std::move (record), NewSongs::Place::atTheEnd);
    // ID and UUID are copied out of the record now, so nothing below depends on the reference
    // staying valid while pages are rebuilt and the selection changes.
    const auto id = added.ID;
    const auto uuid = added.UUID;

    // The page is rebuilt before "SELECT", so that the new song is already on it when the selected
    // song is shown.
    pages().setList->CreateSetListPage();
    doSongAction (id, "SELECT");
    e.requestSongSave (withTracks ? TV2EngineControl::SongSave::addedWithTracks : TV2EngineControl::SongSave::added,
                       uuid);
    return id;
}

// The form may be confirmed long after it was opened. If another set list has become current by
// then, the name is dropped and no song is added to the wrong list.
void SongPage::newSongNameEntered (int setListID, const juce::String& text)
{
    auto* setList = engine().getCurrentSetList();
    if (setList == nullptr || setList->ID != setListID)
        return;

    if (text.isEmpty())
    {
        showMissingName ("Please insert a name for the new song.");
        return;
    }

    SongStructure record;
    record.Name = text;
    addSongToCurrentSetList (std::move (record), false);
}

/*  The clipboard itself takes the new numbers and " (Copy)", so a second
    paste is named "(Copy) (Copy)"; each paste gets its own IDs. */
void SongPage::pasteClipboard()
{
    auto& clipboard = engine().getSongClipboard();
    // ID 0 marks a clipboard that has not received a song, and pasting it does nothing.
    if (clipboard.ID == 0)
        return;

    clipboard.Name << " (Copy)";
    NewSongs::giveFreshUUIDs (clipboard, true);

    // The clipboard is passed by value, so the ID, position and final UUID are assigned to a
    // separate record. They are copied back below to make the clipboard match the song just added.
    const auto id = addSongToCurrentSetList (clipboard, true);
    if (auto* setList = engine().getCurrentSetList())
        if (auto* added = setList->songs.findIf ([id] (const SongStructure& s) { return s.ID == id; }))
        {
            clipboard.ID = added->ID;
            clipboard.Position = added->Position;
            clipboard.UUID = added->UUID;
        }
}

//==============================================================================
/*  Solos off, every track back to its mute as last set by hand. */
void SongPage::toggleAllSolo()
{
    auto* song = engine().getCurrentSong();
    if (song == nullptr)
        return;

    bool anyMuted = false;
    for (auto& track : song->tracks)
    {
        track.toggleSolo = false;
        // toggleMute is the mute in effect and manualMute the one to return to. With track 1 muted
        // by hand and track 2 soloed, track 1 ends muted, track 2 unmuted, and the mute button
        // lights because one track is still muted.
        track.toggleMute = track.manualMute;
        anyMuted = anyMuted || track.toggleMute;
    }

    show ("btn_Mixer_ToggleAllSolo", 0.0);
    show ("btn_Mixer_ToggleAllMute", anyMuted ? 1.0 : 0.0);
    for (auto* strip : pages().mixer->channelStrips)
        strip->Update (-1);
}

void SongPage::toggleAllMute()
{
    auto* song = engine().getCurrentSong();
    if (song == nullptr)
        return;

    // Reads the state the button already shows, so the button must have been switched before this
    // runs; the tracks follow it and it is not flipped here.
    const bool on = ui().GetValue ("btn_Mixer_ToggleAllMute") > 0.0;
    for (auto& track : song->tracks)
    {
        // manualMute is overwritten as well. Otherwise the next toggleAllSolo would bring back the
        // earlier mutes and undo this one.
        track.toggleMute = track.manualMute = on;
        track.toggleSolo = false;
    }

    show ("btn_Mixer_ToggleAllSolo", 0.0);
    for (auto* strip : pages().mixer->channelStrips)
        strip->Update (-1);
}

//==============================================================================
void SongPage::askToDeleteSong (int songID)
{
    // Used without a null check because doSongAction, the caller, has already returned when there
    // is no current set list. Any new caller has to make sure of the same.
    auto* setList = engine().getCurrentSetList();
    auto* song = setList->songs.findIf ([songID] (const SongStructure& s) { return s.ID == songID; });
    if (song == nullptr)
        return;

    // The question says "this song" while another card may be the current
    // one: the card it is about stays marked until the answer.
    juce::Component::SafePointer<TVSongComponent> card (song->songCard);
    if (card != nullptr)
        card->setMarkedForDeletion (true);

    dialog().Open (VrnDialogWindow::question, "DELETE THIS SONG?", "Are you sure you want to delete this song?",
                   [this, setListID = setList->ID, uuid = song->UUID, card] (bool ok)
                   {
                       // The mark goes for either answer, and before the deletion. The SafePointer
                       // turns null if the card was destroyed while the question was open.
                       if (card != nullptr)
                           card->setMarkedForDeletion (false);
                       if (ok)
                           deleteSongConfirmed (setListID, uuid);
                   },
                   true);
}

/*  The transport stops and the audio thread stays out while the cards, the
    strips and the engine let go of the song; then the record goes, the
    neighbour before it (or the new first song) becomes current, and the
    pages are rebuilt, which lets the audio in again. The song's media
    files stay on disk. */
void SongPage::deleteSongConfirmed (int setListID, const juce::String& songUUID)
{
    auto& e = engine();
    auto* setList = e.getCurrentSetList();
    if (setList == nullptr || setList->ID != setListID)
        return;

    auto* deleted = findSong (songUUID);
    if (deleted == nullptr)
        return;

    // The neighbour on the page: the song before it, else the new first one.
    std::vector<const SongStructure*> pageOrder;
    // Sorted as pointers, so the records stay in their stored order; the stable sort keeps songs
    // with equal positions in that order too.
    for (const auto& s : setList->songs)
        pageOrder.push_back (&s);
    std::stable_sort (pageOrder.begin(), pageOrder.end(),
                      [] (const SongStructure* a, const SongStructure* b) { return a->Position < b->Position; });
    // The deleted song comes from this same list, so the search finds it and k is a valid index.
    // For songs A, B, C by position, deleting B gives k = 1 and selects A, deleting A gives k = 0
    // and selects B, and deleting the only song leaves next null.
    const auto k = (size_t) (std::find (pageOrder.begin(), pageOrder.end(), deleted) - pageOrder.begin());
    const auto* next = k > 0 ? pageOrder[k - 1] : (pageOrder.size() > 1 ? pageOrder[1] : nullptr);
    // The ID is read before the removal. 0 stands for no song left to select.
    const auto nextID = next != nullptr ? next->ID : 0;

    pages().setList->prepareToRemoveSongs();
    // From here the deleted pointer must not be used. songUUID is still read for the save request
    // at the end, so it must be the caller's own string and not a reference to the record's UUID.
    setList->songs.removeObject (deleted);
    e.selectSongByID (nextID);

    pages().setList->CreateSetListPage();
    pages().mixer->CreateMixer();
    pages().setList->FillSongListComboBoxes();
    e.endStripRebuild();
    e.requestSongSave (TV2EngineControl::SongSave::removed, songUUID);
}

//==============================================================================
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
    // While the question was open another song may have become current. Its strips would then be
    // the ones on the mixer, so nothing is saved.
    auto* song = engine().getCurrentSong();
    if (song == nullptr || song->UUID != songUUID)
        return;

    auto& mixer = *pages().mixer;
    if (! ok)
    {
        mixer.SetMixerSaveUndoButtons (song->modified);
        return;
    }

    // The strips hold the equaliser settings as last adjusted, and the records get them only now,
    // before the save is requested. A track without a strip keeps the text it has.
    for (auto& track : song->tracks)
        if (auto* strip = mixer.findStrip (track.ID))
            track.EqualizerData = strip->equalizer->getEqParametersAsCSVString();

    // The mark stays when the write failed, so the changes are not taken for saved.
    engine().requestSave (TV2EngineControl::SaveRequest::currentSong, {}, [this, songUUID] (bool written)
    {
        // The write ends later, so the song is looked up afresh instead of using the pointer from
        // above. The mark and the buttons are left alone if another song is current by then.
        auto* current = engine().getCurrentSong();
        if (! written || current == nullptr || current->UUID != songUUID || ! current->modified)
            return;

        current->modified = false;
        pages().mixer->SetMixerSaveUndoButtons (false);
        pages().setList->updateSongCard (current->ID);
    });
}

void SongPage::askToRevertSong()
{
    auto* song = engine().getCurrentSong();
    if (song == nullptr)
        return;

    dialog().Open (VrnDialogWindow::question, "REVERT SONG?",
                   "Are you sure you want to revert this song to its original state?",
                   [this, uuid = song->UUID] (bool ok) { revertSongConfirmed (uuid, ok); }, true);
}

/*  The strips go before the records they show are replaced; the pages are
    rebuilt from the records as they then are, whatever the file held. */
void SongPage::revertSongConfirmed (const juce::String& songUUID, bool ok)
{
    auto& e = engine();
    auto* song = e.getCurrentSong();
    if (song == nullptr || song->UUID != songUUID)
        return;

    if (! ok)
    {
        pages().mixer->SetMixerSaveUndoButtons (song->modified);
        return;
    }

    // The play button is switched off with a notification so that its listeners react as to a
    // press; the transport is then stopped directly if it is still running.
    ui().Update ("btn_MMC_Play", 0.0, juce::sendNotification);
    if (e.isPlaying())
        e.Transport (false);

    e.beginStripRebuild();
    pages().mixer->releaseStrips();
    const auto result = e.revertCurrentSong();

    // Fetched again because the revert may have replaced the record, which would leave the earlier
    // pointer dangling.
    song = e.getCurrentSong();
    if (song != nullptr)
        song->modified = false;

    // Without a library nothing was read back, so the subgroups and the set-list page stay as they
    // are. The mixer below is rebuilt in either case, since its strips have already been released.
    if (result != TV2EngineControl::RevertResult::noLibrary)
    {
        pages().mixer->CreateSubGroups();
        pages().setList->CreateSetListPage();
    }
    pages().mixer->CreateMixer();
    e.endStripRebuild();

    pages().mixer->SetMixerSaveUndoButtons (false);
    if (song != nullptr)
        pages().setList->updateSongCard (song->ID);
}

void SongPage::askForSaveAsName()
{
    auto* setList = engine().getCurrentSetList();
    auto* song = engine().getCurrentSong();
    if (setList == nullptr || song == nullptr)
        return;

    auto& form = editor.getTextForm ("Enter new Song name:", proposedSongName (*setList), "");
    form.onTextConfirmed = [this, setListID = setList->ID, uuid = song->UUID] (const juce::String& text)
    { saveAsNameEntered (setListID, uuid, text); };
}

void SongPage::saveAsNameEntered (int setListID, const juce::String& songUUID, const juce::String& name)
{
    auto* setList = engine().getCurrentSetList();
    // findSong searches the current set list, so the ID is compared first; when either lookup
    // fails the name is dropped.
    auto* source = setList != nullptr && setList->ID == setListID ? findSong (songUUID) : nullptr;
    if (source == nullptr)
        return;

    if (name.isEmpty())
    {
        showMissingName ("Please insert a name for the new song.");
        return;
    }

    // Works on a copy, so the equaliser texts, the name and the cleared mark below never reach the
    // source song.
    SongStructure copy (*source);
    // The strips belong to the current song, so their equaliser texts are taken only while the
    // source is still that song. Otherwise the copy keeps the texts stored in the record.
    for (auto& track : copy.tracks)
        if (auto* strip = pages().mixer->findStrip (track.ID); strip != nullptr && source == engine().getCurrentSong())
            track.EqualizerData = strip->equalizer->getEqParametersAsCSVString();

    copy.Name = name;
    copy.modified = false;
    addSongToCurrentSetList (std::move (copy), true);
}

//==============================================================================
/*  The page covers the page shown; the previous one goes. */
void SongPage::openSongEditPage (SongStructure& song)
{
    // Must come before the assignment below, which destroys the previous page.
    if (songEditPage != nullptr)
        songEditPage->removeActionListener (&editor);

    // The page gets the UUID and a way to look the song up, not the record itself, so it can stay
    // open while records are replaced or deleted.
    songEditPage = std::make_unique<TVSongEditComponent> (song.UUID, [this] (const juce::String& uuid)
                                                          { return findSong (uuid); });
    songEditPage->onSongCommand = [this] (int id, const juce::String& command) { songEditCommand (id, command); };
    songEditPage->addActionListener (&editor);

    // Falls back to the whole UI when the current page ID has no component, so the page still has
    // a parent to appear on.
    auto* shown = ui().getTabContentComponentByTabID (navigation().getCurrentPageID());
    if (shown == nullptr)
        shown = &ui();

    songEditPage->setBounds (shown->getLocalBounds());
    // Made transparent before it becomes visible, so it does not flash at full strength before the
    // fade begins.
    songEditPage->setAlpha (0.0f);
    shown->addAndMakeVisible (*songEditPage);
    juce::Desktop::getInstance().getAnimator().fadeIn (songEditPage.get(), TVSongEditComponent::fadeMs);
}

void SongPage::songEditCommand (int songID, const juce::String& command)
{
    auto* setList = engine().getCurrentSetList();
    auto* song = setList != nullptr ? setList->songs.findIf ([songID] (const SongStructure& s) { return s.ID == songID; })
                                    : nullptr;
    if (song == nullptr)
        return;

    const auto uuid = song->UUID;
    // Opens a text form and sets what happens on confirmation. The callbacks capture the UUID,
    // because the song may be gone by the time the text is entered.
    auto form = [this] (const juce::String& title, const juce::String& text, const juce::String& allowed,
                        std::function<void (const juce::String&)> entered)
    { editor.getTextForm (title, text, allowed).onTextConfirmed = std::move (entered); };

    if (command == "EDIT_NAME")
        form ("Enter New Song Name:", song->Name, "", [this, uuid] (const juce::String& t) { songNameEntered (uuid, t); });
    else if (command == "EDIT_DESC")
        form ("Enter New Song Description:", song->Notes, "",
              [this, uuid] (const juce::String& t) { songDescEntered (uuid, t); });
    else if (command == "EDIT_TEMPO")
    {
        // The tempo is locked only when both hold: the button asks for the file's tempo and a MIDI
        // file is loaded. With the button on but no file, typing a tempo still works.
        if (ui().GetValue ("btn_MidifileEdit_TempoFromFile") > 0.0 && engine().isMidiFileLoaded())
        {
            dialog().Open (VrnDialogWindow::selfClosingMessage, "WARNING!", "Tempo is locked by Midi File.", nullptr,
                           false);
            return;
        }
        form ("Enter Song Tempo:", juce::String (song->Tempo), "0123456789.",
              [this, uuid] (const juce::String& t) { songTempoEntered (uuid, t); });
    }
    else if (command == "EDIT_TIMESIG")
        form ("Enter Tempo Division:", juce::String (song->divBars) + "/" + juce::String (song->divBeats),
              "0123456789/", [this, uuid] (const juce::String& t) { songTimeSigEntered (uuid, t); });
    else if (command == "EDIT_COUNTIN")
    {
        // No form opens for this command or for "EDIT_COLOR": both pass on what the record already
        // holds. The engine's metronome is touched only for the current song.
        if (song == engine().getCurrentSong())
            engine().setMetronomeCountIn (song->MetronomeCountIn);
    }
    else if (command == "EDIT_COLOR")
    {
        pages().setList->updateSongCard (song->ID);
        engine().requestSongSave (TV2EngineControl::SongSave::basicData, uuid);
    }
}

/*  After a typed change: the page, the card and the song's basic data. */
void SongPage::refreshEditedSong (SongStructure& song)
{
    // The page may be showing another song by now, as it is replaced whenever a song is opened for
    // editing.
    if (songEditPage != nullptr && songEditPage->songUUID == song.UUID)
        songEditPage->Update();
    pages().setList->updateSongCard (song.ID);
    engine().requestSongSave (TV2EngineControl::SongSave::basicData, song.UUID);
}

void SongPage::songNameEntered (const juce::String& songUUID, const juce::String& text)
{
    if (auto* song = findSong (songUUID))
    {
        song->Name = text;
        // The combo boxes list the songs by name, so a rename has to refill them; the other edits
        // do not.
        pages().setList->FillSongListComboBoxes();
        refreshEditedSong (*song);
    }
}

void SongPage::songDescEntered (const juce::String& songUUID, const juce::String& text)
{
    if (auto* song = findSong (songUUID))
    {
        song->Notes = text;
        refreshEditedSong (*song);
    }
}

bool SongPage::tempoFromText (const juce::String& text, double& tempo)
{
    if (text.isEmpty())
        return false;

    // The longest leading decimal number: "1.2.3" reads 1.2.
    const auto digits = text.initialSectionContainingOnly ("0123456789.");
    // Joins the part up to and including the first point with the digits up to the second. "128.5
    // bpm" is first cut to "128.5" and then read as "128." plus "5"; "120" has no point, so the
    // first part is the whole text and the second is empty.
    const auto number = digits.upToFirstOccurrenceOf (".", true, false)
                        + digits.fromFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf (".", false, false);
    const auto value = number.getDoubleValue();
    // "400" becomes 360 and "1.2.3", read as 1.2, becomes 20. Text with no leading number reads as
    // 0 and also gives 20, as does a run of digits too long for a finite double.
    tempo = juce::jlimit (20.0, 360.0, std::isfinite (value) ? value : 20.0);
    return true;
}

bool SongPage::timeSignatureFromText (const juce::String& text, int& numerator, int& denominator)
{
    if (text.isEmpty())
        return false;

    // Nine digits at most, since 999999999 still fits an int while ten digits may not. Text
    // without leading digits gives 0.
    const auto part = [] (const juce::String& s)
    { return s.initialSectionContainingOnly ("0123456789").substring (0, 9).getIntValue(); };

    const auto a = part (text.upToFirstOccurrenceOf ("/", false, false));
    // Without a slash the denominator reads as 0, so "4" becomes 4/2.
    const auto b = text.contains ("/") ? part (text.fromFirstOccurrenceOf ("/", false, false)) : 0;

    // Values of 0, 1 and 2 all end as 2, and "100" ends as 64.
    numerator = juce::jmin (a, 64);
    if (numerator < 3)
        numerator = 2;

    denominator = juce::jmin (b, 64);
    if (denominator < 3)
        denominator = 2;
    // Runs after the limits: "7/8" stays 7/8, while "3/6" becomes 3/4 because 6 is not a power of
    // two.
    if (! juce::isPowerOfTwo (denominator))
        denominator = 4;
    return true;
}

void SongPage::songTempoEntered (const juce::String& songUUID, const juce::String& text)
{
    // An unchanged tempo returns early, so confirming the form without an edit triggers neither a
    // save nor a new length calculation.
    auto* song = findSong (songUUID);
    double tempo = 0.0;
    if (song == nullptr || ! tempoFromText (text, tempo) || tempo == song->Tempo)
        return;

    song->Tempo = tempo;
    refreshEditedSong (*song);
    if (song == engine().getCurrentSong())
        UpdateSongTempo (*song);
}

void SongPage::songTimeSigEntered (const juce::String& songUUID, const juce::String& text)
{
    auto* song = findSong (songUUID);
    int numerator = 0, denominator = 0;
    if (song == nullptr || ! timeSignatureFromText (text, numerator, denominator))
        return;

    // Despite the names, divBars holds the numerator and divBeats the denominator: "7/8" is stored
    // as 7 and 8, and songEditCommand puts them into the form in the same order.
    song->divBars = numerator;
    song->divBeats = denominator;
    refreshEditedSong (*song);

    if (song == engine().getCurrentSong())
    {
        // The length is worked out before the timeline shows the song, so that it draws the new
        // one. Songs other than the current one need only the record, the card and the save.
        engine().refreshSongLength();
        pages().timeline->showSong();
        engine().configureMetronomeForSong();
    }
}

/*  The engine works the MIDI file's length out at the new tempo and the
    song's length from it; the timeline and the metronome follow. */
void SongPage::UpdateSongTempo (SongStructure& song)
{
    // Compares addresses, so a copy of the current song does not count. The engine calls below
    // take no song and act on the current one.
    if (&song != engine().getCurrentSong())
        return;

    engine().applySongTempo();
    pages().timeline->showSong();
    engine().configureMetronomeForSong();
}
