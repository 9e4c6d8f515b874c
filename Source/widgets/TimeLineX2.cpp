/*
 * Draws a song's timeline with ruler, waveform, markers and cursor, and turns mouse and touch
 * input into cursor moves, marker edits, panning and zooming. Positions live in a virtual space as
 * wide as the component times zoom; subtracting scrollOffset gives the x on screen. Setup takes
 * the song's length and metre and calls Recalculate, which derives scales, label steps and scroll
 * position from zoom and size and empties the tile caches. paint then fills missing ruler and
 * marker tiles and copies the visible ones. The callbacks tell the owner about changes the user
 * makes, and marker indexes are shared with it.
 */
#include "widgets/TimeLineX2.h"

#include "library/TV2DataSets.h"
#include "library/TimeText.h"

#include <cmath>
#include <tuple>

namespace
{
const juce::Colour lightBlue { 0xffadd8e6 };
const juce::Colour yellow { 0xffffff00 };
const juce::Colour lightGrey { 0xffd3d3d3 };
const juce::Colour lightYellow { 0xffffffe0 };
const juce::Colour tickColour { 0xffa0a0a0 };
const juce::Colour smallNumberColour { 0xff797070 };
const juce::Colour switchOff { 0xff808080 };

/** A step or count computed from a ratio: truncated, and kept within int
    range whatever the song's length or the width (an empty scale gives 1). */
int truncatedCount (double value) noexcept
{
    // Limited before the cast, because converting a double outside int's range is undefined. A
    // non-finite value gives 0, to which the step calculations add 1, so no step is ever 0 when
    // used as a divisor.
    return std::isfinite (value) ? (int) juce::jlimit (0.0, 1.0e9, value) : 0;
}

/** The text of a position held as a float: the float's nearest tenth of a
    millisecond is the position meant (65.2f is 65.19999695 as a double,
    which would read 00:01:05.19). */
juce::String floatSecondsText (float seconds)
{
    return TimeText::secondsToTimecode (std::round ((double) seconds * 10000.0) / 10000.0);
}

juce::String hoursMinutesSeconds (int seconds)
{
    // 3725 seconds give 1, 62 % 60 = 2 and 5, hence 01:02:05.
    return juce::String::formatted ("%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}
} // namespace

//==============================================================================
TimeLineX2::TextSizedButton::TextSizedButton (const juce::String& buttonText)
    : juce::Button (buttonText), text (buttonText)
{
}

void TimeLineX2::TextSizedButton::mouseEnter (const juce::MouseEvent& e)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The base call keeps the button's over and down states going.
    juce::Button::mouseEnter (e);
}

void TimeLineX2::TextSizedButton::mouseExit (const juce::MouseEvent& e)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    juce::Button::mouseExit (e);
}

void TimeLineX2::TextSizedButton::paintButton (juce::Graphics& g, bool, bool isButtonDown)
{
    auto colour = textColour;
    if (contrastWhenDown && isButtonDown)
        colour = colour.contrasting (0.2f);

    g.setColour (colour);
    // The font is as high as the button, so setBounds also decides the text size.
    g.setFont (juce::Font ((float) getHeight()));
    g.drawFittedText (text, getLocalBounds(), juce::Justification (justification), 1, 0.0f);
}

juce::Array<TextFit::Slot> TimeLineX2::TextSizedButton::getTextSlots (bool) const
{
    juce::Array<TextFit::Slot> slots;
    // Must describe the same font, bounds, justification and line limit that paintButton uses, or
    // a fit check would measure something other than what is drawn.
    if (text.trim().isNotEmpty())
        slots.add ({ text, juce::Font ((float) getHeight()), getLocalBounds().toFloat(), 1,
                     juce::Justification (justification) });
    return slots;
}

TimeLineX2::TrackMousePaint::TrackMousePaint()
{
    // The overlay covers the whole timeline; clicks have to pass through it to the buttons and the
    // timeline underneath.
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
}

void TimeLineX2::TrackMousePaint::paint (juce::Graphics& g)
{
    if (hidden)
        return;

    g.setColour (juce::Colour (0xf0ffffff));
    // The line ends at the bottom of the time box and so stays out of the strip below it.
    g.drawLine (lineX, 0.0f, lineX, (float) labelBox.getBottom(), 2.0f);
    g.fillRect (labelBox);
    g.setColour (juce::Colours::black);
    g.drawText (text, labelBox, juce::Justification::topLeft, true);
}

//==============================================================================
TimeLineX2::TimeLineX2 (bool showButtons, bool showTempo, bool editable)
    : showFunctionButtons (showButtons), showTempoText (showTempo), editableMarkers (editable)
{
    setTitle ("Timeline");
    font = juce::Font (juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain)
               .withExtraKerningFactor (-0.02f);

    deleteButton = std::make_unique<TextSizedButton> ("DEL");
    editButton = std::make_unique<TextSizedButton> ("EDIT");
    displayTypeButton = std::make_unique<TextSizedButton> ("Measures ");
    snapButton = std::make_unique<TextSizedButton> ("Snap to ruler");
    followButton = std::make_unique<TextSizedButton> ("Follow cursor");
    hoverOverlay = std::make_unique<TrackMousePaint>();

    deleteButton->contrastWhenDown = true;
    editButton->contrastWhenDown = true;
    for (auto* b : { displayTypeButton.get(), snapButton.get(), followButton.get() })
        b->textColour = juce::Colours::white;

    for (auto* b : { deleteButton.get(), editButton.get(), displayTypeButton.get(), snapButton.get(), followButton.get() })
        addAndMakeVisible (*b);
    // Added last so that it lies above the buttons and the timeline's own drawing.
    addAndMakeVisible (*hoverOverlay);

    deleteButton->onClick = [this]
    {
        if (selectedMarker >= 0)
            delMarker (selectedMarker, false);
    };

    editButton->onClick = [this]
    {
        if (selectedMarker >= 0 && onMarkerEdit)
            onMarkerEdit (selectedMarker);
    };

    displayTypeButton->onClick = [this]
    {
        displayType = displayType < 1 ? 1 : 0;
        // Runs before the callback, so the owner finds the scales of the new mode in place. It
        // also renames the button, through layoutButtons, and drops the tiles drawn for the old
        // mode.
        Recalculate();
        if (onFunctionButton)
            onFunctionButton (DisplayTypeButton, displayType);
    };

    snapButton->onClick = [this]
    {
        snapToRuler = ! snapToRuler;
        snapButton->textColour = snapToRuler ? juce::Colours::white : switchOff;
        snapButton->repaint();
        if (onFunctionButton)
            onFunctionButton (SnapButton, snapToRuler ? 1 : 0);
    };

    followButton->onClick = [this]
    {
        followCursor = ! followCursor;
        // A cursor left of the view is brought nearer by going back to the start of the song,
        // whichever way the switch was turned.
        if (cursorX - (float) scrollOffset < 0.0f)
        {
            scrollOffset = 0;
            clampScroll();
            pendingWheelDelta = 0.0f;
        }
        repaint();
        followButton->textColour = followCursor ? juce::Colours::white : switchOff;
        if (onFunctionButton)
            onFunctionButton (FollowButton, followCursor ? 1 : 0);
    };
}

TimeLineX2::~TimeLineX2() = default;

//==============================================================================
juce::String TimeLineX2::SecondsToString (double seconds, bool)
{
    return TimeText::secondsToTimecode (seconds);
}

juce::String TimeLineX2::getStringBarBeatFromPositionInSeconds (float seconds) const
{
    if (! (secondsPerBar > 0.0f && secondsPerBeat > 0.0f))
        return "1.1";

    // The small addition keeps a position that float rounding left just short of a bar line from
    // counting as the bar before.
    const auto t = juce::jlimit (0.0, 1.0e9, (double) seconds + 0.00001);
    const auto bar = truncatedCount (t / secondsPerBar);
    // Beats are counted from the start and those of the full bars taken off. At 120 BPM in 4/4,
    // 5.5 seconds is bar index 2 and beat 11 - 8 = 3, shown as 3.4.
    const auto beat = truncatedCount (t / secondsPerBeat) - beatsPerBar * bar;
    return juce::String::formatted ("%d.%d", bar + 1, beat + 1);
}

juce::String TimeLineX2::getStatusText() const
{
    // tempoText brings its own leading space and is filled by Setup only when the tempo is to be
    // shown.
    return "Cursor: " + floatSecondsText (cursorSeconds) + " / " + floatSecondsText (lengthSeconds) + " Zoom: "
           + juce::String::formatted ("%1.2f", zoom) + "x" + tempoText;
}

juce::Array<TextFit::Slot> TimeLineX2::getTextSlots (bool) const
{
    const auto fh = font.getHeight();
    auto right = (float) getWidth();

    // The status line may run up to the leftmost visible button. Visibility of DEL and EDIT
    // follows the selection, so the room shrinks while a marker is selected.
    for (const auto* b : { deleteButton.get(), editButton.get(), displayTypeButton.get(), snapButton.get(),
                           followButton.get() })
        if (b->isVisible())
            right = juce::jmin (right, (float) b->getX());

    juce::Array<TextFit::Slot> slots;
    slots.add ({ getStatusText(), font, { 2.0f, (float) getHeight() - fh, juce::jmax (0.0f, right - 4.0f), fh }, 1,
                 juce::Justification::topLeft });
    return slots;
}

bool TimeLineX2::hasScale() const noexcept
{
    // Guards the divisions by width and zoom in secondsAtViewX, and the snapping that builds on
    // it.
    return getWidth() > 0 && getHeight() > 0 && lengthSeconds > 0.0f && zoom > 0.0f;
}

double TimeLineX2::secondsAtViewX (float viewX) const noexcept
{
    if (! hasScale())
        return 0.0;
    // The inverse of virtualXOfSeconds, less the scroll. With width 1000, zoom 2, length 100 and
    // scroll 500, view x 250 is virtual 750 and so 37.5 seconds.
    return ((double) scrollOffset + viewX) * lengthSeconds / zoom / getWidth();
}

float TimeLineX2::virtualXOfSeconds (double seconds) const noexcept
{
    if (lengthSeconds <= 0.0f)
        return 0.0f;
    return (float) (getWidth() * seconds / lengthSeconds * zoom);
}

int TimeLineX2::maxScrollOffset() const noexcept
{
    // Zero at zoom 1, where the whole song is in view.
    return juce::jmax (0, (int) virtualWidth - getWidth());
}

void TimeLineX2::clampScroll()
{
    scrollOffset = juce::jlimit (0, maxScrollOffset(), scrollOffset);
}

TimeLineX2::Snapped TimeLineX2::snapAtViewX (float viewX) const noexcept
{
    // Stays as it is when snapping is off or there is no scale, so callers can use the result
    // either way.
    Snapped result { viewX, (float) secondsAtViewX (viewX) };

    // The line at or before the click: the last one drawn before the far
    // edge of the pixel clicked, so that a click on a line that lies between
    // two whole pixels still lands on it.
    const auto lineAtOrBefore = [this, viewX] (double pixelsPerLine)
    {
        return juce::jmax (0.0, std::ceil (((double) scrollOffset + viewX + 1.0) / pixelsPerLine) - 1.0);
    };

    if (snapToRuler && hasScale())
    {
        if (displayType == 0)
        {
            // Snapping goes to whole seconds even when the ruler is so narrow that it draws fewer
            // ticks.
            const auto pixelsPerLine = (double) virtualWidth / lengthSeconds;
            const auto wholeSecond = lineAtOrBefore (pixelsPerLine);
            result.viewX = (float) (wholeSecond * pixelsPerLine - scrollOffset);
            result.seconds = (float) secondsAtViewX (result.viewX);
        }
        else if (displayType == 1 && secondsPerBeat > 0.0f && pixelsPerBeat > 0.0f)
        {
            const auto beat = lineAtOrBefore ((double) pixelsPerBeat);
            result.viewX = (float) (beat * pixelsPerBeat - scrollOffset);
            result.seconds = (float) secondsAtViewX (result.viewX);
        }
    }

    // Takes out the float noise of the way through pixels, unsnapped positions included. mouseUp
    // compares marker times with snapped times exactly, so a line should give the same value at
    // different zooms.
    if (displayType == 0)
        result.seconds = (float) (std::round ((double) result.seconds * 1000.0) / 1000.0);

    return result;
}

//==============================================================================
void TimeLineX2::Setup (float length, float tempo, int barBeats, int unit)
{
    // The length is at least 1 second after this, which keeps the divisions below valid and lets
    // resized recalculate from then on.
    lengthSeconds = std::isfinite (length) ? juce::jmax (length, 1.0f) : 1.0f;
    pixelsPerSecond = (float) getWidth() / lengthSeconds;
    pixelsPerMinute = pixelsPerSecond * 60.0f;

    // A song without a usable tempo or metre is drawn at 120 BPM in 4/4.
    bpm = std::isfinite (tempo) && tempo > 0.0f ? tempo : 120.0f;
    beatsPerBar = barBeats > 0 ? barBeats : 4;
    beatUnit = unit > 0 ? unit : 4;

    // 240 / bpm is the length of a whole note when the tempo counts quarters. 6/8 at 120 gives 6 /
    // 120 * 240 / 8 = 1.5 seconds a bar and 0.25 a beat.
    secondsPerBar = (float) beatsPerBar / bpm * 240.0f / (float) beatUnit;
    secondsPerBeat = secondsPerBar / (float) beatsPerBar;
    // Keeps its fraction: the scale needs the exact count, and only the drawing rounds it to whole
    // bars.
    barCount = lengthSeconds / secondsPerBar;

    // At full zoom ten seconds fill the view, reached in about 30 steps: a song of 300 seconds
    // gets a maximum of 30 and a step of 1. Songs of ten seconds or less cannot be zoomed.
    maxZoom = juce::jmax (lengthSeconds / 10.0f, 1.0f);
    zoomStep = maxZoom / 30.0f;
    centreX = (float) getWidth() * 0.5f;
    zoom = 1.0f;

    if (showTempoText)
        tempoText = " " + juce::String::formatted ("%3.1f", bpm) + " BPM " + juce::String (beatsPerBar) + "/"
                    + juce::String (beatUnit);

    // The song's last time and bar number are measured, with a quarter more for spacing. Both
    // widths have to be known before Recalculate, which derives the label steps from them.
    timecodeLabelWidth = 1.25f * font.getStringWidthFloat (hoursMinutesSeconds (truncatedCount (lengthSeconds)));
    barLabelWidth = 1.25f * font.getStringWidthFloat (juce::String (truncatedCount (barCount)));

    Recalculate();
}

void TimeLineX2::Recalculate()
{
    // Has to run after a change of zoom, size, display type or length, since the values below
    // depend on them. It keeps the cursor's time and recomputes its x.
    const auto width = getWidth();
    const auto height = getHeight();

    virtualWidth = (float) width * zoom;
    // Tiles are drawn for one scale and height, so none of them survives a recalculation.
    rulerTiles.clear();
    markerTiles.clear();

    // The waveform image is the visible size; it is replaced (empty) only
    // when that size changes, so what the owner drew there stays valid.
    if (paintWaveform && width > 0 && height > 0)
    {
        if (waveformImage.getWidth() != width || waveformImage.getHeight() != height)
        {
            waveformImage = juce::Image (juce::Image::ARGB, width, height, true);
            // Counts up whenever the image is replaced or dropped, which marks earlier drawing in
            // it as gone.
            ++waveformGeneration;
        }
    }
    else if (waveformImage.isValid())
    {
        waveformImage = {};
        ++waveformGeneration;
    }

    pixelsPerSecond = lengthSeconds > 0.0f ? (float) width / lengthSeconds * zoom : 0.0f;

    // The wheel's anchor stays under the pointer.
    auto factor = 1.0f;
    // The zoom has already changed by one step, so the old value is found by undoing that step.
    // Without a pending wheel move the factor stays 1 and the scroll offset is only clamped.
    if (pendingWheelDelta > 0.0f && zoom - zoomStep != 0.0f)
        factor = zoom / (zoom - zoomStep);
    else if (pendingWheelDelta < 0.0f)
        factor = zoom / (zoom + zoomStep);

    // Moves the view by what the anchor's virtual x grew. Going from zoom 2 to 3 with scroll 100
    // and anchor 200, the point at 300 moves to 450; the offset becomes 100 + 0.5 * 300 = 250,
    // which puts it back at 200.
    scrollOffset = (int) ((float) scrollOffset + (factor - 1.0f) * (zoomAnchorX + (float) scrollOffset));
    if (scrollOffset <= 0)
        scrollOffset = 0;
    clampScroll();
    // Used up here, so that a later resize or mode change does not shift the view again.
    pendingWheelDelta = 0.0f;

    cursorX = virtualXOfSeconds (cursorSeconds);

    if (displayType == 0)
    {
        pixelsPerMinute = 60.0f * pixelsPerSecond;
        // Keeps ticks at least about 4 pixels apart: at 1.5 pixels a second, 4 / 1.5 truncates to
        // 2, so every third second gets one.
        timecodeTickStep = pixelsPerSecond > 0.0f ? truncatedCount (4.0 / pixelsPerSecond) + 1 : 1;
        // The same rule in minutes: a label 80 wide with 30 pixels a minute gives 2 + 1, a label
        // every third minute.
        timecodeLabelStep = pixelsPerMinute > 0.0f ? truncatedCount (timecodeLabelWidth / pixelsPerMinute) + 1 : 1;
    }
    else if (displayType == 1)
    {
        pixelsPerBar = barCount > 0.0f ? virtualWidth / barCount : 0.0f;
        pixelsPerBeat = beatsPerBar > 0 ? pixelsPerBar / (float) beatsPerBar : 0.0f;
        // The number of whole bars a label covers. A label of 30 over bars of 12 gives 2, so bars
        // 1, 4, 7 and so on are labelled. Beats are drawn only when it is 0, when a label fits
        // inside its bar.
        const auto n = pixelsPerBar > 0.0f ? truncatedCount ((double) barLabelWidth / (double) pixelsPerBar) : 0;
        barLabelStep = n + 1;
        showBeatTicks = n == 0 && pixelsPerBar > 2.0f * (float) beatsPerBar;
        showBeatNumbers = showBeatTicks && pixelsPerBeat > 14.0f;
    }

    layoutButtons();
    hoverOverlay->setSize (width, height);
    repaint();
}

void TimeLineX2::layoutButtons()
{
    const auto width = getWidth();
    const auto fh = font.getHeight();
    const auto y = (int) ((float) getHeight() - fh);
    const auto h = (int) fh;

    // DEL and EDIT keep their places whether or not the other buttons are shown; paint decides if
    // they are visible.
    deleteButton->setBounds (width - 390, y, 30, h);
    editButton->setBounds (width - 350, y, 40, h);

    for (auto* b : { displayTypeButton.get(), snapButton.get(), followButton.get() })
        b->setVisible (showFunctionButtons);

    if (showFunctionButtons)
    {
        // The caption names the mode in use, not the one a click leads to.
        displayTypeButton->text = displayType != 0 ? "Measures " : "Timecode ";
        displayTypeButton->setBounds (width - 260, y, 70, h);
        snapButton->setBounds (width - 180, y, 80, h);
        followButton->setBounds (width - 90, y, 80, h);
        snapButton->textColour = snapToRuler ? juce::Colours::white : switchOff;
        followButton->textColour = followCursor ? juce::Colours::white : switchOff;
        displayTypeButton->repaint();
    }
}

void TimeLineX2::resized()
{
    // Before there is a usable length, a new size has nothing to scale.
    if (lengthSeconds >= 1.0f)
    {
        centreX = (float) getWidth() * 0.5f;
        Recalculate();
    }
}

void TimeLineX2::redrawRuler()
{
    // Redraws at the present scale; zoom, scroll and steps are left alone.
    rulerTiles.clear();
    markerTiles.clear();
    repaint();
}

void TimeLineX2::DrawTimeLine_Measures() { redrawRuler(); }

void TimeLineX2::DrawTimeLine_Timecode() { redrawRuler(); }

void TimeLineX2::DrawMarkers()
{
    markerTiles.clear();
    repaint();
}

void TimeLineX2::DrawCursor() { repaint(); }

void TimeLineX2::setMarkerColor (int index, juce::Colour colour)
{
    // An index without a marker, -1 for no selection included, is ignored.
    if (! juce::isPositiveAndBelow (index, markers.size()))
        return;

    markers.getReference (index).colour = colour;
    DrawMarkers();
}

//==============================================================================
// Drawing. Each tile is drawn with the graphics origin at its left edge's
// virtual x, and takes in everything whose lines or labels reach into it.

void TimeLineX2::drawRulerTile (juce::Graphics& g, int x0, int x1)
{
    if (displayType != 0 && displayType != 1)
        return;

    const auto height = getHeight();
    const auto fh = font.getHeight();
    g.setColour (backgroundColour);
    g.fillRect (x0, 0, x1 - x0, height);
    g.setFont (font);

    if (displayType == 1)
    {
        if (pixelsPerBar <= 0.0f)
            return;

        // How far a bar's label and beats stretch to its right. Bars starting that much left of
        // the tile are drawn too, or a label crossing a tile edge would be cut off.
        const auto reach = (double) juce::jmax (barLabelWidth + 2.0f, pixelsPerBar) + 2.0;
        // A last part of a bar counts from one half upwards: 12.6 bars draw 13 lines, 12.4 draw
        // 12.
        const auto bars = std::round ((double) barCount);
        const auto first = juce::jmax (0.0, std::floor ((x0 - reach) / pixelsPerBar));
        const auto last = juce::jmin (bars - 1.0, std::ceil (x1 / (double) pixelsPerBar));

        for (auto i = first; i <= last; i += 1.0)
        {
            const auto bar = (juce::int64) i;
            const auto x = (float) (i * pixelsPerBar);

            if (bar % barLabelStep == 0)
            {
                g.setColour (lightBlue);
                g.drawLine (x, 0.0f, x, 35.0f);
                g.setColour (yellow);
                g.drawText (juce::String (bar + 1), (int) (x + 2.0f), (int) (35.0f - fh), (int) barLabelWidth, (int) fh,
                            juce::Justification::topLeft, true);

                if (showBeatTicks)
                {
                    // Starts at the second beat, since the bar line itself marks the first. Beat
                    // ticks are on only when the label step is 1, so no bar misses them by being
                    // in the labelled branch.
                    for (int j = 1; j < beatsPerBar; ++j)
                    {
                        const auto bx = x + (float) j * pixelsPerBeat;
                        g.setColour (tickColour);
                        g.drawLine (bx, 0.0f, bx, 10.0f, 1.0f);
                        if (showBeatNumbers)
                        {
                            g.setColour (smallNumberColour);
                            g.drawText (juce::String (j + 1), (int) (bx - 2.0f), 10, (int) pixelsPerBeat, (int) fh,
                                        juce::Justification::topLeft, false);
                        }
                    }
                }
            }
            else if (pixelsPerBar >= 2.0f)
            {
                g.setColour (lightBlue);
                g.drawLine (x, 0.0f, x, 10.0f, 1.0f);
            }
        }
        return;
    }

    if (pixelsPerSecond <= 0.0f)
        return;

    const auto w00 = font.getStringWidthFloat ("00");
    // Needed on both sides: a label normally runs to the right of its line, but one near the end
    // of the song is moved to the left of it.
    const auto reach = (double) timecodeLabelWidth + 14.0;
    const auto end = (double) truncatedCount (lengthSeconds + 1.0f); // seconds 0 .. end - 1
    const auto first = juce::jmax (0.0, std::floor ((x0 - reach) / pixelsPerSecond));
    const auto last = juce::jmin (end - 1.0, std::ceil ((x1 + reach) / pixelsPerSecond));

    for (auto s = first; s <= last; s += 1.0)
    {
        const auto i = (int) s;
        const auto x = (float) (s * pixelsPerSecond);
        const auto minute = i / 60;

        if (i % timecodeTickStep == 0)
        {
            auto tick = 10.0f;
            // Tens of seconds get a taller tick, and their time as soon as ten seconds are wider
            // than a label. Full minutes are left to the branch further down.
            if (i % 10 == 0 && i % 60 != 0)
            {
                if (pixelsPerSecond * 10.0f > timecodeLabelWidth)
                {
                    g.setColour (lightGrey);
                    g.drawText (hoursMinutesSeconds (i), (int) x, (int) (35.0f - fh), (int) timecodeLabelWidth,
                                (int) fh, juce::Justification::topLeft, false);
                }
                tick = 20.0f;
            }

            g.setColour (tickColour);
            g.drawLine (x, 0.0f, x, tick, 1.0f);

            if (i % 10 != 0 && pixelsPerSecond > w00)
            {
                g.setColour (smallNumberColour);
                // The second within the minute: 75 is shown as 15.
                g.drawText (juce::String (i - minute * 60), (int) x, 10, (int) timecodeLabelWidth, (int) fh,
                            juce::Justification::topLeft, false);
            }
        }

        // Tested apart from the tick step, because a minute need not be a multiple of it: with a
        // step of 7, second 60 has no tick but still gets its line.
        if (i % 60 == 0 && minute % timecodeLabelStep == 0)
        {
            g.setColour (lightBlue);
            g.drawLine (x, 0.0f, x, 35.0f, 2.0f);

            auto colour = yellow;
            auto labelX = x + 2.0f;
            auto labelY = 35.0f - fh;
            if (x + timecodeLabelWidth > virtualWidth) // the label would run past the end
            {
                // Set to the left of the line and one row lower, below the other labels, in a
                // paler colour.
                colour = lightYellow;
                labelX = x + 12.0f - timecodeLabelWidth;
                labelY = 35.0f;
            }

            g.setColour (colour);
            g.drawText (hoursMinutesSeconds (i), (int) labelX, (int) labelY, (int) timecodeLabelWidth, (int) fh,
                        juce::Justification::topLeft, false);
        }
    }
}

juce::Rectangle<int> TimeLineX2::drawMarkerTile (juce::Graphics& g, int x0, int x1)
{
    juce::Rectangle<int> drawn;
    if (displayType != 0 && displayType != 1)
        return drawn;

    const auto fh = font.getHeight();
    const auto numberWidth = (int) font.getStringWidthFloat ("1");
    constexpr float reach = 32.0f; // the flag and the number beside the line
    g.setFont (font);

    for (int i = 0; i < markers.size(); ++i)
    {
        const auto& marker = markers.getReference (i);
        // Uses seconds in both display types, so markers line up with the cursor, whose x is
        // computed on the same scale.
        const auto x = pixelsPerSecond * marker.seconds;
        if (x < (float) x0 - reach || x > (float) x1 + reach)
            continue;

        g.setColour (marker.colour);
        g.drawLine (x, 0.0f, x, 35.0f, 2.0f);
        g.fillRect (x, 0.0f, 8.0f, 10.0f);
        const auto number = juce::String (i + 1);
        g.drawMultiLineText (number, (int) (x - 3.0f), (int) (35.0f + fh), numberWidth, juce::Justification::centredTop);

        // Numbers wider than the line width wrap onto further lines below.
        const auto lines = juce::jmax (1, number.length());
        // Has to take in everything drawn for the marker, as paintLayer copies nothing outside it.
        // For number 12 with a font height of 13 it reaches down to 35 + 13 * 3 = 74.
        const juce::Rectangle<int> area ((int) x - 3 - (int) reach, 0, 2 * (int) reach + 8,
                                         (int) (35.0f + fh * (float) (lines + 1)));
        drawn = drawn.isEmpty() ? area : drawn.getUnion (area);
    }
    // Drawing used virtual x, but the caller needs pixels of the tile's image. Without a marker
    // the result is empty and the tile is not drawn on screen.
    return drawn.translated (-x0, 0).getIntersection ({ 0, 0, x1 - x0, getHeight() });
}

const TimeLineX2::Tile& TimeLineX2::tileFor (std::vector<Tile>& tiles, int index, bool ruler)
{
    // The returned reference holds until the next call with the same vector, since adding or
    // erasing a tile can move the others.
    for (auto& tile : tiles)
        if (tile.index == index)
        {
            tile.lastUsed = paintCounter;
            return tile;
        }

    // Room for two windows' worth of tiles; the least recently shown goes.
    const auto cap = juce::jmax (maxCachedTiles, 2 * (getWidth() / tileWidth + 2));
    if ((int) tiles.size() >= cap)
    {
        auto oldest = tiles.begin();
        for (auto it = tiles.begin(); it != tiles.end(); ++it)
            if (it->lastUsed < oldest->lastUsed)
                oldest = it;
        tiles.erase (oldest);
    }

    // The ruler is opaque (its background), so its tiles are copied rather
    // than blended; marker tiles are blended only where they hold a marker.
    Tile tile;
    tile.index = index;
    tile.lastUsed = paintCounter;
    tile.image = juce::Image (ruler ? juce::Image::RGB : juce::Image::ARGB, tileWidth, getHeight(), true);
    // The whole image counts for a ruler tile; a marker tile replaces this with the part it drew
    // on.
    tile.content = tile.image.getBounds();
    {
        juce::Graphics g (tile.image);
        const auto x0 = index * tileWidth;
        // Lets the draw functions work in virtual coordinates and still land in an image that
        // starts at 0.
        g.setOrigin (-x0, 0);
        if (ruler)
            drawRulerTile (g, x0, x0 + tileWidth);
        else
            tile.content = drawMarkerTile (g, x0, x0 + tileWidth);
    }

    tiles.push_back (std::move (tile));
    return tiles.back();
}

void TimeLineX2::paintLayer (juce::Graphics& g, std::vector<Tile>& tiles, bool ruler)
{
    const auto width = getWidth();
    // The last virtual pixel in view, counted inclusively: scroll 300 and width 800 give 1099, or
    // less where the song ends earlier.
    const auto lastVirtualX = juce::jmax (0, juce::jmin (scrollOffset + width, (int) std::ceil (virtualWidth)) - 1);

    for (int index = scrollOffset / tileWidth; index <= lastVirtualX / tileWidth; ++index)
    {
        const auto& tile = tileFor (tiles, index, ruler);
        const auto& c = tile.content;
        if (! c.isEmpty())
            g.drawImage (tile.image, index * tileWidth - scrollOffset + c.getX(), c.getY(), c.getWidth(), c.getHeight(),
                         c.getX(), c.getY(), c.getWidth(), c.getHeight());
    }
}

void TimeLineX2::paint (juce::Graphics& g)
{
    ++paintCounter;
    const auto fh = font.getHeight();

    if (hasScale())
    {
        // Layers go from back to front: the opaque ruler would cover anything drawn before it, and
        // the cursor must stay visible over waveform and markers.
        if (displayType == 0 || displayType == 1)
            paintLayer (g, rulerTiles, true);

        if (paintWaveform && waveformImage.isValid())
        {
            // The owner draws into the image on this call, at every paint, before it is put on
            // screen.
            paintWaveform (&waveformImage);
            // Images are drawn with the context's current opacity, so it is set to full first.
            g.setOpacity (1.0f);
            g.drawImageAt (waveformImage, 0, 0);
        }

        paintLayer (g, markerTiles, false);

        const auto x = cursorX - (float) scrollOffset;
        g.setColour (yellow);
        g.drawLine (x, 0.0f, x, (float) getHeight() - fh, 2.0f);
    }

    // The buttons follow the selection only here, so a change of selectedMarker needs a repaint
    // before they appear or go.
    deleteButton->setVisible (selectedMarker >= 0);
    editButton->setVisible (selectedMarker >= 0);

    const auto status = getStatusText();
    g.setFont (font);
    g.setColour (lightGrey);
    g.drawText (status, 2, (int) ((float) getHeight() - fh), (int) std::ceil (font.getStringWidthFloat (status)) + 10,
                (int) fh, juce::Justification::topLeft, true);

    // Every hover change goes through here: the mouse handlers just set hoverX and ask for a
    // repaint.
    updateHoverOverlay();
}

void TimeLineX2::updateHoverOverlay()
{
    auto& overlay = *hoverOverlay;

    // A negative hoverX means that no pointer is over the ruler.
    if (hoverX < 0.0f)
    {
        if (! overlay.hidden)
        {
            overlay.hidden = true;
            overlay.repaint();
        }
        return;
    }

    const auto unsnapped = secondsAtViewX (hoverX);
    const auto snapped = snapAtViewX (hoverX);
    snappedHoverX = snapped.viewX;
    snappedHoverSeconds = snapped.seconds;

    juce::String label;
    if (displayType == 1 && secondsPerBar > 0.0f && secondsPerBeat > 0.0f)
    {
        // The bar and beat come from the pointer itself, whereas the timecode below and the line
        // use the snapped position.
        const auto bar = truncatedCount (unsnapped / secondsPerBar);
        label = juce::String::formatted ("%d.%d", bar + 1, truncatedCount (unsnapped / secondsPerBeat) - beatsPerBar * bar + 1);
    }
    else
    {
        label = floatSecondsText (snappedHoverSeconds);
    }

    const auto fh = font.getHeight();
    const auto lw = juce::Font().getStringWidthFloat (label) + 4.0f; // the read-out uses the default font
    // The box stands to the right of the line and moves to its left where it would leave the
    // component.
    auto x = snappedHoverX;
    if (x + lw > (float) getWidth())
        x = snappedHoverX - lw;

    // Above the bottom strip, where the status line and the text buttons are.
    const juce::Rectangle<int> box ((int) x, (int) ((float) getHeight() - bottomStripHeight - fh), (int) lw, (int) fh);

    // Repaints only on a real change. The overlay is not opaque, so its repaint also paints the
    // timeline below, which leads back here; without the comparison, painting would go on without
    // end.
    if (overlay.hidden || overlay.text != label || overlay.labelBox != box || overlay.lineX != snappedHoverX)
    {
        overlay.hidden = false;
        overlay.text = label;
        overlay.labelBox = box;
        overlay.lineX = snappedHoverX;
        overlay.repaint();
    }
}

size_t TimeLineX2::getImageMemoryBytes() const noexcept
{
    // Reckons four bytes a pixel for the RGB ruler tiles too, so the total is an estimate.
    const auto bytes = [] (const juce::Image& image)
    { return image.isValid() ? (size_t) image.getWidth() * (size_t) image.getHeight() * 4 : (size_t) 0; };

    auto total = bytes (waveformImage);
    for (const auto* tiles : { &rulerTiles, &markerTiles })
        for (const auto& tile : *tiles)
            total += bytes (tile.image);
    return total;
}

//==============================================================================
// Markers, zoom and the cursor

void TimeLineX2::firstMarkerNear (float seconds)
{
    // Takes the first match in list order, not the nearest one, and clears the selection when
    // there is none.
    selectedMarker = -1;
    for (int i = 0; i < markers.size(); ++i)
        if (std::abs (markers.getReference (i).seconds - seconds) <= markerMatchSeconds)
        {
            selectedMarker = i;
            return;
        }
}

void TimeLineX2::addMarkerAtSeconds (float seconds, bool)
{
    // Setup raises shorter lengths to 1, so this value stands for a timeline with no real song.
    if (lengthSeconds <= 1.0f)
        return;

    // A marker already close to this time is selected and opened for editing instead of getting a
    // twin.
    for (int i = 0; i < markers.size(); ++i)
        if (std::abs (markers.getReference (i).seconds - seconds) <= markerMatchSeconds)
        {
            selectedMarker = i;
            if (onMarkerEdit)
                onMarkerEdit (i);
            return;
        }

    // Added at the end, not sorted by time, so the indexes of the other markers keep their meaning
    // for the owner.
    markers.add ({ seconds, TV2DataSets::MarkerDefaultColor });
    if (onMarkerChanged)
    {
        // The last argument is 0 for an added marker and 1 for a removed one. The callback runs
        // before the new marker is selected.
        onMarkerChanged (markers.size() - 1, seconds, 0);
        selectedMarker = markers.size() - 1;
    }

    DrawMarkers();
}

void TimeLineX2::delMarker (int index, bool all)
{
    // An index outside the list changes nothing (unless everything goes),
    // so the owner's list and this one stay in step.
    if (index < 0 || (index >= markers.size() && ! all))
        return;

    if (index < markers.size())
        markers.remove (index);

    // Later markers have moved down by one, so an old selection could point to the wrong marker.
    selectedMarker = -1;
    if (all)
        markers.clear();

    // Called once even when the whole list was cleared, with the index that was passed in.
    if (onMarkerChanged)
        onMarkerChanged (index, 0.0f, 1);

    DrawMarkers();
}

void TimeLineX2::ZoomIn (bool) { zoomBy (zoomStep); }

void TimeLineX2::ZoomOut (bool) { zoomBy (-zoomStep); }

void TimeLineX2::zoomBy (float delta)
{
    const auto newZoom = juce::jmax (1.0f, juce::jmin (zoom + delta, maxZoom));
    // At either limit nothing changes, and the owner is not told.
    if (newZoom == zoom)
        return;

    zoom = newZoom;
    // No pointer anchors this zoom, so Recalculate must keep the scroll offset apart from clamping
    // it.
    pendingWheelDelta = 0.0f;
    Recalculate();
    if (onZoomChanged)
        onZoomChanged (zoom);
}

void TimeLineX2::setCursorPositionInSeconds (float seconds, bool)
{
    // Taken before anything changes, to find out at the end how much has to be repainted.
    const auto before = std::make_tuple (cursorX, scrollOffset, selectedMarker, cursorSeconds);
    cursorSeconds = seconds;
    cursorX = virtualXOfSeconds (seconds);
    firstMarkerNear (seconds);

    // While the user drags the view, following would work against the hand.
    if (followCursor && ! isPanning)
    {
        const auto width = getWidth();
        const auto d = cursorX - (float) scrollOffset;

        if (followCentred && d + 10.0f > centreX)
        {
            // Keeps the cursor 10 pixels left of the centre until the end of the song stops the
            // scrolling.
            scrollOffset = juce::jmin ((int) (cursorX - centreX + 10.0f), maxScrollOffset());
            scrollOffset = juce::jmax (0, scrollOffset);
        }
        else if (d > (float) (width - 50))
        {
            // Turns one page: in a view 1000 wide, a cursor at 951 scrolls it by 900 and ends up
            // at 51, leaving some of the old page in sight.
            scrollOffset += width - 100;
            clampScroll();
            pendingWheelDelta = 0.0f;
        }
        else if (d < 0.0f)
        {
            // A cursor behind the view sends it back to the start; if that is too far, the
            // following calls page forward from there.
            scrollOffset = 0;
            clampScroll();
            pendingWheelDelta = 0.0f;
        }
    }

    // Called on every display frame: a cursor that stays where it was (the
    // transport stopped) costs no painting, and one that only moves repaints
    // its old and new columns and the status line that reads its time.
    const auto [oldX, oldScroll, oldMarker, oldSeconds] = before;
    // Scrolling moves everything, and a new selection shows or hides DEL and EDIT, so both need a
    // full repaint.
    if (oldScroll != scrollOffset || oldMarker != selectedMarker)
    {
        DrawCursor();
    }
    else if (oldX != cursorX || oldSeconds != cursorSeconds)
    {
        const auto column = [this] (float virtualX)
        {
            const auto x = (int) std::floor (virtualX - (float) scrollOffset);
            // Seven pixels cover the 2 pixel line with room for rounding and smoothed edges. The
            // old column is valid with today's offset because this branch runs only if the offset
            // did not change.
            return juce::Rectangle<int> (x - 3, 0, 7, getHeight());
        };
        repaint (column (oldX));
        repaint (column (cursorX));
        const auto statusTop = (int) std::floor ((float) getHeight() - font.getHeight()) - 1;
        repaint (0, statusTop, getWidth(), getHeight() - statusTop);
    }
}

//==============================================================================
// Mouse and touch

void TimeLineX2::mouseMove (const juce::MouseEvent& e)
{
    // Over the bottom strip, where the buttons are, the hover line is switched off.
    hoverX = e.position.y > (float) getHeight() - bottomStripHeight ? -1.0f : e.position.x;
    repaint();
}

void TimeLineX2::mouseExit (const juce::MouseEvent&)
{
    hoverX = -1.0f;
    repaint();
}

void TimeLineX2::mouseDown (const juce::MouseEvent& e)
{
    // Held in virtual pixels, so that a drag can work out the offset that keeps this point under
    // the pointer.
    mouseDownX = scrollOffset + e.x;
    mouseDownY = e.y;
    // Counts from 1: a value of 2 means the second finger was the last to go down, which mouseDrag
    // takes as a pinch.
    pressedSourceNumber = e.source.getIndex() + 1;
    pinchHappened = false;
    lastPinchDistance = 0.0f;
}

void TimeLineX2::mouseDrag (const juce::MouseEvent& e)
{
    if (e.source.isTouch() && pressedSourceNumber == 2)
    {
        pinchHappened = true;
        const auto finger = e.source.getIndex();

        // The first finger only reports where it is; the zoom changes when the second one moves.
        if (finger == 0)
        {
            firstTouchPosition = e.position;
            return;
        }

        if (finger != 1 || juce::roundToInt (e.getDistanceFromDragStart()) < 5)
            return;

        const auto d = e.position.getDistanceFrom (firstTouchPosition);
        // The first distance is just the base for comparison, as there is no ratio yet.
        if (lastPinchDistance <= 0.0f)
        {
            lastPinchDistance = d;
            return;
        }

        // The ratio is taken from one move to the next: fingers going from 100 to 110 apart turn
        // zoom 2 into 2.2. Hence the distance is stored again right after.
        zoom = juce::jlimit (1.0f, maxZoom, d / lastPinchDistance * zoom);
        lastPinchDistance = d;
        Recalculate();
        if (onZoomChanged)
            onZoomChanged (zoom);
        return;
    }

    // Nothing to pan if the whole song is in view, and small shakes during a click must not count
    // as a drag.
    if (virtualWidth <= (float) getWidth() || juce::roundToInt (e.getDistanceFromDragStart()) < panThreshold)
        return;

    isPanning = true;
    // Pressed at x 400 with scroll 300, the held point is 700; dragging to 350 gives an offset of
    // 350 and keeps it under the pointer.
    scrollOffset = mouseDownX - juce::jlimit (0, getWidth(), e.x);
    if (scrollOffset < 1)
        scrollOffset = 0;
    scrollOffset = juce::jmin (scrollOffset, maxScrollOffset());
    pendingWheelDelta = 0.0f;
    hoverX = e.position.x;
    // Following would pull the view back at the next cursor update. It is left on where the button
    // to switch it on again is hidden.
    if (showFunctionButtons)
        followCursor = false;
    repaint();
}

void TimeLineX2::mouseUp (const juce::MouseEvent& e)
{
    // Lifting fingers after a pinch must not move the cursor.
    if (pinchHappened || e.source.getIndex() > 0)
        return;

    // The release that ends a pan is not a click.
    if (isPanning)
    {
        isPanning = false;
        return;
    }

    // Clicks and taps go where they land: snapping works from the release
    // position itself, not from the last hover (a touch has none).
    auto s = (float) juce::jlimit (0.0, (double) lengthSeconds, secondsAtViewX (e.position.x));
    const auto snapped = snapAtViewX (e.position.x);

    if (editableMarkers)
    {
        if (e.mods.isShiftDown())
            addMarkerAtSeconds (snapToRuler ? snapped.seconds : s);

        if (! markers.isEmpty())
        {
            selectedMarker = -1;
            if (! snapToRuler)
            {
                // Searched from the end, so where markers lie close together the one added last is
                // picked.
                for (int i = markers.size(); --i >= 0;)
                    if (std::abs (markers.getReference (i).seconds - s) <= markerPickSeconds)
                    {
                        selectedMarker = i;
                        break;
                    }
            }
            else
            {
                for (int i = 0; i < markers.size(); ++i)
                    if (markers.getReference (i).seconds == snapped.seconds)
                    {
                        selectedMarker = i;
                        break;
                    }
            }

            if (e.mods.isCtrlDown() || e.mods.isAltDown() || e.mods.isRightButtonDown())
                delMarker (selectedMarker, false);
        }
    }

    // The snapped line can lie outside the song, so it is limited again before it becomes the
    // cursor's time.
    if (snapToRuler)
        s = juce::jlimit (0.0f, lengthSeconds, snapped.seconds);

    cursorSeconds = s;
    cursorX = virtualXOfSeconds (s);
    // Replaces the selection made above with the marker at the cursor's final position, the same
    // rule setCursorPositionInSeconds follows.
    firstMarkerNear (s);
    DrawCursor();
    if (onCursorMoved)
        onCursorMoved (s);

    isPanning = false;
}

void TimeLineX2::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Double clicks in the bottom strip are left alone, as the status line and buttons are there.
    if (! editableMarkers || e.position.y > (float) getHeight() - bottomStripHeight)
        return;

    addMarkerAtSeconds (snapToRuler ? snapAtViewX (e.position.x).seconds : (float) secondsAtViewX (e.position.x));
}

void TimeLineX2::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // With snapping on, the ruler line at or before the pointer stays put while zooming, rather
    // than the pointer's own position.
    zoomAnchorX = snapToRuler ? snapAtViewX (e.position.x).viewX : e.position.x;
    // Recalculate reads only the sign, to know which way the last step went.
    pendingWheelDelta = wheel.deltaY;

    auto newZoom = wheel.deltaY > 0.0f ? zoom + zoomStep : zoom - zoomStep;
    // Refused rather than cut to the maximum, because Recalculate assumes a full step when it
    // works out the old zoom.
    if (newZoom > maxZoom)
    {
        pendingWheelDelta = 0.0f;
        return;
    }

    // Cutting to 1 does no harm to that calculation: at zoom 1 the scroll offset is clamped to 0
    // whatever the factor.
    newZoom = juce::jmax (1.0f, newZoom);
    if (newZoom == zoom)
    {
        pendingWheelDelta = 0.0f;
        return;
    }

    zoom = newZoom;
    Recalculate();
    if (onZoomChanged)
        onZoomChanged (zoom);
}
