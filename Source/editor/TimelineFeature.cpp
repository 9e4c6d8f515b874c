#include "editor/TimelineFeature.h"

#include "dsp/AudioFileFormats.h"
#include "dsp/StemLimits.h"
#include "editor/AllPages.h"
#include "editor/PluginEditor.h"
#include "engine/TV2EngineControl.h"
#include "ui/PluginUI.h"
#include "widgets/TimeLineX2.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
/** Two marker times count as the same within a millisecond. */
constexpr double sameTime = 0.001;

/** The song's length: its MIDI file or its longest track, whichever is longer. */
double songEnd (const TV2DataSets::SongStructure& song)
{
    return juce::jmax (song.maxLength, song.midifileLengthSeconds);
}
} // namespace

TimelineFeature::TimelineFeature (PluginProjectAudioProcessorEditor& owner)
    : EditorFeature (owner), timeline (std::make_unique<TimeLineX2> (true, true, true))
{
    AudioFileFormats::registerAll (formatManager);

    auto& t = *timeline;
    t.onCursorMoved = [this] (double seconds) { cursorMoved (seconds); };
    t.onFunctionButton = [this] (TimeLineX2::FunctButtons button, int value) { functionButton ((int) button, value); };
    t.onZoomChanged = [this] (float zoom) { zoomChanged (zoom); };
    t.onMarkerChanged = [this] (int index, float seconds, int op) { markerChanged (index, seconds, op); };
    t.onMarkerEdit = [this] (int index) { markerEdit (index); };
    t.paintWaveform = [this] (juce::Image* image) { drawWaveform (image); };
}

// The thumbnail goes before its cache and format manager.
TimelineFeature::~TimelineFeature()
{
    overlayThumbnail.reset();
}

juce::Component* TimelineFeature::getTimelineComponent() const noexcept
{
    return timeline.get();
}

void TimelineFeature::attach (EditorWidgets& widgets)
{
    markerPosition = widgets.find<juce::Label> ("lbl_EditMarker_Pos");
}

void TimelineFeature::place (EditorWidgets& widgets)
{
    timeline->setBounds (50, 0, widgets.getUI().getWidth() - 100, 100);

    if (auto* mainPage = widgets.findPage ("panel_main"))
        mainPage->addAndMakeVisible (*timeline);
}

void TimelineFeature::registerRoutes (UiEventRoutes& ui, EditorMessageRoutes& messages)
{
    // Every ID of the prefix ends the dispatch, matched or not.
    ui.addPrefix (UiRow::timelineButtons, "btn_TimeLine",
                  SuffixBranch (Chain::stop)
                      .on ("ZoomIn", [this] (const UiEvent&) { timeline->ZoomIn(); })
                      .on ("ZoomOut", [this] (const UiEvent&) { timeline->ZoomOut(); })
                      .on ("CursorLeft", [this] (const UiEvent&) { moveCursor (false); })
                      .on ("CursorRight", [this] (const UiEvent&) { moveCursor (true); }));

    ui.addIds (UiRow::transport, { "btn_MMC_PrevMarker", "btn_MMC_NextMarker" },
               [this] (const UiEvent& e)
               {
                   JumpToMarker (e.componentID == "btn_MMC_NextMarker" ? 1 : -1);
                   return Chain::stop;
               });

    messages.add (EditorMessage::PrevMarker, [this] (const juce::String&) { JumpToMarker (-1); });
    messages.add (EditorMessage::NextMarker, [this] (const juce::String&) { JumpToMarker (1); });
}

void TimelineFeature::setCursorPositionInSeconds (float seconds)
{
    timeline->setCursorPositionInSeconds (seconds);
}

//==============================================================================
void TimelineFeature::showSong()
{
    auto& t = *timeline;
    t.Setup (1.0f, 120.0f, 4, 4);
    t.markers.clear();
    t.Recalculate();

    auto* song = engine().getCurrentSong();
    if (song == nullptr || ! (songEnd (*song) > 0.0))
        return;

    for (const auto& marker : song->markers)
        t.markers.add ({ (float) marker.Time, marker.MarkerColor });

    if (engine().GetGlobalOption ("RestoreTimelineZoom", "0") == "0")
        song->timeLineZoom = 1.0f;

    t.Setup ((float) songEnd (*song), (float) song->Tempo, song->divBars, song->divBeats);
    t.displayType = song->timeLineType;
    t.followCursor = song->timeLineFollow;
    t.snapToRuler = song->timeLineSnap;
    t.zoom = juce::jlimit (1.0f, t.maxZoom, std::isfinite (song->timeLineZoom) ? song->timeLineZoom : 1.0f);
    t.Recalculate();
}

//==============================================================================
void TimelineFeature::cursorMoved (double seconds)
{
    auto x = seconds;
    auto* song = engine().getCurrentSong();

    // While playing, a click on a marker that jumps takes its jump; the jumps
    // chain in list order.
    if (song != nullptr && engine().isPlaying())
        for (const auto& marker : song->markers)
            if (std::abs (marker.Time - x) <= sameTime && marker.jumpEvent && marker.jumpToWhat == 0)
                x = marker.jumpToSeconds;

    engine().setPlayPosition (x);
}

void TimelineFeature::functionButton (int button, int value)
{
    auto* song = engine().getCurrentSong();
    if (song == nullptr)
        return;

    switch (button)
    {
        case TimeLineX2::DisplayTypeButton:
        {
            song->timeLineType = value;
            const auto edited = pages().markers->markerEditIndex;
            if (edited >= 0 && markerPosition != nullptr)
            {
                const auto& list = timeline->markers;
                const auto t = juce::isPositiveAndBelow (edited, list.size()) ? list.getReference (edited).seconds : 0.0f;
                markerPosition->setText (timeline->displayType == 1 ? timeline->getStringBarBeatFromPositionInSeconds (t)
                                                                    : TimeLineX2::SecondsToString (t),
                                         juce::dontSendNotification);
            }
            break;
        }
        case TimeLineX2::SnapButton:
            song->timeLineSnap = value > 0;
            break;
        case TimeLineX2::FollowButton:
            song->timeLineFollow = value > 0;
            break;
        default:
            break;
    }
}

void TimelineFeature::zoomChanged (float zoom)
{
    if (auto* song = engine().getCurrentSong())
        song->timeLineZoom = zoom;
}

void TimelineFeature::markerEdit (int index)
{
    pages().markers->StartEditMarker (index);
}

void TimelineFeature::SetSongAsModified()
{
    if (auto* song = engine().getCurrentSong())
        pages().mixer->SetSongAsModified (*song);
}

/*  The song's marker records follow the timeline: an added marker becomes a
    new record at the end, a deleted one goes (and no marker jumps to its time
    any more), and a timeline emptied of all markers empties the song. */
void TimelineFeature::markerChanged (int index, float seconds, int op)
{
    auto* song = engine().getCurrentSong();
    if (song == nullptr)
        return;

    SetSongAsModified();
    auto& markers = song->markers;
    auto& markerPage = *pages().markers;

    if (op == 1)
    {
        const auto removeAt = [&] (int i)
        {
            const auto t = markers[i].Time;
            for (auto& other : markers)
                if (std::abs (other.jumpToSeconds - t) <= sameTime)
                    other.jumpEvent = false;
            markers.remove (i);
        };

        if (timeline->markers.isEmpty())
        {
            while (! markers.isEmpty())
                removeAt (markers.size() - 1);
        }
        else if (juce::isPositiveAndBelow (index, markers.size()))
        {
            removeAt (index);
        }

        for (int i = 0; i < markers.size(); ++i)
            markers[i].ID = i;

        // The edited marker gone (or every marker): back to the main page.
        // A marker before it gone: the editor stays on it, one place on.
        if (const auto edited = markerPage.markerEditIndex; edited >= 0)
        {
            const auto shifted = index < edited ? edited - 1 : edited;
            if (index == edited || ! juce::isPositiveAndBelow (shifted, markers.size()))
            {
                markerPage.markerEditIndex = -1;
                navigation().showPage ("panel_main");
            }
            else if (shifted != edited)
            {
                markerPage.StartEditMarker (shifted);
            }
        }
    }
    else if (op == 0)
    {
        TV2DataSets::MarkerEventStruct marker;
        marker.Time = seconds;
        marker.ID = markers.size();
        marker.Name = "Enter new marker name";
        marker.MarkerColor = TV2DataSets::MarkerDefaultColor;
        marker.jumpEvent = false;
        marker.jumpToWhat = 0;
        marker.jumpToSeconds = -1.0;
        marker.textEvent = false;
        marker.textShow = true;
        marker.textFontHeight = 44.0f;
        marker.textColor = TV2DataSets::TextDefaultColor;
        marker.textEventDuration = 0.0;
        marker.midiEvent = false;
        markers.add (std::move (marker));
    }

    syncMarkersWithSong();

    if (juce::isPositiveAndBelow (markerPage.markerEditIndex, markers.size()))
        markerPage.FillMarkerJumpComboBox (markers[markerPage.markerEditIndex]);

    // Playback follows the markers as they are now.
    engine().updateMarkers();
}

void TimelineFeature::syncMarkersWithSong()
{
    auto* song = engine().getCurrentSong();
    if (song == nullptr)
        return;

    auto& shown = timeline->markers;
    bool same = shown.size() == song->markers.size();
    for (int i = 0; same && i < shown.size(); ++i)
        same = std::abs ((double) shown.getReference (i).seconds - song->markers[i].Time) <= sameTime;

    if (same)
        return;

    shown.clearQuick();
    for (const auto& marker : song->markers)
        shown.add ({ (float) marker.Time, marker.MarkerColor });
    timeline->selectedMarker = -1;
    timeline->DrawMarkers();
}

//==============================================================================
void TimelineFeature::showTrackWaveform (const juce::File& audioFile)
{
    overlayDrawnRange = {};
    overlayDrawnRange.imageGeneration = -1;
    overlayThumbnail = std::make_unique<juce::AudioThumbnail> (512, formatManager, thumbnailCache);

    // Opened with the strips' checks: the thumbnail reads the file in the
    // background with the framework's readers, which trust their headers.
    if (auto reader = StemLimits::openReader (formatManager, audioFile))
        overlayThumbnail->setReader (reader.release(), juce::FileInputSource (audioFile).hashCode());
    timeline->repaint();
}

void TimelineFeature::clearWaveform()
{
    overlayThumbnail.reset();
    overlayDrawnRange = {};
    overlayDrawnRange.imageGeneration = -1;
    timeline->repaint();
}

/*  The waveform of the visible range, drawn once per range (and again
    while the thumbnail is still reading its file, or when the timeline
    gave a new, empty image). */
void TimelineFeature::drawWaveform (juce::Image* image)
{
    if (image == nullptr || ! image->isValid())
        return;

    const auto& t = *timeline;
    const juce::Rectangle<int> band (0, 45, image->getWidth(), juce::jmax (0, image->getHeight() - 60));

    // Without a track the band is emptied once: the waveform of a track that
    // went (with its song) is not left behind on the next song's timeline.
    if (overlayThumbnail == nullptr)
    {
        if (overlayDrawnRange.imageGeneration != t.getWaveformImageGeneration())
        {
            image->clear (band);
            overlayDrawnRange = { -1.0f, 0.0f, t.getWaveformImageGeneration() };
        }
        return;
    }

    auto start = t.virtualWidth > 0.0f ? (float) t.scrollOffset * t.lengthSeconds / t.virtualWidth : 0.0f;
    const auto end = start + t.lengthSeconds / juce::jmax (1.0f, t.zoom);
    start = juce::jmax (0.0f, juce::jmin (start, end));

    const auto generation = t.getWaveformImageGeneration();
    if (start == overlayDrawnRange.start && end == overlayDrawnRange.end
        && generation == overlayDrawnRange.imageGeneration)
        return;

    image->clear (band);

    juce::Graphics g (*image);
    g.setColour (juce::Colour (0xff606058));
    for (int channel = 0; channel < overlayThumbnail->getNumChannels(); ++channel)
        overlayThumbnail->drawChannel (g, band, start, end, channel, 1.0f);

    if (overlayThumbnail->isFullyLoaded())
        overlayDrawnRange = { start, end, generation };
    else
        overlayDrawnRange.imageGeneration = -1;
}

//==============================================================================
/*  One beat back or forward in Measures (a position on a beat counts as that
    beat), the cursor step in Timecode; nothing in another display. The
    engine limits the position to the song. */
void TimelineFeature::moveCursor (bool forward)
{
    const auto& t = *timeline;
    const auto position = engine().getPlayPositionSeconds();

    if (t.displayType == 0)
    {
        engine().setPlayPosition (position + (forward ? cursorStep : -cursorStep));
        return;
    }

    if (t.displayType != 1 || ! (t.secondsPerBar > 0.0f && t.secondsPerBeat > 0.0f))
        return;

    const double barLength = t.secondsPerBar, beatLength = t.secondsPerBeat;
    const auto p = position + 0.00001;
    const auto bar = std::floor (p / barLength);
    const auto k = std::floor (p / beatLength) - t.beatsPerBar * bar;

    double target;
    if (forward)
        target = k + 1 >= t.beatsPerBar ? (bar + 1) * barLength : bar * barLength + (k + 1) * beatLength;
    else
        target = k <= 0 ? (bar - 1) * barLength + (t.beatsPerBar - 1) * beatLength : bar * barLength + (k - 1) * beatLength;

    engine().setPlayPosition (target);
}

/*  Stop points: the song start, every marker and the song end. From a stop
    point (within 1 ms), next goes to the following one and previous to the
    one before. On the marker editor page, with the option
    "AutoSelectMarkerEditor", the editor follows to the marker reached. */
void TimelineFeature::JumpToMarker (int direction)
{
    auto* song = engine().getCurrentSong();

    std::vector<double> stops { 0.0 };
    if (song != nullptr)
    {
        for (const auto& marker : song->markers)
            stops.push_back (marker.Time);
        stops.push_back (songEnd (*song));
    }
    std::sort (stops.begin(), stops.end());

    const auto p = engine().getPlayPositionSeconds();
    double target = -1.0;
    bool found = false;

    if (direction >= 1)
    {
        for (auto s : stops)
            if (p < s - sameTime)
            {
                target = s;
                found = true;
                break;
            }
    }
    else
    {
        for (auto it = stops.rbegin(); it != stops.rend(); ++it)
            if (p > *it + sameTime)
            {
                target = *it;
                found = true;
                break;
            }
    }

    if (! found)
        return;

    engine().setPlayPosition (target);
    timeline->setCursorPositionInSeconds ((float) target);

    int markerFound = -1;
    if (song != nullptr)
        for (int i = 0; i < song->markers.size() && markerFound < 0; ++i)
            if (song->markers[i].Time == target)
                markerFound = i;

    if (markerFound >= 0 && navigation().getCurrentPageID().contains ("panel_edit_marker")
        && engine().GetGlobalOption ("AutoSelectMarkerEditor", "0").getIntValue() > 0)
        pages().markers->StartEditMarker (markerFound);
}
