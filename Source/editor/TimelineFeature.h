#pragma once

#include "editor/EditorFeature.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

class TimeLineX2;

/** The song timeline and what it drives: the one TimeLineX2 across the top
    of the nine timeline pages and its six callbacks (the cursor moves the
    play position, through marker jumps while playing; the switches and the
    zoom go into the song; added and deleted markers keep the song's marker
    list in step; the selected track's waveform is drawn behind the
    markers), the zoom and cursor buttons beside it, and marker navigation
    (previous and next marker from the transport buttons, the arrow keys,
    the MIDI map and MIDI Machine Control).

    The song's marker list is the one that counts: after every marker change
    reported by the timeline, a timeline list that no longer matches it is
    refilled from it.
    Owned by the editor; message thread only. */
class TimelineFeature : public EditorFeature
{
public:
    explicit TimelineFeature (PluginProjectAudioProcessorEditor& editor);
    ~TimelineFeature() override;

    void attach (EditorWidgets& widgets) override;
    void registerRoutes (UiEventRoutes& ui, EditorMessageRoutes& messages) override;

    /** Places the timeline at (50, 0, main UI width - 100, 100) on the main page. */
    void place (EditorWidgets& widgets);

    /** The component the page navigation moves with the timeline controls. */
    juce::Component* getTimelineComponent() const noexcept;
    TimeLineX2& getTimeline() noexcept { return *timeline; }

    /** The frame refresh's step: the timeline's cursor follows the position. */
    void setCursorPositionInSeconds (float seconds);

    /** Shows the current song on the timeline: cleared first (1 s at 120 BPM
        in 4/4, no markers); a song with a length gets its markers, scale and
        stored view settings (the stored zoom only with the option
        "RestoreTimelineZoom"). */
    void showSong();

    /** Moves the play position to the previous (direction below 1) or next
        stop point: the song start, every marker and the song end. */
    void JumpToMarker (int direction);

    /** The cursor buttons: one beat (Measures) or cursorStep (Timecode). */
    void moveCursor (bool forward);

    /** The selected track's waveform behind the markers (512 samples per
        point, read in the background); a missing file, or one a strip would
        refuse, draws nothing. */
    void showTrackWaveform (const juce::File& audioFile);
    void clearWaveform();

    /** Seconds moved by the cursor buttons in timecode display (the keyboard
        sets it: 0.1 with Command, 1.0 without). */
    double cursorStep = 0.1;

    //==============================================================================
    // What the timeline reports (its callbacks)

    void cursorMoved (double seconds);
    void functionButton (int button, int value);
    void zoomChanged (float zoom);
    void markerChanged (int index, float seconds, int op);
    void markerEdit (int index);
    void drawWaveform (juce::Image* image);

    /** What the waveform drawing last put into the timeline's image. */
    struct DrawnRange
    {
        float start = 0.0f, end = 0.0f;
        int imageGeneration = -1;
    };
    DrawnRange overlayDrawnRange;

    juce::AudioThumbnail* getThumbnail() const noexcept { return overlayThumbnail.get(); }

    /** Marks the current song modified and lights the file buttons. */
    void SetSongAsModified();

private:
    void syncMarkersWithSong();

    std::unique_ptr<TimeLineX2> timeline;
    juce::Label* markerPosition = nullptr; // lbl_EditMarker_Pos

    juce::AudioFormatManager formatManager;
    juce::AudioThumbnailCache thumbnailCache { 32 };
    std::unique_ptr<juce::AudioThumbnail> overlayThumbnail;

    JUCE_DECLARE_NON_COPYABLE (TimelineFeature)
};
