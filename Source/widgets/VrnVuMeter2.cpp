#include "widgets/VrnVuMeter2.h"

#include "widgets/MeterScale.h"

VrnVuMeter2::VrnVuMeter2 (int rate) : refreshRate (rate), holdTicks (rate)
{
    setSpecs (7, 2, 1);
    backgroundColour = juce::Colours::black;
}

VrnVuMeter2::~VrnVuMeter2() = default;

void VrnVuMeter2::setSpecs (int green, int yellow, int red)
{
    segmentColours.clear();

    const auto add = [this] (int count, juce::Colour colour)
    {
        for (int i = 0; i < count; ++i)
            segmentColours.add (colour);
    };

    // Brightness is limited to 1 by the framework: the red stays pure red.
    add (green, juce::Colour (0xFF008000).withBrightness (0.7f));
    add (yellow, juce::Colour (0xFFFFFF00).withBrightness (0.8f));
    add (red, juce::Colour (0xFFFF0000).withBrightness (1.1f));
}

void VrnVuMeter2::setLevelFromAmplitude (double amplitude)
{
    const auto previous = level;
    level = MeterScale::levelFromAmplitude (amplitude, linearScale, dbMin, dbMax);

    // A meter that shows what it showed needs no frame, unless its peak
    // mark is held (the hold counts paints) and has yet to let go.
    if (level != previous || (holdPeak && (peakY >= 0.0f || peakDrawn)))
        repaint();
}

void VrnVuMeter2::setHoldTime (int seconds)
{
    holdTicks = MeterScale::holdTicksFor (seconds, refreshRate);
}

void VrnVuMeter2::drawSegment (juce::Graphics& g, float y, float s, juce::Colour colour, float opacity) const
{
    const auto w = (float) getWidth();
    g.setColour (colour.withMultipliedAlpha (opacity));

    if (roundedStyle)
    {
        g.fillEllipse (1.0f, y, w - 2.0f, s - 2.0f);
        return;
    }

    g.fillRect (0.0f, y, w, s);
    g.setColour (backgroundColour.withMultipliedAlpha (opacity));
    g.drawLine (1.0f, y, w - 1.0f, y, 2.0f);
}

void VrnVuMeter2::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto n = segmentColours.size();

    g.fillAll (backgroundColour);

    // The drawing opacity: the partly lit segment sets it, the peak marker
    // resets it, and the frame is drawn with whatever it is then.
    auto opacity = 1.0f;

    if (n > 0)
    {
        const auto s = h / (float) n;
        const auto lit = (std::isfinite (level) ? juce::jlimit (0.0f, 1.0f, level) : 0.0f) * (float) n;
        const auto full = (int) lit;
        const auto topOf = [&] (int i) { return reversed ? (float) i * s : h - (float) (i + 1) * s; };
        const auto colourOf = [this] (int i) { return segmentColours[i]; }; // transparent beyond the list

        for (int i = 0; i < full; ++i)
            drawSegment (g, topOf (i), s, colourOf (i), opacity);

        if (full < n)
        {
            opacity = lit - (float) full;
            drawSegment (g, topOf (full), s, colourOf (full), opacity);
        }

        if (holdPeak && ! reversed)
        {
            if (level > peakLevel)
            {
                holdCounter = 0;
                peakLevel = level;
                const auto k = (int) ((float) n * juce::jlimit (0.0f, 1.0f, level));
                peakY = h - (float) k * s;
                peakColour = colourOf (k <= 0 ? 0 : juce::jmin (n - 1, k - 1));
            }

            peakDrawn = peakY >= 0.0f;
            if (peakDrawn)
            {
                opacity = 1.0f;
                drawSegment (g, peakY, s, peakColour, opacity);
            }

            if (holdCounter++ >= holdTicks)
            {
                holdCounter = 0;
                peakLevel = 0.0f;
                peakY = -1.0f;
            }
        }
    }

    g.setColour (MeterScale::frameColourFor (backgroundColour).withMultipliedAlpha (opacity));
    g.drawRect (0.0f, 0.0f, w, h, 1.0f);
}
