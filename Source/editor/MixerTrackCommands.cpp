// The mixer page's commands that change the set of tracks or their states:
// details, removal, solo and mute, relinking a missing file.
#include "editor/MixerPage.h"

#include "editor/AllPages.h"
#include "editor/ChannelStrip.h"
#include "editor/PluginEditor.h"
#include "editor/ValueBubbles.h"
#include "engine/TV2EngineControl.h"
#include "library/LocalMediaFile.h"
#include "library/MediaFolders.h"
#include "ui/PluginUI.h"
#include "widgets/VrnDialogWindow.h"

#include <juce_gui_extra/juce_gui_extra.h>

using TV2DataSets::SongStructure;
using TV2DataSets::TrackStructure;

namespace
{
constexpr int bubbleMs = 5000;

// Decides both solo paths: applySolo falls back to the manual mutes when this is false, and
// applyMute then leaves the mute switch as it was set.
bool anySoloed (const SongStructure& song)
{
    for (const auto& track : song.tracks)
        if (track.toggleSolo)
            return true;
    return false;
}
} // namespace

//==============================================================================
void MixerPage::applySolo (SongStructure& song, int trackId, bool soloesAddUp)
{
    auto* changed = findTrack (song, trackId);
    if (changed == nullptr)
        return;

    // Solo logic overwrites toggleMute but never manualMute, so the hand-set state survives any
    // number of solo changes and can be copied back here.
    const auto backToManualMutes = [&song]
    {
        for (auto& track : song.tracks)
            track.toggleMute = track.manualMute;
    };

    if (soloesAddUp)
    {
        // The changed track's toggleSolo must already hold its new value on entry. Switching off
        // the last solo therefore leaves an empty set here and restores the manual mutes.
        if (! anySoloed (song))
            return backToManualMutes();

        // With tracks 1, 2 and 3 and solos on 1 and 3, toggleMute becomes false, true, false. A
        // soloed track plays even if it was muted by hand.
        for (auto& track : song.tracks)
            track.toggleMute = ! track.toggleSolo;
        return;
    }

    // One solo at a time: the track just soloed, or else the one still
    // soloed (a mute change while another track holds the solo keeps it).
    const TrackStructure* soloed = changed->toggleSolo ? changed : nullptr;
    // The null test in the condition makes the first soloed track in song order win. If several
    // solos are still set from the adding-up mode, the others are cleared below.
    for (const auto& track : song.tracks)
        if (soloed == nullptr && track.toggleSolo)
            soloed = &track;

    if (soloed == nullptr)
        return backToManualMutes();

    // Example: 1 holds the solo and 2 is soloed. Both switches are on at entry, the changed track
    // 2 is chosen, and the loop clears the solo of 1 and mutes every track but 2.
    const auto soloedId = soloed->ID;
    for (auto& track : song.tracks)
    {
        track.toggleSolo = track.ID == soloedId;
        track.toggleMute = track.ID != soloedId;
    }
}

// Expects toggleMute to hold its new value already, and does not write manualMute.
void MixerPage::applyMute (SongStructure& song, int trackId, bool soloesAddUp)
{
    auto* track = findTrack (song, trackId);
    if (track == nullptr || ! anySoloed (song))
        return;

    // With solos adding up on 1 and 2, muting 2 leaves only 1 soloed, so 2 and 3 are muted. Muting
    // the only soloed track empties the set, and applySolo then returns every track, this one
    // included, to its manual mute. With one solo at a time, unmuting 3 while 1 is soloed moves
    // the solo to 3.
    track->toggleSolo = ! track->toggleMute;
    applySolo (song, trackId, soloesAddUp);
}

/*  The toggle-all buttons, every strip and the track-edit panel's mute
    show the records as they are now. */
void MixerPage::refreshSoloState()
{
    auto* song = engine().getCurrentSong();
    if (song == nullptr)
        return;

    // A song without tracks leaves both flags false, so both buttons go dark.
    bool anyMute = false, anySolo = false;
    for (const auto& track : song->tracks)
    {
        anyMute = anyMute || track.toggleMute;
        anySolo = anySolo || track.toggleSolo;
    }

    show ("btn_Mixer_ToggleAllMute", anyMute ? 1.0 : 0.0);
    show ("btn_Mixer_ToggleAllSolo", anySolo ? 1.0 : 0.0);

    // Every strip is updated, not just the one clicked, because one solo change can rewrite the
    // mute of all tracks.
    for (auto* strip : channelStrips)
        strip->Update (-1);

    if (auto* trackEdit = pages().trackEdit.get(); trackEdit != nullptr && trackEdit->selectedStrip != nullptr
                                                    && trackEdit->selectedStrip->track != nullptr)
        show ("btn_Channel_Mute", trackEdit->selectedStrip->track->toggleMute ? 1.0 : 0.0);
}

//==============================================================================
juce::String MixerPage::trackDetailsText (const TrackStructure& track)
{
    const auto file = localMediaFile (track.fileURL);
    // A link that gives no local file is shown as its URL text, without the query parameters.
    const auto path = file != juce::File() ? file.getFullPathName() : track.fileURL.toString (false);
    // Position counts from 0, so the first track reads "Track 1".
    return "Track " + juce::String (track.Position + 1) + ": " + track.Name + "\n\nFile: " + path;
}

void MixerPage::showTrackDetails (const TrackStructure& track)
{
    juce::AttributedString text;
    text.append (trackDetailsText (track), juce::Font (15.0f), juce::Colours::white);
    text.setWordWrap (juce::AttributedString::byWord);

    auto& mainUI = ui();
    // Replacing the pointer deletes a bubble that is still open, so there is at most one. The page
    // owns it; the main UI is only its parent component.
    detailsBubble = std::make_unique<juce::BubbleMessageComponent> (0);
    mainUI.addChildComponent (*detailsBubble);
    // The press position is stored in the editor's coordinates and has to be converted to the main
    // UI's, where the bubble lives.
    ValueBubbles::showAbovePress (*detailsBubble, text, mainUI.getLocalPoint (&editor, editor.lastMousePosition), bubbleMs);
}

//==============================================================================
void MixerPage::askToRemoveTrack (int trackId)
{
    auto* song = engine().getCurrentSong();
    if (song == nullptr || findTrack (*song, trackId) == nullptr)
        return;

    // The answer comes later, so the callback keeps the song's UUID and the track's ID instead of
    // pointers, and removeTracks looks both up again.
    dialog().Open (VrnDialogWindow::question, "REMOVE THIS TRACK?", "Are you sure you want to remove this track?",
                   [this, uuid = song->UUID, trackId] (bool ok)
                   {
                       if (ok)
                           removeTracks (uuid, trackId, false);
                   },
                   true);
}

void MixerPage::RemoveAllFilesFromSong()
{
    auto* song = engine().getCurrentSong();
    if (song == nullptr)
        return;

    dialog().Open (VrnDialogWindow::question, "REMOVE ALL FILES?",
                   "Are you sure you want to remove all tracks from this songs?",
                   [this, uuid = song->UUID] (bool ok)
                   {
                       // The track ID 0 is a filler: with all set, removeTracks does not read it.
                       if (ok)
                           removeTracks (uuid, 0, true);
                   },
                   true);
}

void MixerPage::releaseStrips()
{
    deleteStrips();
}

/*  The audio thread is kept out and every strip (with its streaming
    thread) is gone before a track record is erased; the rebuild lets the
    audio in again. The audio files stay on disk. */
void MixerPage::removeTracks (const juce::String& songUUID, int trackId, bool all)
{
    auto& e = engine();
    auto* song = e.getCurrentSong();
    // If another song became current while the question was open, nothing is removed.
    if (song == nullptr || song->UUID != songUUID)
        return;

    auto* track = all ? nullptr : findTrack (*song, trackId);
    if (! all && track == nullptr)
        return;

    // Both early returns lie above this line, so each begin is matched by the end below. A new
    // return between the two would break that pairing.
    e.beginStripRebuild();
    releaseStrips();

    if (all)
        song->tracks.clear();
    else
        song->tracks.removeObject (track);

    song->modified = true;
    CreateMixer();
    e.endStripRebuild();
    pages().setList->updateSongCard (song->ID);
}

//==============================================================================
bool MixerPage::relinkTrack (int trackId, const juce::File& chosen)
{
    // Changes only the links in the records; the caller rebuilds the page and marks the song
    // modified.
    auto* song = engine().getCurrentSong();
    auto* track = song != nullptr ? findTrack (*song, trackId) : nullptr;
    if (track == nullptr)
        return false;

    track->fileURL = juce::URL (chosen);

    // Other missing files found beside it by their own file names, whatever
    // their links are: a path of this machine or another's, a relative
    // path, a web link.
    const auto folder = chosen.getParentDirectory();
    for (auto& other : song->tracks)
    {
        // Tracks whose file is still found keep their link, even when the chosen folder holds a
        // file of the same name.
        if (&other == track || localMediaFile (other.fileURL).existsAsFile())
            continue;

        const auto candidate = MediaFolders::childFile (folder, mediaFileName (other.fileURL));
        if (candidate.existsAsFile())
            other.fileURL = juce::URL (candidate);
    }

    lastFoundFolder = folder;
    return true;
}

juce::File MixerPage::missingFileStart (const juce::URL& link, const juce::File& lastFound)
{
    // What is left of a stored location that is gone: its nearest folder
    // that still exists, short of the filesystem's root.
    const auto nearestExisting = [] (juce::File folder)
    {
        // For /Media/Show/Audio with only /Media left, the walk tries Audio, then Show, and
        // returns /Media. If nothing below the root exists, the result is File().
        for (; folder != juce::File() && ! folder.isRoot(); folder = folder.getParentDirectory())
            if (folder.isDirectory())
                return folder;
        return juce::File();
    };

    const auto stored = localMediaFile (link).getParentDirectory();
    auto folder = stored.isDirectory()      ? stored
                  : lastFound.isDirectory() ? lastFound
                                            : nearestExisting (stored);
    if (folder == juce::File())
        folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    // When no child file can be formed from the link's name, the chooser starts at the folder
    // itself.
    const auto proposed = MediaFolders::childFile (folder, mediaFileName (link));
    return proposed != juce::File() ? proposed : folder;
}

void MixerPage::doTrackCommand (TrackStructure& track, const juce::String& command)
{
    auto* song = engine().getCurrentSong();
    if (song == nullptr)
        return;

    // Solos add up unless the option is exactly "0"; an unset option counts as "1".
    const bool soloesAddUp = engine().GetGlobalOption ("MixerSoloMode", "1") != "0";
    // Copied because the dialog and chooser callbacks may run after the track record is gone.
    const auto trackId = track.ID;

    if (command == "NAME")
        showTrackDetails (track);
    else if (command == "REMOVE")
        askToRemoveTrack (trackId);
    else if (command == "SOLO")
    {
        applySolo (*song, trackId, soloesAddUp);
        refreshSoloState();
    }
    else if (command == "MUTE")
    {
        applyMute (*song, trackId, soloesAddUp);
        refreshSoloState();
    }
    else if (command == "FIND_FILE")
    {
        chooseFile ("Select missing file", missingFileStart (track.fileURL, lastFoundFolder), "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg",
                    [this, uuid = song->UUID, trackId] (const juce::File& chosen)
                    {
                        // An empty choice means the chooser was cancelled, and a different UUID
                        // means the song changed meanwhile; either way no link is touched.
                        auto* current = engine().getCurrentSong();
                        if (chosen == juce::File() || current == nullptr || current->UUID != uuid)
                            return;

                        if (relinkTrack (trackId, chosen))
                        {
                            // The rebuild follows the relink so that the strips are made from the
                            // new links, including those of other tracks found in the same folder.
                            CreateMixer();
                            if (auto* s = engine().getCurrentSong())
                                SetSongAsModified (*s);
                        }
                    });
    }
}
