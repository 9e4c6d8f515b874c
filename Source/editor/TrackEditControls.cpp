// What the track-edit panel's controls do to the selected track: levels,
// switches, dynamics, the menu, routing, name, details and folder.
#include "editor/TrackEditPage.h"

#include "editor/ChannelStrip.h"
#include "editor/MixerPage.h"
#include "editor/PluginEditor.h"
#include "editor/ValueBubbles.h"
#include "engine/ChannelStripCore.h"
#include "engine/TV2EngineControl.h"
#include "library/LocalMediaFile.h"
#include "platform/UrlLauncher.h"
#include "ui/PluginUI.h"
#include "widgets/MobileStyleTextEditor.h"
#include "widgets/TimeLineX2.h"
#include "widgets/VrnCustomComboBox.h"
#include "widgets/VrnDialogWindow.h"

namespace
{
/** Stores value in a field; true when that changed it. */
template <typename T>
bool store (T& field, T value)
{
    // Compared before the assignment, since afterwards the two would be equal. Storing 0.8 over
    // 0.5 returns true, and storing 0.8 again returns false. A NaN differs from everything, itself
    // included, so it counts as a change each time.
    const bool changed = field != value;
    field = value;
    return changed;
}

/** Levels, switches and processing of one track, as the panel's menu
    resets, copies and pastes them (never name, file, ID, position or
    routing). */
bool copyChannelSettings (const TV2DataSets::TrackStructure& from, TV2DataSets::TrackStructure& to)
{
    // The flags are joined with |= because it evaluates its right side each time. With || the
    // first change found would skip the stores after it.
    bool changed = false;
    changed |= store (to.volume, from.volume);
    changed |= store (to.pan, from.pan);
    changed |= store (to.sendA, from.sendA);
    changed |= store (to.sendB, from.sendB);
    changed |= store (to.toggleMute, from.toggleMute);
    // Both mute fields of the target follow the source's toggleMute, which keeps them equal, as
    // the panel's mute switch does. The source's manualMute is not read.
    changed |= store (to.manualMute, from.toggleMute);
    changed |= store (to.toggleSolo, from.toggleSolo);
    changed |= store (to.toggleDyn, from.toggleDyn);
    changed |= store (to.toggleEq, from.toggleEq);
    return changed;
}
} // namespace

// The returned pointer leads into the block passed in, so writing through it changes that block.
// The same ID can therefore address the strip's copy and the track's copy in turn.
float* TrackEditPage::dynamicsParameter (TV2DataSets::DynamicsBlock& block, const juce::String& id)
{
    // First match wins: GateAttack and GateRelease come before Attack and Release.
    const std::pair<const char*, float*> rows[] = {
        { "Gate", &block.gateThreshold }, { "GateAttack", &block.gateAttack }, { "GateRelease", &block.gateRelease },
        { "Threshold", &block.threshold }, { "Ratio", &block.ratio },          { "Attack", &block.attack },
        { "Release", &block.release },     { "Gain", &block.makeupGain },      { "Limiter", &block.limiterThreshold },
    };

    // "sld_ChannelDyn_GateAttack" ends with "Attack" as well as "GateAttack", and only the row
    // order keeps it away from the compressor's attack. A new suffix that ends with an existing
    // one has to go above it.
    for (const auto& [suffix, field] : rows)
        if (id.endsWith (suffix))
            return field;

    return nullptr;
}

void TrackEditPage::channelSliderChanged (const juce::String& id, double value)
{
    auto* strip = selectedStrip;
    if (strip == nullptr || strip->track == nullptr)
        return;

    // Shown before any comparison, so a click that leaves the value as it was still brings up the
    // bubble.
    pages().valueBubbles->ShowBubbleForParameter (id, value);

    auto& track = *strip->track;
    const auto v = (float) value;
    bool changed = false;

    if (id.contains ("sld_ChannelDyn"))
    {
        // The processor works out its own values from the whole snapshot,
        // exactly as for a stored one; the strip is not refreshed.
        auto parameters = strip->core.dynamics.parameters;
        // An ID that names no known parameter falls through to the level tests below and ends with
        // the ordinary strip update.
        if (auto* field = dynamicsParameter (parameters, id))
        {
            // The change is judged against the strip's parameters, while the track's field is
            // written in either case. The second lookup needs no null check, because the same ID
            // has just matched.
            changed = store (*field, v);
            *dynamicsParameter (track.DynamicsData, id) = v;
            strip->core.dynamics.setSnapshot (parameters);
            if (changed)
                pages().mixer->doTrackAction (track.ID, "SongMarkedAsModified");
            return;
        }
    }

    // The four level tests are independent, but an ID has one ending, so at most one of them
    // stores anything.
    if (id.endsWith ("Volume"))
        changed |= store (track.volume, v);
    if (id.endsWith ("Pan"))
        changed |= store (track.pan, v);
    if (id.endsWith ("SendA"))
        changed |= store (track.sendA, v);
    if (id.endsWith ("SendB"))
        changed |= store (track.sendB, v);

    if (changed)
        pages().mixer->doTrackAction (track.ID, "SongMarkedAsModified");
    // Runs even when nothing changed; only the modified mark depends on the comparison.
    strip->Update (-1);
}

void TrackEditPage::channelSwitchChanged (const juce::String& id, double value)
{
    auto* strip = selectedStrip;
    if (strip == nullptr || strip->track == nullptr)
        return;

    auto& track = *strip->track;
    auto& mixer = *pages().mixer;
    // Anything above zero means on. The panel update shows these switches as 1.0 and 0.0, so both
    // directions agree.
    const bool on = value > 0.0;
    bool changed = false;

    if (id.endsWith ("Mute"))
    {
        // The new state is in the track before the MUTE action goes out, so code that handles the
        // action can read it there. The action is sent even if the switch already had this state.
        // Solo follows the same order.
        changed |= store (track.toggleMute, on);
        changed |= store (track.manualMute, on);
        mixer.doTrackAction (track.ID, "MUTE");
    }
    if (id.endsWith ("Solo"))
    {
        changed |= store (track.toggleSolo, on);
        mixer.doTrackAction (track.ID, "SOLO");
    }
    if (id.endsWith ("Dynamics"))
        changed |= store (track.toggleDyn, on);
    if (id.endsWith ("Equalizer"))
        changed |= store (track.toggleEq, on);

    if (changed)
        mixer.doTrackAction (track.ID, "SongMarkedAsModified");
    strip->Update (-1);
}

void TrackEditPage::selectTrackAtListItem (int item)
{
    auto* song = engine().getCurrentSong();
    if (song == nullptr)
        return;

    // Stays 0 when no track has the wanted position, and the EDIT action is then sent with that 0.
    int trackID = 0;
    // List items count from 1 and positions from 0, so item 3 selects the track with Position 2.
    // The search goes by Position, not by the order in the song's track list.
    for (const auto& track : song->tracks)
        if (track.Position == item - 1)
        {
            trackID = track.ID;
            break;
        }

    pages().mixer->doTrackAction (trackID, "EDIT");
}

//==============================================================================
void TrackEditPage::showTrackInfo()
{
    if (selectedStrip == nullptr || selectedStrip->track == nullptr)
        return;

    const auto& track = *selectedStrip->track;
    const auto file = localMediaFile (track.fileURL);
    // A URL that gives no local file still has a file name, which is shown instead.
    const auto fileName = file != juce::File() ? file.getFileName() : track.fileURL.getFileName();
    // The format is the text after the last dot in capitals: "Kick.wav" gives "WAV". A name
    // without a dot comes back whole and appears as the format too.
    const auto text = "Format: " + fileName.fromLastOccurrenceOf (".", false, false).toUpperCase()
                    + "\nFile: " + fileName
                    + "\nSample Rate:" + juce::String (juce::roundToInt (track.fileSampleRate))
                    + "\nBit Rate: " + juce::String (track.fileBitsPerSample)
                    + "\nChannels: " + juce::String (track.fileNumChannels)
                    + "\nDuration: " + TimeLineX2::SecondsToString (track.lengthSeconds);

    dialog().Open (VrnDialogWindow::selfClosingMessage, track.Name, text, nullptr, false);
}

void TrackEditPage::revealTrackFolder()
{
    if (selectedStrip == nullptr || selectedStrip->track == nullptr)
        return;

    // A URL without a local file gives an empty File, and then no folder is opened.
    const auto file = localMediaFile (selectedStrip->track->fileURL);
    if (file != juce::File())
        UrlLauncher::getDefault().revealFolder (file.getParentDirectory());
}

//==============================================================================
void TrackEditPage::channelMenu (int item)
{
    auto* strip = selectedStrip;
    auto* song = engine().getCurrentSong();
    // Other item numbers end here, so the final else branch below can only mean paste.
    if (strip == nullptr || strip->track == nullptr || song == nullptr || item < 1 || item > 3)
        return;

    auto& track = *strip->track;
    bool changed = false;

    if (item == 2)
    {
        // The whole track is copied, including its ID. Paste never applies the ID; it only uses it
        // to see that something was copied.
        trackClipboard = track;
        return;
    }

    if (item == 1)
    {
        // A freshly constructed track supplies the default levels and switches.
        changed = copyChannelSettings (TV2DataSets::TrackStructure(), track);
        // Both are copied before the engine's resets, so that comparing them afterwards tells
        // whether the reset altered the track.
        const auto dynamics = track.DynamicsData;
        const auto equaliser = track.EqualizerData;
        engine().setDynToDefault (&strip->core);
        engine().setEqToFlat (&strip->core);
        changed |= ! (dynamics == track.DynamicsData) || equaliser != track.EqualizerData;
    }
    else
    {
        // An empty clipboard leaves the strip, the song and the panel untouched.
        if (trackClipboard.ID == 0)
            return;

        changed = copyChannelSettings (trackClipboard, track);
        // This comparison has to precede the assignments below; once the clipboard's dynamics are
        // in the track, the difference can no longer be seen.
        changed |= ! (track.DynamicsData == trackClipboard.DynamicsData) || track.EqualizerData != trackClipboard.EqualizerData;
        MixerPage::setEqParametersFromCSVString (strip, trackClipboard.EqualizerData);
        // The equaliser settings go to the strip first, and the track then stores the text the
        // strip's equaliser gives back, not the clipboard's own string.
        track.EqualizerData = strip->equalizer->getEqParametersAsCSVString();
        track.DynamicsData = trackClipboard.DynamicsData;
        strip->core.dynamics.setSnapshot (track.DynamicsData);
    }

    strip->Update (-1);
    if (changed)
        pages().mixer->SetSongAsModified (*song);
    // Reset and paste alter values whose controls the user did not touch, so the panel has to be
    // shown afresh.
    editor.sendActionMessage ("UpdateTrackEditPanel");
}

void TrackEditPage::channelSubGroupsChanged()
{
    auto* strip = selectedStrip;
    if (strip == nullptr || strip->track == nullptr || trackSubGroups == nullptr)
        return;

    auto groups = trackSubGroups->getSelectedIDs();
    if (groups.isEmpty())
    {
        // A track keeps at least one output group. With nothing chosen, group 0 is added and also
        // selected in the list, so the display matches what is stored.
        groups.add (0);
        trackSubGroups->setSelectedIDs (groups);
    }

    auto& track = *strip->track;
    // Taken before the swap, after which groups holds the old selection.
    const bool changed = groups != track.OutputSubGroup;
    {
        // The copy is made before the lock: the audio thread only waits for the swap.
        const juce::SpinLock::ScopedLockType sl (strip->core.groupLock);
        // The old list ends up in groups, which outlives the lock's scope, so its memory is
        // released after the audio thread can go on.
        track.OutputSubGroup.swapWith (groups);
    }

    strip->Update (-1);
    if (changed)
        pages().mixer->doTrackAction (track.ID, "SongMarkedAsModified");
}

//==============================================================================
void TrackEditPage::askForTrackName()
{
    if (selectedStrip == nullptr || selectedStrip->track == nullptr)
        return;

    auto& form = editor.getTextForm ("Rename Channel:", selectedStrip->track->Name, "");
    // The track's ID is captured rather than the strip or track pointer, because either may be
    // gone when the text is confirmed.
    form.onTextConfirmed = [this, trackID = selectedStrip->track->ID] (const juce::String& text)
    { channelNameEntered (trackID, text); };
}

void TrackEditPage::channelNameEntered (int trackID, const juce::String& name)
{
    auto* song = engine().getCurrentSong();
    auto* track = song != nullptr ? MixerPage::findTrack (*song, trackID) : nullptr;
    if (track == nullptr)
        return;

    // Only a text of length zero is refused; a name made of spaces is accepted.
    if (name.isEmpty())
    {
        dialog().Open (VrnDialogWindow::selfClosingMessage, "MISSING NAME!", "Please insert a name for this Channel.",
                       nullptr, false);
        return;
    }

    track->Name = name;
    auto& mixer = *pages().mixer;
    // EDIT follows the rebuild so that the selection is made in the new mixer page. From here on
    // only the ID is used, not the track pointer found above.
    mixer.CreateMixer();
    mixer.doTrackAction (trackID, "EDIT");
    mixer.doTrackAction (trackID, "SongMarkedAsModified");
}
