#include "widgets/MidifileViewerComponent.h"

#include <algorithm>
#include <cmath>
#include <optional>

MidifileViewerComponent::MidifileViewerComponent()
{
    setColors (juce::Colour (0x80405060), juce::Colour (0x80607080), juce::Colour (0xff405060), juce::Colour (0xffb6d4d0));
}

MidifileViewerComponent::~MidifileViewerComponent() = default;

void MidifileViewerComponent::setColors (juce::Colour background, juce::Colour playBar, juce::Colour roll,
                                         juce::Colour channelBase)
{
    backgroundColour = background;
    cursorColour = playBar;
    rollColour = roll;
    channelBaseColour = channelBase;

    channelColours[0] = channelBase;
    for (int k = 1; k <= 16; ++k)
        channelColours[k] = channelColours[k - 1].withSaturation (0.75f).withRotatedHue (0.05625f);
}

void MidifileViewerComponent::reset()
{
    position = 0.0f;
    image = {};
    canvas = {};
    midiFile = {};
    notes.clear();
    placed.clear();
    bandNotes.clear();
    bandDrawn.clear();
    hasEvents = false;
    for (auto& mute : channelMutes)
        mute = false;
    repaint();
}

namespace
{
// A run of one colour along a line of an ARGB image, written as plain words
// so that the compiler writes several at a time.
void fillPixels (juce::uint8* line, int from, int count, juce::PixelARGB colour) noexcept
{
    std::fill_n (reinterpret_cast<juce::uint32*> (line) + from, count, colour.getNativeARGB());
}

/*  Fills a rectangle with fractional edges as the framework's renderer does
    (a pixel the rectangle covers only in part takes the colour in proportion
    to the part covered), within the columns [clipLeft, clipRight). Drawn
    straight into the pixels: a roll holds tens of thousands of notes, and
    the renderer builds an edge table for each. */
/** A rectangle clipped to the columns [clipLeft, clipRight) and the image's
    rows: its fractional edges and the pixels it touches. */
struct ClippedArea
{
    float x0, x1, y0, y1;
    int left, right, top, bottom;
};

std::optional<ClippedArea> clipToPixels (const juce::Image::BitmapData& pixels, juce::Rectangle<float> area,
                                         int clipLeft, int clipRight)
{
    ClippedArea c;
    c.x0 = juce::jmax ((float) clipLeft, area.getX());
    c.x1 = juce::jmin ((float) clipRight, area.getRight());
    c.y0 = juce::jmax (0.0f, area.getY());
    c.y1 = juce::jmin ((float) pixels.height, area.getBottom());
    if (! (c.x1 > c.x0 && c.y1 > c.y0))
        return std::nullopt;

    c.left = (int) c.x0;
    c.right = juce::jmin (clipRight, (int) std::ceil (c.x1));
    c.top = (int) c.y0;
    c.bottom = juce::jmin (pixels.height, (int) std::ceil (c.y1));
    return c;
}

/** Writes source over a pixel at a coverage level of 0-256: put whole where
    an opaque source covers it whole, blended in proportion otherwise. */
void blendOrPut (juce::PixelARGB& pixel, juce::PixelARGB source, bool opaque, int level) noexcept
{
    if (level >= 256 && opaque)
        pixel = source;
    else if (level > 0)
        pixel.blend (source, (juce::uint32) juce::jmin (256, level));
}

void fillCovered (const juce::Image::BitmapData& pixels, juce::Rectangle<float> area, juce::PixelARGB source,
                  bool opaque, int clipLeft, int clipRight)
{
    const auto clipped = clipToPixels (pixels, area, clipLeft, clipRight);
    if (! clipped)
        return;
    const auto [x0, x1, y0, y1, left, right, top, bottom] = *clipped;

    // The coverage of the first and last columns; those between are covered whole.
    const auto coverLeft = juce::jmin (x1, (float) left + 1.0f) - x0;
    const auto coverRight = right - 1 > left ? x1 - (float) (right - 1) : coverLeft;

    for (int y = top; y < bottom; ++y)
    {
        const auto coverY = juce::jmin (y1, (float) y + 1.0f) - juce::jmax (y0, (float) y);
        auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));

        blendOrPut (line[left], source, opaque, juce::roundToInt (coverLeft * coverY * 256.0f));
        if (right - 1 > left)
        {
            const auto level = juce::roundToInt (coverY * 256.0f);
            if (level >= 256 && opaque)
                fillPixels (pixels.getLinePointer (y), left + 1, right - left - 2, source);
            else
                for (int x = left + 1; x < right - 1; ++x)
                    blendOrPut (line[x], source, opaque, level);
            blendOrPut (line[right - 1], source, opaque, juce::roundToInt (coverRight * coverY * 256.0f));
        }
    }
}


// The part of column (or row) x that the span [a, b) covers.
float overlap (float a, float b, int x) noexcept
{
    return juce::jmax (0.0f, juce::jmin (b, (float) x + 1.0f) - juce::jmax (a, (float) x));
}

/*  The outline of a rectangle, thickness wide inside its edges, within the
    columns [clipLeft, clipRight): what the outer rectangle covers of each
    pixel less what the inner one covers, so that a corner pixel that two
    sides share takes their coverage together, as the renderer gives it. */
void fillFrame (const juce::Image::BitmapData& pixels, juce::Rectangle<float> outer, float thickness,
                juce::PixelARGB source, bool opaque, int clipLeft, int clipRight)
{
    const auto inner = outer.reduced (thickness);
    if (inner.isEmpty())
    {
        fillCovered (pixels, outer, source, opaque, clipLeft, clipRight);
        return;
    }

    const auto clipped = clipToPixels (pixels, outer, clipLeft, clipRight);
    if (! clipped)
        return;
    const auto left = clipped->left, right = clipped->right, top = clipped->top, bottom = clipped->bottom;
    // Columns whose pixels both rectangles cover whole.
    const auto middleFrom = juce::jlimit (left, right, (int) std::ceil (inner.getX()));
    const auto middleTo = juce::jlimit (middleFrom, right, (int) std::floor (inner.getRight()));

    const auto put = [&source, opaque] (juce::PixelARGB& pixel, float cover)
    {
        blendOrPut (pixel, source, opaque, juce::roundToInt (cover * 256.0f));
    };

    for (int y = top; y < bottom; ++y)
    {
        const auto outerY = overlap (outer.getY(), outer.getBottom(), y);
        const auto innerY = overlap (inner.getY(), inner.getBottom(), y);
        auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));

        const auto edge = [&] (int x)
        {
            put (line[x], outerY * overlap (outer.getX(), outer.getRight(), x)
                              - innerY * overlap (inner.getX(), inner.getRight(), x));
        };

        for (int x = left; x < middleFrom; ++x)
            edge (x);
        if (outerY - innerY > 0.0f)
            for (int x = middleFrom; x < middleTo; ++x)
                put (line[x], outerY - innerY);
        for (int x = middleTo; x < right; ++x)
            edge (x);
    }
}
} // namespace

void MidifileViewerComponent::ShowMidiEvents (juce::MidiFile file, bool repaintWhenDone)
{
    if (file.getNumTracks() == 0)
    {
        if (repaintWhenDone)
            repaint();
        return;
    }

    midiFile = std::move (file);
    collectNotes();
    redraw (repaintWhenDone);
}

void MidifileViewerComponent::redraw (bool repaintWhenDone)
{
    if (midiFile.getNumTracks() == 0)
    {
        if (repaintWhenDone)
            repaint();
        return;
    }

    if (drawNotes() && repaintWhenDone)
        repaint();
}

/*  The tracks' events in one time order (equal times keep the order of the
    tracks and of each track's events), each note-on paired as the framework
    pairs them: with the next note-off of its channel and key, or with the
    next note-on of them, which ends it first. One pass with the open note of
    every channel and key at hand, where the framework searches forward from
    every note-on and takes quadratic time on a long file. */
void MidifileViewerComponent::collectNotes()
{
    std::vector<const juce::MidiMessageSequence::MidiEventHolder*> events;
    int total = 0;
    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        total += midiFile.getTrack (t)->getNumEvents();
    events.reserve ((size_t) total);
    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        for (const auto* holder : *midiFile.getTrack (t))
            events.push_back (holder);
    std::stable_sort (events.begin(), events.end(), [] (const auto* a, const auto* b)
                      { return a->message.getTimeStamp() < b->message.getTimeStamp(); });

    notes.clear();
    hasEvents = ! events.empty();
    firstTime = hasEvents ? events.front()->message.getTimeStamp() : 0.0;
    lastTime = hasEvents ? events.back()->message.getTimeStamp() : 0.0;
    lowestNote = 127;
    highestNote = 0;

    std::vector<int> open (16 * 256, -1); // the sounding note of each channel and key
    for (const auto* holder : events)
    {
        const auto& m = holder->message;
        const bool on = m.isNoteOn();
        if (! on && ! m.isNoteOff())
            continue;

        const auto time = m.getTimeStamp();
        auto& sounding = open[(size_t) ((m.getChannel() - 1) * 256 + (m.getNoteNumber() & 0xff))];
        if (sounding >= 0)
            notes[(size_t) sounding].end = time;
        sounding = -1;

        if (on)
        {
            sounding = (int) notes.size();
            notes.push_back ({ time, -1.0, m.getChannel(), m.getNoteNumber(), m.getVelocity() });
            lowestNote = juce::jmin (lowestNote, m.getNoteNumber());
            highestNote = juce::jmax (highestNote, m.getNoteNumber());
        }
    }
}

/*  A zoom step or a change of the hidden channels: the notes are placed on
    the new image, and only the bands on screen are drawn now; paint draws
    the others when they come into view. */
bool MidifileViewerComponent::drawNotes()
{
    zoomFactor = zoomX * 9.0f + 1.0f;
    placed.clear();
    for (auto& band : bandNotes)
        band.clear();
    bandDrawn.clear();

    const auto width = (int) ((float) getWidth() * zoomFactor);
    const auto height = getHeight();
    if (width <= 0 || height <= 0)
    {
        image = {};
        return false;
    }

    if (! canvas.isValid() || canvas.getWidth() < width || canvas.getHeight() != height)
    {
        // Once wider than the roll, room for the widest zoom: the steps of the
        // zoom slider then draw without asking for memory.
        const auto room = width > getWidth() ? juce::jmax (width, getWidth() * maxZoomFactor) : width;
        canvas = juce::Image (juce::Image::ARGB, room, height, false);
    }
    image = canvas.getClippedImage ({ 0, 0, width, height });

    const auto numBands = (width + bandWidth - 1) / bandWidth;
    bandNotes.resize ((size_t) numBands);
    bandDrawn.assign ((size_t) numBands, 0);

    const bool drawsNotes = hasEvents && ! notes.empty();
    if (drawsNotes)
        placeNotes (width, height);

    drawBands ((int) pixelOffset, (int) pixelOffset + getWidth());
    return drawsNotes;
}

void MidifileViewerComponent::placeNotes (int width, int height)
{
    // Every event at one time gives no time scale: the notes stand at the left.
    const auto span = lastTime > firstTime ? lastTime - firstTime : 1.0;
    const auto count = (int) notes.size();

    const auto low = lowestNote != highestNote ? lowestNote - 1 : lowestNote - 12;
    const auto top = lowestNote != highestNote ? highestNote + 1 : highestNote + 12;
    const auto rows = (float) (top - low);
    const auto h = (float) height;
    const auto w = (float) width;
    const auto rowHeight = h / rows;
    const auto noteHeight = rowHeight < 2.0f ? 2.0f : juce::jmin (h / 10.0f, rowHeight);
    outlined = noteHeight > 4.0f && w / (float) count > 4.0f;

    paints.assign (17 * 128, {});
    const auto numBands = (int) bandNotes.size();
    placed.reserve (notes.size());

    for (const auto& note : notes)
    {
        if (note.channel < 1 || note.channel > 16 || channelMutes[note.channel])
            continue;

        const auto x = (float) (w * (note.start - firstTime) / span);
        const auto y = (h - noteHeight) * (1.0f - (float) (note.number - low) / rows);
        const auto end = note.end >= 0.0 ? (float) (w * (note.end - firstTime) / span) : x + 2.0f;
        const auto noteWidth = juce::jmax (2.0f, end - x - 1.0f);
        const juce::Rectangle<float> area (x, y, noteWidth, noteHeight);
        if (area.getRight() <= 0.0f || x >= w)
            continue;

        // Each channel's colour at each velocity, made when first used.
        const auto paintIndex = note.channel * 128 + (note.velocity & 0x7f);
        auto& paint = paints[(size_t) paintIndex];
        if (! paint.made)
        {
            auto brightness = (float) note.velocity * 0.007874016f;
            brightness = juce::jmin (1.0f, brightness < 0.5f ? 0.5f : brightness);
            const auto colour = channelColours[note.channel].withBrightness (brightness);
            const auto edge = colour.withLightness (0.0f);
            paint = { colour.getPixelARGB(), edge.getPixelARGB(), colour.isOpaque(), edge.isOpaque(), true };
        }

        const auto index = (int) placed.size();
        placed.push_back ({ area, paintIndex });
        const auto first = juce::jlimit (0, numBands - 1, (int) std::floor (x) / bandWidth);
        const auto last = juce::jlimit (0, numBands - 1, (int) std::ceil (area.getRight()) / bandWidth);
        for (auto band = first; band <= last; ++band)
            bandNotes[(size_t) band].push_back (index);
    }
}

/*  Draws the bands of the image between the columns from and to that are
    not drawn yet, each while its pixels stay in the processor's cache: its
    background, then the notes that reach it, in the file's order. */
void MidifileViewerComponent::drawBands (int from, int to)
{
    if (! image.isValid() || bandDrawn.empty())
        return;

    const auto width = image.getWidth(), height = image.getHeight();
    const auto firstBand = juce::jlimit (0, (int) bandDrawn.size() - 1, from / bandWidth);
    const auto lastBand = juce::jlimit (0, (int) bandDrawn.size() - 1, (to - 1) / bandWidth);

    std::optional<juce::Image::BitmapData> pixels;
    const auto background = rollColour.getPixelARGB();
    constexpr float outlineThickness = 0.75f;

    for (auto band = firstBand; band <= lastBand; ++band)
    {
        if (bandDrawn[(size_t) band] != 0)
            continue;
        bandDrawn[(size_t) band] = 1;

        if (! pixels.has_value())
            pixels.emplace (image, juce::Image::BitmapData::readWrite);

        const auto left = band * bandWidth, right = juce::jmin (width, left + bandWidth);
        for (int y = 0; y < height; ++y)
            fillPixels (pixels->getLinePointer (y), left, right - left, background);

        for (const auto index : bandNotes[(size_t) band])
        {
            const auto& note = placed[(size_t) index];
            const auto& paint = paints[(size_t) note.paint];
            const auto& area = note.area;
            fillCovered (*pixels, area, paint.fill, paint.fillOpaque, left, right);

            if (outlined)
                fillFrame (*pixels, area, outlineThickness, paint.edge, paint.edgeOpaque, left, right);
        }
    }
}

void MidifileViewerComponent::setOffsetX (float x)
{
    offsetX = x;
    pixelOffset = (float) (image.getWidth() - getWidth()) * x;
    repaint();
}

void MidifileViewerComponent::setZoomX (float z)
{
    zoomX = z;
    // Where the roll will stand, so that the part drawn at once is the part shown.
    pixelOffset = offsetX * (float) ((int) ((float) getWidth() * (zoomX * 9.0f + 1.0f)) - getWidth());
    redraw (false);
    pixelOffset = offsetX * (float) (image.getWidth() - getWidth());
    repaint();
}

void MidifileViewerComponent::setMuteForChannel (int channel, bool mute)
{
    if (channel < 1 || channel > 16)
        return;

    channelMutes[channel] = mute;
    redraw (true);
}

void MidifileViewerComponent::paint (juce::Graphics& g)
{
    const auto width = getWidth(), height = getHeight();

    drawBands ((int) pixelOffset, (int) pixelOffset + width);
    if (image.isValid())
        g.drawImage (image, 0, 0, width, height, (int) pixelOffset, 0, width, height);
    else
        g.fillAll (backgroundColour);

    const auto x = (float) width * position * zoomFactor - pixelOffset;
    g.setColour (cursorColour);
    g.fillRect (x, 0.0f, 2.0f, (float) height);
}

void MidifileViewerComponent::mouseDown (const juce::MouseEvent& e)
{
    clickPending = true;
    dragAnchorX = (int) ((float) e.x + pixelOffset);
}

void MidifileViewerComponent::mouseDrag (const juce::MouseEvent& e)
{
    const auto moved = e.position - e.mouseDownPosition;
    if (std::abs (juce::roundToInt (moved.x)) > clickSlop || std::abs (juce::roundToInt (moved.y)) > clickSlop)
        clickPending = false;

    const auto scrollable = (float) (image.getWidth() - getWidth());
    const auto pointerX = juce::jlimit (0.0f, (float) getWidth(), e.position.x);
    pixelOffset = scrollable > 0.0f ? juce::jlimit (0.0f, scrollable, (float) dragAnchorX - pointerX) : 0.0f;
    repaint();
}

void MidifileViewerComponent::mouseUp (const juce::MouseEvent& e)
{
    if (clickPending && onClick && getWidth() > 0)
        onClick (((float) e.x + pixelOffset) / (float) getWidth() / zoomFactor);
}
