#pragma once

#include "widgets/TextFit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** A marker of the song timeline: its position from the song start and its
    colour. Index i of TimeLineX2::markers is the song's marker i. */
struct TimeLineMarker
{
    float seconds = 0.0f;
    juce::Colour colour;
};

/** The song timeline across the top of the main window: a ruler in bars and
    beats (Measures) or hours, minutes and seconds (Timecode), an optional
    waveform overview painted by the owner, the song's markers as numbered
    flags, the play cursor, a status line and a row of text buttons.

    It knows nothing of songs: the owner copies the song's length, tempo,
    metre, markers and view settings into it (Setup, then the public
    members and Recalculate) and hears what the user did through six
    callbacks. Clicks move the cursor, shift-clicks and double clicks add
    markers, ctrl-, alt- or right-clicks delete them, a drag of 6 pixels or
    more pans a zoomed view, the wheel and a two-finger pinch zoom, and the
    view follows the cursor while following is on.

    Drawing: the ruler and the markers are drawn into tiles of tileWidth
    virtual pixels, each drawn once and kept while they are near the visible
    window (at most maxCachedTiles of each layer), so memory stays bounded
    whatever the song's length and zoom, and scrolling draws only the tiles
    that come into view. The cursor is drawn straight onto the component.

    Coordinates: virtual x runs from 0 to virtualWidth over the whole song;
    view x = virtual x - scrollOffset. Message thread only. */
class TimeLineX2 : public juce::Component, public TextFit::Source
{
public:
    /** The first argument of onFunctionButton. */
    enum FunctButtons
    {
        DisplayTypeButton = 0, // value: the new displayType (1 Measures, 0 Timecode)
        SnapButton = 1,        // value: 1 on, 0 off
        FollowButton = 2       // value: 1 on, 0 off
    };

    /** A button that draws only its text, in a font as high as the button. */
    class TextSizedButton : public juce::Button, public TextFit::Source
    {
    public:
        explicit TextSizedButton (const juce::String& buttonText);

        /** Its text over the whole button. */
        juce::Array<TextFit::Slot> getTextSlots (bool everyState) const override;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

        juce::Colour textColour { 0xffff0000 };
        bool contrastWhenDown = false;
        juce::String text;
        int justification = juce::Justification::centred;
    };

    /** The hover read-out: a white line under the pointer and a label with
        its position, just above the bottom row so that it never covers the
        status line or the row's buttons. Never takes mouse clicks. */
    class TrackMousePaint : public juce::Component
    {
    public:
        TrackMousePaint();
        void paint (juce::Graphics& g) override;

        bool hidden = true;
        juce::String text;
        juce::Rectangle<int> labelBox;
        float lineX = 0.0f;
    };

    TimeLineX2 (bool showFunctionButtons, bool showTempoText, bool editableMarkers);
    ~TimeLineX2() override;

    //==============================================================================
    // The owner's side

    /** Sets the song's scale (length in seconds, tempo in quarter notes per
        minute, metre) and resets the zoom to 1. A length below 1 s (or not
        finite) counts as 1 s; a tempo or metre that is not positive counts as
        120 BPM or 4/4. */
    void Setup (float lengthSeconds, float bpm, int beatsPerBar, int beatUnit);

    /** Rebuilds the scales and the drawing for the current width, zoom,
        display type and markers. Call it after writing displayType, zoom,
        followCursor, snapToRuler or markers. */
    void Recalculate();

    /** Forget the drawn ruler (DrawTimeLine_*) or markers (DrawMarkers): they
        are drawn again at the next paint. */
    void DrawTimeLine_Measures();
    void DrawTimeLine_Timecode();
    void DrawMarkers();
    void DrawCursor();

    /** Recolours one marker; an index outside the list is ignored. */
    void setMarkerColor (int index, juce::Colour colour);

    /** Appends a marker at seconds (nothing on a song of 1 s or less); a
        marker within 0.1 s is selected and reported to onMarkerEdit instead. */
    void addMarkerAtSeconds (float seconds, bool = false);

    /** Removes marker index (all markers with all) and reports it once;
        a negative index does nothing, an index past the list removes nothing. */
    void delMarker (int index, bool all);

    void ZoomIn (bool = false);
    void ZoomOut (bool = false);

    /** Moves the play cursor (every display frame) and, while following,
        the view with it. */
    void setCursorPositionInSeconds (float seconds, bool = false);

    /** "%02d:%02d:%02d.%02d" of a position (hundredths cut). */
    static juce::String SecondsToString (double seconds, bool = false);

    /** "bar.beat" (both from 1) of a position at this timeline's tempo and metre. */
    juce::String getStringBarBeatFromPositionInSeconds (float seconds) const;

    /** The status line shown at the bottom left. */
    juce::String getStatusText() const;

    /** The status line in its font, from the left edge to the first button
        shown in the bottom row. */
    juce::Array<TextFit::Slot> getTextSlots (bool everyState) const override;

    /** Seconds at a view x, and the view x of seconds. */
    double secondsAtViewX (float viewX) const noexcept;
    float virtualXOfSeconds (double seconds) const noexcept;

    /** The largest scroll offset at the current zoom. */
    int maxScrollOffset() const noexcept;

    /** The position a click at view x goes to: snapped to the ruler (the
        whole second or the beat at or before it) when snapToRuler is on. */
    struct Snapped
    {
        float viewX = 0.0f;
        float seconds = 0.0f;
    };
    Snapped snapAtViewX (float viewX) const noexcept;

    /** Bytes held by the drawing (tiles and the waveform image). */
    size_t getImageMemoryBytes() const noexcept;

    /** Changes whenever the waveform image is replaced (then empty), so that
        an owner keeping track of what it drew there knows to draw again. */
    int getWaveformImageGeneration() const noexcept { return waveformGeneration; }

    //==============================================================================
    // juce::Component
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    juce::Array<TimeLineMarker> markers;

    std::function<void (double seconds)> onCursorMoved;
    std::function<void (int index, float seconds, int op)> onMarkerChanged; // op 0 added, 1 removed
    std::function<void (FunctButtons which, int value)> onFunctionButton;
    std::function<void (float zoom)> onZoomChanged;
    std::function<void (int index)> onMarkerEdit;
    std::function<void (juce::Image*)> paintWaveform;

    bool showFunctionButtons = true;
    bool showTempoText = true;
    bool editableMarkers = true;
    int displayType = 1; // 1 Measures, 0 Timecode; other values draw no ruler
    bool followCentred = true;
    bool followCursor = true;
    bool snapToRuler = true;
    int selectedMarker = -1;
    juce::Colour backgroundColour { 0xff303030 };
    float centreX = 0.0f;
    int mouseDownX = 0, mouseDownY = 0;
    bool isPanning = false;
    float zoomAnchorX = 0.0f;
    float lengthSeconds = 0.0f;
    int timecodeTickStep = 1;
    int timecodeLabelStep = 1;
    float bpm = 0.0f;
    int beatsPerBar = 0;
    int beatUnit = 0;
    float barCount = 0.0f;
    float secondsPerBar = 0.0f, secondsPerBeat = 0.0f;
    int barLabelStep = 1;
    float pixelsPerBar = 0.0f, pixelsPerBeat = 0.0f;
    bool showBeatTicks = false, showBeatNumbers = false;
    juce::String tempoText;
    juce::Font font;
    float bottomStripHeight = 20.0f;
    float timecodeLabelWidth = 0.0f;
    float barLabelWidth = 0.0f;

    std::unique_ptr<TextSizedButton> deleteButton, editButton, displayTypeButton, snapButton, followButton;
    std::unique_ptr<TrackMousePaint> hoverOverlay;

    float zoom = 1.0f;
    float zoomStep = 0.1f;
    float maxZoom = 50.0f;
    float pendingWheelDelta = 0.0f;
    float pixelsPerMinute = 0.0f;
    float pixelsPerSecond = 0.0f;
    float virtualWidth = 0.0f;
    int scrollOffset = 0;
    juce::Point<float> firstTouchPosition;
    float lastPinchDistance = 0.0f;
    int pressedSourceNumber = 0;
    bool pinchHappened = false;
    float cursorSeconds = 0.0f;
    float cursorX = 0.0f;
    float hoverX = -1.0f;
    float snappedHoverX = -1.0f;
    float snappedHoverSeconds = 0.0f;

    static constexpr int tileWidth = 256;
    static constexpr int maxCachedTiles = 12;
    static constexpr float markerMatchSeconds = 0.1f;
    static constexpr float markerPickSeconds = 0.25f;
    static constexpr int panThreshold = 6;

private:
    /** A drawn span [index * tileWidth, (index + 1) * tileWidth) of one layer. */
    struct Tile
    {
        int index = 0;
        juce::Image image;
        juce::Rectangle<int> content; // the part drawn on, in the tile's pixels
        juce::uint64 lastUsed = 0;
    };

    void drawRulerTile (juce::Graphics& g, int x0, int x1);
    juce::Rectangle<int> drawMarkerTile (juce::Graphics& g, int x0, int x1);
    void paintLayer (juce::Graphics& g, std::vector<Tile>& tiles, bool ruler);
    const Tile& tileFor (std::vector<Tile>& tiles, int index, bool ruler);
    void redrawRuler();
    void zoomBy (float delta);
    void layoutButtons();
    void updateHoverOverlay();
    void firstMarkerNear (float seconds);
    void clampScroll();
    bool hasScale() const noexcept;

    std::vector<Tile> rulerTiles, markerTiles;
    juce::uint64 paintCounter = 0;
    juce::Image waveformImage;
    int waveformGeneration = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeLineX2)
};
