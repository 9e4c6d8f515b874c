#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The piano roll of the song's MIDI file: time left to right, pitch bottom
    to top, one colour per MIDI channel, brightness by velocity.

    The notes are drawn once into an image that may be up to ten times as
    wide as the roll (the horizontal zoom); a frame only copies the visible
    part of the image and draws the play bar. The file's notes are paired
    with their note-offs once, when the file is given; a zoom step or a
    hidden channel places them again on the image and draws the part on
    screen at once, the rest of the image as it scrolls into view. A drag scrolls the image, a
    click (a press that moves at most 2 pixels) reports the fraction of the
    whole roll under the pointer through onClick.

    Owned by the editor's MIDI-file page; message thread only. */
class MidifileViewerComponent : public juce::Component
{
public:
    MidifileViewerComponent();
    ~MidifileViewerComponent() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The background without a roll, the play bar, the roll's background,
        and the colour of channel 0 from which the sixteen channels' colours
        turn round the hue wheel. No repaint. */
    void setColors (juce::Colour background, juce::Colour cursor, juce::Colour roll, juce::Colour channelBase);

    /** Draws the notes of the file into a new image (keeping a copy of the
        file for redrawing after zoom and mute changes). A file without
        tracks keeps the roll as it was. */
    void ShowMidiEvents (juce::MidiFile file, bool repaintWhenDone);

    /** Scroll position 0..1 of the part wider than the roll. */
    void setOffsetX (float x);

    /** Zoom 0..1: the image is 1 to 10 roll widths wide. */
    void setZoomX (float z);

    /** Channel 1..16 hidden (true) or shown; the roll is redrawn. */
    void setMuteForChannel (int channel, bool mute);

    /** Draws the file it holds again, as ShowMidiEvents with a copy of it
        would (after channelMutes were changed directly). */
    void redraw (bool repaintWhenDone);

    /** Back to empty: no image, no file, play bar at 0, every channel shown. */
    void reset();

    /** The play position as a fraction of the file's length. */
    float position = 0.0f;

    /** Called on a click with the clicked fraction of the whole roll. */
    std::function<void (float)> onClick;

    juce::MidiFile midiFile;
    juce::Image image;
    float offsetX = 0.0f, pixelOffset = 0.0f;
    float zoomX = 0.0f, zoomFactor = 1.0f;

    juce::Colour backgroundColour, cursorColour, rollColour, channelBaseColour;
    juce::Colour channelColours[17];
    bool channelMutes[17] {};

    bool clickPending = false;
    int dragAnchorX = 0;

    /** A press that moves more than this many pixels is a drag, not a click. */
    static constexpr int clickSlop = 2;

    /** The widest image is this many roll widths (zoom 1). */
    static constexpr int maxZoomFactor = 10;

private:
    /** A note-on of the file in time order (the tracks merged), with the
        time of the note-off it pairs with; end < 0 for a note never ended. */
    struct Note
    {
        double start, end;
        int channel, number, velocity;
    };

    /** Merges the held file's tracks and pairs every note-on with its
        note-off once, in one pass; zoom and mute changes only draw. */
    void collectNotes();

    /** Makes image for the current zoom and places the collected notes on
        it (drawing the bands on screen); false when there is no note to
        draw (no event, or no note-on). */
    bool drawNotes();
    void placeNotes (int width, int height);
    void drawBands (int fromColumn, int toColumn);

    /** The image is drawn in bands of this many columns. */
    static constexpr int bandWidth = 256;

    struct Paint
    {
        juce::PixelARGB fill, edge;
        bool fillOpaque = false, edgeOpaque = false, made = false;
    };

    struct Placed
    {
        juce::Rectangle<float> area;
        int paint; // index into paints
    };

    std::vector<Note> notes;
    double firstTime = 0.0, lastTime = 0.0;
    bool hasEvents = false;
    int lowestNote = 127, highestNote = 0;

    // The pixels image shows: grown to the widest zoom when the roll first
    // gets wider than itself, then drawn over at every zoom step.
    juce::Image canvas;

    // The notes as placed on image (its zoom, the channels shown), the notes
    // that reach each band of it, and which bands hold their notes already.
    std::vector<Placed> placed;
    std::vector<Paint> paints;
    std::vector<std::vector<int>> bandNotes;
    std::vector<char> bandDrawn;
    bool outlined = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidifileViewerComponent)
};
