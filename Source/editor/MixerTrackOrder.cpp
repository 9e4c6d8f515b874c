// The mixer page's track commands, track reordering and the selected
// track's waveform on the timeline.
#include "editor/MixerPage.h"

#include "editor/AllPages.h"
#include "editor/ChannelStrip.h"
#include "editor/PluginEditor.h"
#include "engine/ChannelStripCore.h"
#include "engine/TV2EngineControl.h"
#include "library/LocalMediaFile.h"
#include "ui/PluginUI.h"
#include "widgets/VrnCustomComboBox.h"

#include <algorithm>
#include <cmath>

namespace
{
juce::Rectangle<int> slotBounds (int index)
{
    return { index * MixerPage::stripPitch, MixerPage::stripTop, MixerPage::stripWidth, MixerPage::stripHeight };
}

/** The slot whose strip area holds x (a strip's centre), or -1 between slots. */
int slotAt (int x)
{
    if (x < 0)
        return -1;

    const auto slot = x / MixerPage::stripPitch;
    return x - slot * MixerPage::stripPitch < MixerPage::stripWidth ? slot : -1;
}

/** Slides a strip to its slot: a snapshot moves while the strip is hidden. */
void animateToSlot (TVChannelStrip& strip, int index)
{
    strip.animator.animateComponent (&strip, slotBounds (index), 1.0f, MixerPage::reorderAnimationMs, true, 0.0, 0.0);
}
} // namespace

TV2DataSets::TrackStructure* MixerPage::findTrack (TV2DataSets::SongStructure& song, int trackId)
{
    for (auto& track : song.tracks)
        if (track.ID == trackId)
            return &track;
    return nullptr;
}

TVChannelStrip* MixerPage::findStrip (int trackId) const
{
    for (auto* strip : channelStrips)
        if (strip->track != nullptr && strip->track->ID == trackId)
            return strip;
    return nullptr;
}

//==============================================================================
void MixerPage::doTrackAction (int trackId, const juce::String& command)
{
    auto* song = engine().getCurrentSong();
    if (song == nullptr)
        return;

    if (command == "SongMarkedAsModified")
    {
        SetSongAsModified (*song);
        return;
    }

    auto* track = findTrack (*song, trackId);
    if (track == nullptr)
        return;

    if (command == "STARTDRAG")
    {
        if (! trackReorderMode)
            TrackModifyOrderStartStop (nullptr, true);
    }
    else if (command == "SELECT")
    {
        if (overlayTrackId == trackId)
            return;

        for (auto* strip : channelStrips)
        {
            strip->isSelected = strip->track->ID == trackId;
            strip->repaint();
        }

        overlayTrackId = trackId;
        OverlaySelectedTrackWaveform (track);
    }
    else if (command == "EDIT")
    {
        // The track-edit page shows it (with the spectrum over its
        // equaliser, as the engine's selected track) and its waveform.
        editTrack (trackId);
        editor.sendActionMessage ("UpdateTrackEditPanel");
        overlayTrackId = trackId;
        OverlaySelectedTrackWaveform (track);
    }
    else if (command == "EQ_EDITED")
    {
        if (auto* strip = findStrip (trackId))
        {
            track->EqualizerData = strip->equalizer->getEqParametersAsCSVString();
            SetSongAsModified (*song);
        }
    }
    else
    {
        doTrackCommand (*track, command);
    }
}

void MixerPage::OverlaySelectedTrackWaveform (TV2DataSets::TrackStructure* track)
{
    if (track != nullptr)
        pages().timeline->showTrackWaveform (localMediaFile (track->fileURL));
}

//==============================================================================
void MixerPage::setSwapButtonLit (bool lit)
{
    if (auto* button = ui().getChildComponentByID ("btn_Mixer_SwapTracks"))
        button->setAlpha (lit ? 1.0f : 191.0f / 255.0f);
}

void MixerPage::TrackModifyOrderStartStop (TVChannelStrip* dropped, bool start)
{
    // Leaving the mode always leaves it; only a song of two tracks enters it.
    auto* song = engine().getCurrentSong();
    if (song == nullptr || song->tracks.size() < 2)
    {
        if (! start)
            trackReorderMode = false;
        return;
    }

    trackReorderMode = start;
    for (auto* strip : channelStrips)
    {
        strip->reorderMode = start;
        strip->setViewportIgnoreDragFlag (start);
        if (start)
            strip->wobblePhase = std::sin (0.1f * (float) strip->track->Position);
        else
            strip->setTransform ({});
        strip->repaint();
    }

    setSwapButtonLit (start);

    if (dropped == nullptr || start)
        return;

    // The dropped strip lands in the slot under its centre, when that is a
    // slot of another strip and the centre is inside the strip row; the
    // strips between move one slot towards where it came from.
    const auto centreY = dropped->getY() + dropped->getHeight() / 2;
    const auto slot = slotAt (dropped->getX() + dropped->getWidth() / 2);
    TVChannelStrip* target = nullptr;
    if (centreY >= stripTop && centreY < stripTop + stripHeight && slot >= 0)
        for (auto* strip : channelStrips)
            if (strip->core.stripIndex == slot)
            {
                target = strip;
                break;
            }

    if (target != nullptr && target->track->ID > 0 && target->track->ID != dropped->track->ID)
    {
        const auto from = channelStrips.indexOf (dropped);
        const auto to = channelStrips.indexOf (target);
        const auto targetIndex = target->core.stripIndex;

        if (from > to)
            for (int i = to; i < from; ++i)
                channelStrips[i]->core.stripIndex = channelStrips[i + 1]->core.stripIndex;
        else
            for (int i = to; i > from; --i)
                channelStrips[i]->core.stripIndex = channelStrips[i - 1]->core.stripIndex;

        dropped->core.stripIndex = targetIndex;

        // The engine's list under its callback lock, the page's alike.
        engine().sortChannelStrips();
        std::stable_sort (channelStrips.begin(), channelStrips.end(),
                          [] (const TVChannelStrip* a, const TVChannelStrip* b)
                          { return a->core.stripIndex < b->core.stripIndex; });

        SetSongAsModified (*song);
    }

    renumberAndAnimateStrips();
    TrackModifyOrderStartStop (nullptr, true);
}

// Every drop: the tracks take their page order as positions, the strips
// their numbers and slots, the track-edit page's list their names.
void MixerPage::renumberAndAnimateStrips()
{
    auto* trackList = pages().trackEdit->trackList;
    if (trackList != nullptr)
        trackList->clear();

    for (int j = 0; j < channelStrips.size(); ++j)
    {
        auto* strip = channelStrips[j];
        strip->track->Position = j;
        strip->Update (j);
        animateToSlot (*strip, j);
        if (trackList != nullptr)
            trackList->addItem (strip->track->Name, j + 1, true, juce::Colours::transparentBlack);
    }
}

/*  The slot test is the drop's (the 102-unit pitch), so the strips make
    room exactly where the drop would land. */
void MixerPage::stripDragHandler (TVChannelStrip* dragged)
{
    if (dragged == nullptr)
        return;

    const auto k = slotAt (dragged->getX() + dragged->getWidth() / 2);
    if (juce::isPositiveAndBelow (k, channelStrips.size()))
    {
        const auto d = dragged->core.stripIndex;
        for (auto* strip : channelStrips)
        {
            if (strip == dragged)
                continue;

            const auto p = strip->core.stripIndex;
            const auto aim = (k <= p && p < d) ? p + 1 : ((d < p && p <= k) ? p - 1 : p);
            if (! strip->animator.isAnimating (strip))
                animateToSlot (*strip, aim);
        }
    }

    // One scroll step per drag event when the strip nears an edge.
    if (mixerViewport == nullptr || mixerViewport->getParentComponent() == nullptr)
        return;

    // The strip's left edge against the viewport's edges, in the viewport's
    // own coordinates (the same comparison as in the main UI's).
    const auto x = mixerViewport->getLocalPoint (dragged, juce::Point<int>()).x + 50;
    auto position = mixerViewport->getViewPosition();
    if (x < 0)
        position.x -= scrollStep;
    else if (x > mixerViewport->getWidth())
        position.x += scrollStep;
    else
        return;

    const auto maxX = juce::jmax (0, mixerContent->getWidth() - mixerViewport->getViewWidth());
    mixerViewport->setViewPosition (juce::jlimit (0, maxX, position.x), 0);
}
