// The song's MIDI file on the MIDI-file page: attaching and removing it,
// subtitle files turned into karaoke MIDI files, loading it into the player
// with the page's widgets, the piano roll and the karaoke view.
#include "editor/MidiFilePage.h"

#include "editor/AllPages.h"
#include "editor/PluginEditor.h"
#include "editor/TV2VideoWindow.h"
#include "engine/TV2EngineControl.h"
#include "engine/VrnMidiFilePlayer.h"
#include "library/KaraokeMidi.h"
#include "library/LocalMediaFile.h"
#include "library/MediaFolders.h"
#include "library/SafeFiles.h"
#include "library/SubtitleReader.h"
#include "ui/PluginUI.h"
#include "widgets/HighlightTextComponent.h"
#include "widgets/MidifileViewerComponent.h"
#include "widgets/TimeLineX2.h"
#include "widgets/VrnCustomComboBox.h"
#include "widgets/VrnDialogWindow.h"

namespace
{
// Copies time and text of each lyric in the player's order, so the page keeps its own list after
// the player is emptied or loaded anew.
juce::Array<KaraokeLyric> lyricsOf (const juce::Array<VrnMidiFilePlayer::LyricStruct>& lyrics)
{
    juce::Array<KaraokeLyric> list;
    list.ensureStorageAllocated (lyrics.size());
    for (const auto& l : lyrics)
        list.add ({ l.time, l.text });
    return list;
}

constexpr auto karaokePage = "panel_karaoke";
} // namespace

//==============================================================================
void MidiFilePage::showFileState (bool loaded)
{
    // The buttons are only dimmed, not disabled; openKaraoke tests for lyrics itself. The second
    // button depends on karaokeLines, so this has to be called after the lyrics are filled or
    // cleared.
    if (auto* button = ui().getChildComponentByID ("btn_Main_EditMidifile"))
        button->setAlpha (loaded ? 1.0f : 0.2f);
    if (auto* button = ui().getChildComponentByID ("btn_MidifileEdit_OpenKaraoke"))
        button->setAlpha (loaded && ! karaokeLines.isEmpty() ? 1.0f : 0.2f);
}

// Works from the link in the current song, so callers set or clear midifileURL first. Everything
// shown is emptied before the load, which means that the early return for a failed load leaves
// nothing of the previous song behind.
void MidiFilePage::LoadUnloadMidifile()
{
    auto& e = engine();

    if (pianoRoll != nullptr)
        pianoRoll->reset();

    karaokeLines.clearQuick();
    karaokeSyllables.clearQuick();
    karaoke = {}; // the next line is shown whatever the last one was
    if (karaokeView != nullptr)
        karaokeView->clear();

    showFileState (false);
    ui().setLabelText ("lbl_MidifileEdit_Info", "No Midifile.");
    // Without a notification: otherwise the button's row would write the 0 into the song's
    // karaokeExtScreen and mark the song modified, though the user changed nothing.
    ui().Update ("btn_MidifileEdit_ExtScreen", 0.0, juce::dontSendNotification);

    // The engine empties the player first in every case.
    auto* song = e.getCurrentSong();
    const auto loaded = e.loadSongMidiFile();

    if (! loaded)
    {
        // The song is as long as its tracks; its tempo is as it was, and so
        // is the click's (a song without length leaves the click alone).
        if (song != nullptr)
        {
            pages().timeline->showSong();
            midifileNotLoaded (*song);
        }
        else
            missingFileTold.clear();
        return;
    }

    missingFileTold.clear();

    // The file may have brought its tempo, and it brings its length: the
    // song's lengths, the timeline and the click follow.
    pages().song->UpdateSongTempo (*song);

    const auto& player = e.getMidiFilePlayer();
    // The same lyrics are taken twice: true gives whole lines for the text shown, false gives
    // syllables, from which the cursor works out how far the line is highlighted.
    karaokeLines = lyricsOf (player.ExtractLyricsFromMidifile (true));
    karaokeSyllables = lyricsOf (player.ExtractLyricsFromMidifile (false));

    if (pianoRoll != nullptr && player.getFileData() != nullptr)
    {
        // Channels are numbered 1 to 16 here, in the mute list and in channelMutes alike. The
        // mutes are set before ShowMidiEvents so that they are in place when the events are shown.
        for (int channel = 1; channel <= 16; ++channel)
            pianoRoll->channelMutes[channel] = song->midifileMutedChannels.contains (channel);
        pianoRoll->ShowMidiEvents (player.getFileData()->getMidiFile(), true);
    }

    // Called a second time because the lyrics are known only now; the karaoke button becomes
    // opaque only if there are any.
    showFileState (true);
    // The cast drops the fraction: a tempo of 119.9 is shown as 119 BPM.
    ui().setLabelText ("lbl_MidifileEdit_Info", juce::String ((int) player.getTempoInMidiFile()) + " BPM - "
                                                    + player.loadedFile.getFileName());
    // List item IDs start at 1, so -7 to 7 semitone steps become 1 to 15 and no transposition is
    // item 8. transposeChosen subtracts the same 8.
    ui().Update ("cmb_MidifileEdit_Transpose", song->midifileTranspose + 8, juce::dontSendNotification);
    ui().Update ("btn_MidifileEdit_TempoFromFile", song->midifileGetTempoFromFile ? 1.0 : 0.0, juce::dontSendNotification);
    if (mutedChannels != nullptr)
        mutedChannels->setSelectedIDs (song->midifileMutedChannels);
    ui().Update ("btn_MidifileEdit_ExtScreen", song->karaokeExtScreen ? 1.0 : 0.0, juce::dontSendNotification);

    // Comes after the switch was set from the song, because it may turn that switch off again when
    // the video is enabled.
    SetupKaraokeScreen (song->karaokeExtScreen);
}

/*  A file that is not there (on a drive not mounted, say) stays the song's,
    as a missing audio file keeps its track: the song plays without it and
    finds it again once it is back. A file that is there and does not load,
    or a reference to no local file, is no MIDI file for the song. */
void MidiFilePage::midifileNotLoaded (TV2DataSets::SongStructure& song)
{
    const auto file = localMediaFile (song.midifileURL);
    // The tests run from left to right, so the disk is asked only about a real local path. A song
    // without any link also ends here. Emptying the link is what tells midifileChosen that the
    // file it attached did not load.
    if (song.midifileURL.isEmpty() || file == juce::File() || file.exists())
    {
        song.midifileURL = juce::URL();
        missingFileTold.clear();
        return;
    }

    ui().setLabelText ("lbl_MidifileEdit_Info", "MISSING FILE! - " + file.getFileName());
    // Only the last song and file pair is remembered. Reloading the same song stays quiet, while
    // going from one song with a missing file to another and back tells the user each time.
    const auto told = song.UUID + "\n" + file.getFullPathName();
    // The label above is written on every call, since LoadUnloadMidifile has just reset it; only
    // the message box is held back.
    if (told == missingFileTold)
        return;
    missingFileTold = told;
    dialog().Open (VrnDialogWindow::selfClosingMessage, "MISSING FILE!",
                   "The MIDI file of the song \"" + song.Name + "\" was not found:\n" + file.getFullPathName()
                       + "\n\nThe song plays without it and keeps its link to the file.",
                   nullptr, false);
}

//==============================================================================
void MidiFilePage::AddMidiFileToSong()
{
    // Holds the flag weakly: a shared pointer in the callback would keep it alive, and expired()
    // could then never report that the page is gone.
    auto use = [this, alive = std::weak_ptr<bool> (alive)] (const juce::File& file)
    {
        if (! alive.expired())
            midifileChosen (file);
    };

    const juce::File start (editor.lastMidifileDirectory);
    if (chooseMidiFile)
    {
        chooseMidiFile (start, std::move (use));
        return;
    }

    editor.fileChooser.launch ({ "Select Midi File", start, "*.mid;*.kar;*.srt", VrnFileChooser::Mode::openFile },
                               VrnFileChooser::firstFile (std::move (use)));
}

void MidiFilePage::midifileChosen (const juce::File& file)
{
    auto& e = engine();
    auto* setList = e.getCurrentSetList();
    auto* song = e.getCurrentSong();
    if (file == juce::File() || setList == nullptr || song == nullptr)
        return;

    // Reached only with a chosen file and a song, so a cancelled chooser leaves the remembered
    // folder alone.
    editor.rememberFolder ("lastMidifileDirectory", file.getParentDirectory());

    // The extension is compared without regard to case. CreateKaraokeMidiFromSRT sets the link
    // itself; when it fails, the link is unchanged and the former file is loaded again below.
    if (file.hasFileExtension ("srt"))
        CreateKaraokeMidiFromSRT (file, *setList, *song);
    else
        song->midifileURL = juce::URL (file);

    pages().mixer->SetSongAsModified (*song);
    // Copied now because LoadUnloadMidifile empties the song's link when the file does not load,
    // and the message below still needs its name.
    const auto attaching = song->midifileURL;
    LoadUnloadMidifile();

    // A file that does not load is not attached; the user is told why.
    if (! attaching.isEmpty() && song->midifileURL.isEmpty())
        dialog().Open (VrnDialogWindow::warning, "ERROR",
                       "The MIDI file " + localMediaFile (attaching).getFileName() + " could not be loaded: "
                           + engine().getMidiFilePlayer().getLoadError() + ".",
                       nullptr, true);

    // The engine's position and the timeline's cursor are set separately, so both have to go back
    // to 0.
    e.setPlayPosition (0.0);
    pages().timeline->setCursorPositionInSeconds (0.0f);
    pages().setList->updateSongCard (song->ID);
}

bool MidiFilePage::CreateKaraokeMidiFromSRT (const juce::File& subtitles, TV2DataSets::SetListStructure& setList,
                                             TV2DataSets::SongStructure& song)
{
    const auto read = SubtitleReader::readFile (subtitles);
    if (read.failed())
    {
        auto text = juce::String (read.error);
        if (read.skippedBlocks > 0)
            text << " (" << read.skippedBlocks
                 << (read.skippedBlocks == 1 ? " malformed subtitle skipped)" : " malformed subtitles skipped)");
        dialog().Open (VrnDialogWindow::warning, "ERROR", text, nullptr, true);
        return false;
    }

    // Written for this song: at its tempo, the one the player runs at.
    if (const auto why = KaraokeMidi::whyNotWritable (read.cues, song.Tempo); why.isNotEmpty())
    {
        dialog().Open (VrnDialogWindow::warning, "ERROR", why, nullptr, true);
        return false;
    }

    juce::String whyNot;
    // The target is settled before any bytes are made; File() means there is no folder, and whyNot
    // then carries the reason for the message.
    const auto target = karaokeFileFor (setList, song, whyNot);
    if (target == juce::File())
    {
        dialog().Open (VrnDialogWindow::warning, "ERROR",
                       "The karaoke MIDI file was not written: " + whyNot + ". The song's MIDI file was not changed.",
                       nullptr, true);
        return false;
    }

    const auto bytes = KaraokeMidi::fileBytes (read.cues, song.Tempo);
    // The folder comes first, as the write needs it; createDirectory also succeeds when the folder
    // already exists. If it fails, the write is not tried.
    if (! target.getParentDirectory().createDirectory()
        || ! SafeFiles::writeBytesAtomically (target, bytes.getData(), bytes.getSize()))
    {
        dialog().Open (VrnDialogWindow::warning, "ERROR",
                       "The karaoke MIDI file could not be written in the song's folder; the song's MIDI file was not changed.",
                       nullptr, true);
        return false;
    }

    // The link changes only once the bytes are on disk, so every earlier return leaves the song
    // with the file it had. Loading the new file is left to the caller.
    song.midifileURL = juce::URL (target);

    if (read.skippedBlocks > 0)
        dialog().Open (VrnDialogWindow::selfClosingMessage, "SUBTITLES",
                       juce::String ((int) read.cues.size()) + " lyrics written, " + juce::String (read.skippedBlocks)
                           + " malformed subtitles skipped.",
                       nullptr, false);
    return true;
}

void MidiFilePage::askToRemoveMidifile()
{
    auto* song = engine().getCurrentSong();
    if (song == nullptr)
        return;

    // The song's UUID is captured and not its pointer, since the song may be replaced or deleted
    // while the question is open.
    dialog().Open (VrnDialogWindow::question, "REMOVE MIDIFILE?", "Are you sure you want to remove the Midifile?",
                   [this, alive = std::weak_ptr<bool> (alive), uuid = song->UUID] (bool ok)
                   {
                       if (! alive.expired())
                           removeMidifileConfirmed (ok, uuid);
                   },
                   true);
}

void MidiFilePage::removeMidifileConfirmed (bool ok, const juce::String& songUUID)
{
    // The answer may come after another song was chosen: it is for the one asked about.
    auto* song = engine().getCurrentSong();
    if (! ok || song == nullptr || song->UUID != songUUID)
        return;

    // With the link empty, LoadUnloadMidifile clears the player, the piano roll and the lyrics. It
    // does not mark the song modified, so that is done here.
    song->midifileURL = juce::URL();
    LoadUnloadMidifile();
    pages().mixer->SetSongAsModified (*song);
}

//==============================================================================
void MidiFilePage::transposeChosen (int itemId)
{
    auto* song = engine().getCurrentSong();
    // Valid items 1 to 15 stand for -7 to 7: item 8 is no transposition and item 10 is +2. Other
    // IDs are ignored.
    if (song == nullptr || itemId < 1 || itemId > 15)
        return;

    song->midifileTranspose = itemId - 8;
    engine().setMidiFileTranspose (song->midifileTranspose);
    pages().mixer->SetSongAsModified (*song);
}

void MidiFilePage::mutesChosen()
{
    auto* song = engine().getCurrentSong();
    if (song == nullptr || mutedChannels == nullptr)
        return;

    // The list's item IDs are the channel numbers themselves, so the selection is stored as it is.
    song->midifileMutedChannels = mutedChannels->getSelectedIDs();
    for (int channel = 1; channel <= 16; ++channel)
    {
        const auto mute = song->midifileMutedChannels.contains (channel);
        // All sixteen channels are sent, not just the selected ones, so that a channel taken off
        // the list sounds again.
        engine().setMidiFileChannelMute (channel, mute);
        if (pianoRoll != nullptr)
            pianoRoll->channelMutes[channel] = mute;
    }

    // Drawn once for the sixteen channels.
    if (pianoRoll != nullptr)
        pianoRoll->redraw (true);
    pages().mixer->SetSongAsModified (*song);
}

void MidiFilePage::pianoRollClicked (float fraction)
{
    auto* song = engine().getCurrentSong();
    if (song == nullptr || ! engine().getMidiFilePlayer().isLoaded())
        return;

    // The fraction is held within the file: 0.25 of a 200 second file goes to 50 seconds, and 1.2
    // goes to its end.
    engine().setPlayPosition (juce::jlimit (0.0, 1.0, (double) fraction) * song->midifileLengthSeconds);
}

//==============================================================================
void MidiFilePage::SetupKaraokeScreen (bool external)
{
    auto* song = engine().getCurrentSong();
    if (song == nullptr)
        return;

    // Checked before anything is torn down, so a refusal leaves the present karaoke view as it is.
    // The flag in the song is cleared too; otherwise the next load would ask for the window again.
    if (external && song->videoEnable)
    {
        dialog().Open (VrnDialogWindow::message, "EXTERNAL WINDOW", "External Windows is already busy for Video output.",
                       nullptr, true);
        ui().Update ("btn_MidifileEdit_ExtScreen", 0.0, juce::dontSendNotification);
        song->karaokeExtScreen = false;
        return;
    }

    // Counted anew each time, because a display may have been connected or removed since the last
    // call.
    getNumberOfDisplays();

    // The old view leaves the external window (which stays, black) before it goes.
    auto& displays = *pages().video;
    if (karaokeView != nullptr)
        displays.releaseFromExternalWindow (*karaokeView);

    // Assigning the new view destroys the old one, and a JUCE component takes itself off its
    // parent when destroyed, so the page needs no removal. The cursor is reset because its line
    // belonged to the old view; the next frame then fills the new one.
    karaokeView = std::make_unique<HighlightTextComponent>();
    karaoke = {};

    // With a single display the view falls through to the page, but the song's karaokeExtScreen
    // stays on, so a later call with two displays uses the external window.
    if (external && displayCount > 1)
    {
        // It takes the window from the video, if the video was there.
        displays.showOnExternalDisplay (*karaokeView, song->karaokeDisplaySelect);
        return;
    }

    karaokeView->setBounds (5, 60, 1014, 600);
    if (auto* page = ui().getTabContentComponentByTabID (karaokePage))
        page->addAndMakeVisible (*karaokeView);
}

bool MidiFilePage::karaokeOnExternalDisplay() const
{
    auto* window = pages().video->getExternalWindow();
    return karaokeView != nullptr && window != nullptr && window->getContentComponent() == karaokeView.get();
}

int MidiFilePage::lineAt (const juce::Array<KaraokeLyric>& lines, double t)
{
    // The whole list is walked and the last match wins, with a start equal to t counting as begun.
    // For starts 2, 5 and 9, t = 5 gives index 1 and t = 1 gives -1.
    int found = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines.getReference (i).time <= t)
            found = i;
    return found;
}

void MidiFilePage::openKaraoke()
{
    auto* song = engine().getCurrentSong();
    if (song == nullptr || karaokeLines.isEmpty())
        return;

    SetupKaraokeScreen (song->karaokeExtScreen);
    if (karaokeView == nullptr)
        return;

    const auto line = lineAt (karaokeLines, engine().getPlayPositionSeconds());
    // Before the first line has begun the index is -1 and the new view stays empty until
    // refreshFrame reaches a line.
    if (line >= 0)
    {
        karaokeView->clear();
        karaokeView->text = karaokeLines.getReference (line).text;
        karaokeView->repaint();
    }

    // Asks where the view really is, not what the song's switch says: with one display, or when
    // the video refused the window, it is on the page and the page has to be opened.
    if (! karaokeOnExternalDisplay())
        ui().setCurrentTabByID (karaokePage);
}

bool MidiFilePage::karaokeShowing() const
{
    if (karaokeView == nullptr)
        return false;

    auto* page = ui().getTabContentComponentByTabID (karaokePage);
    // A view on the page counts as showing only while that page is the current one.
    if (karaokeView->getParentComponent() == page)
        return navigation().getCurrentPageID() == karaokePage;

    // Full screen on another display, unless its window was closed (hidden).
    return karaokeOnExternalDisplay() && pages().video->getExternalWindow()->isVisible();
}

//==============================================================================
void MidiFilePage::refreshFrame (double position)
{
    const auto& player = engine().getMidiFilePlayer();
    if (! player.isLoaded())
        return;

    if (pianoRoll != nullptr)
    {
        // The length is taken as at least 1, so an empty file does not divide by zero. Tick 480 of
        // 1920 gives 0.25.
        const auto fraction = (float) ((double) player.getCurrentTick() / (double) juce::jmax ((juce::int64) 1, player.getLengthInTicks()));
        // An unchanged position, as when playback is stopped, costs no repaint.
        if (fraction != pianoRoll->position)
        {
            pianoRoll->position = fraction;
            pianoRoll->repaint();
        }
    }

    // karaokeShowing is false without a view, so the view can be used below without another test.
    // While it is hidden the cursor is not stepped.
    if (karaokeLines.isEmpty() || ! karaokeShowing())
        return;

    auto& view = *karaokeView;
    const auto frame = karaoke.step (karaokeLines, karaokeSyllables, position, view.text);
    // Repaints only for a new line or a moved highlight, as this runs on every frame.
    if (frame.lineChanged || frame.highlightEnd != view.highlightEnd)
    {
        view.text = frame.text;
        // The highlight runs from the start of the line, so only its end moves.
        view.highlightStart = 0;
        view.highlightEnd = frame.highlightEnd;
        view.repaint();
    }
}

//==============================================================================
juce::File MidiFilePage::karaokeFileFor (TV2DataSets::SetListStructure& setList, TV2DataSets::SongStructure& song,
                                         juce::String& whyNot) const
{
    const auto folder = editor.getSongDocumentPathString (&setList, &song, &whyNot);
    if (folder.isEmpty())
        return {};

    // The song's name, made legal and short enough (never cut inside a
    // character) for one file name with its extension, and for the name of
    // the temporary copy it is written through ("." before, "_temp" and 8
    // digits after).
    const juce::String extension (".mid");
    // The room is 1 for the dot, 5 for "_temp" and 8 for the digits, 14 in all.
    constexpr size_t temporaryNameRoom = 14;
    auto name = MediaFolders::legalName (song.Name);
    // The limit counts UTF-8 bytes, not characters: with 4 for ".mid" and 14 for the temporary
    // copy, the name may take maxNameBytes less 18. A character of several bytes is dropped whole.
    while (name.isNotEmpty()
           && name.getNumBytesAsUTF8() + (size_t) extension.length() + temporaryNameRoom > MediaFolders::maxNameBytes)
        name = name.dropLastCharacters (1);
    name << extension;

    return MediaFolders::childFile (juce::File (folder), name);
}
