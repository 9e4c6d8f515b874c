/*
 * Shows a level as a bar by drawing a ready-made picture of the full scale and covering its unlit
 * part with the background colour. resized() makes the picture, always with the low end at the
 * bottom or left, and paint() turns it by half a circle for the two opposite directions. The peak
 * mark takes its colour from the same picture, and its hold is counted and released inside
 * paint(), so painting changes the meter's state.
 */
#include "widgets/VrnVuMeter3.h"

#include "widgets/MeterScale.h"

// The rate matters only to setHoldTime; until that is called, holdTicks stays at 90, about 3
// seconds at 30 paints per second.
VrnVuMeter3::VrnVuMeter3 (int rate) : refreshRate (rate) {}

VrnVuMeter3::~VrnVuMeter3() = default;

// peakDrawn covers the moment after a release: peakPos is 0 by then, but the last frame still
// shows the mark, and one more repaint is needed to remove it.
void VrnVuMeter3::setLevelFromAmplitude (double amplitude)
{
    const auto previous = level;
    level = MeterScale::levelFromAmplitude (amplitude, linearScale, dbMin, dbMax);

    // A meter that shows what it showed needs no frame, unless its peak
    // mark is held (the hold counts paints) and has yet to let go.
    if (level != previous || (holdPeak && (peakPos > 0.0f || peakDrawn)))
        repaint();
}

void VrnVuMeter3::setHoldTime (int seconds)
{
    holdTicks = MeterScale::holdTicksFor (seconds, refreshRate);
}

void VrnVuMeter3::fillZone (juce::Graphics& g, juce::Rectangle<float> zone, juce::Colour colour,
                            juce::Colour towards) const
{
    // The gradient runs from the zone's origin to its size taken as a point
    // (not its far corner); a gradient without length is a plain fill.
    const auto from = zone.getPosition();
    // A zone at (0, 30) sized 10 x 40 has its gradient run from (0, 30) to (10, 40).
    const auto to = juce::Point<float> (zone.getWidth(), zone.getHeight());

    if (drawGradients && from != to)
        g.setGradientFill (juce::ColourGradient (colour, from, colour.interpolatedWith (towards, 0.35f), to, false));
    else
        g.setColour (colour);

    g.fillRect (zone);
}

void VrnVuMeter3::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    scaleImage = w > 0 && h > 0 ? juce::Image (juce::Image::ARGB, w, h, true) : juce::Image();

    if (! scaleImage.isValid())
        return;

    juce::Graphics g (scaleImage);
    const auto W = (float) w;
    const auto H = (float) h;
    const auto at = [this] (float db) { return MeterScale::proportion (db, dbMin, dbMax); };

    if (orientation == bottomUp || orientation == topDown)
    {
        // Y grows downwards, so a proportion of 0.9 with H = 200 puts yRed at 20 and the red zone
        // in the top 20 pixels.
        const auto yRed = H - H * at (redLevel);
        const auto yYellow = H - H * at (yellowLevel);
        fillZone (g, { 0.0f, 0.0f, W, yRed }, redColour, greenColour);
        fillZone (g, { 0.0f, yRed, W, yYellow - yRed }, yellowColour, redColour);
        fillZone (g, { 0.0f, yYellow, W, H }, greenColour, yellowColour);
    }
    else if (orientation == leftToRight || orientation == rightToLeft)
    {
        // The order matters, as each zone is painted over the one before. With W = 200 and
        // proportions of 0.9 and 0.7, yellow covers red up to 180 and green covers yellow up to
        // 140.
        fillZone (g, { 0.0f, 0.0f, W, H }, redColour, greenColour);
        fillZone (g, { 0.0f, 0.0f, W * at (redLevel), H }, yellowColour, redColour);
        fillZone (g, { 0.0f, 0.0f, W * at (yellowLevel), H }, greenColour, yellowColour);
    }
}

void VrnVuMeter3::paint (juce::Graphics& g)
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    // A level that is not finite counts as 0, so the bar goes dark and no NaN reaches the
    // coordinates below.
    const auto L = std::isfinite (level) ? juce::jlimit (0.0f, 1.0f, level) : 0.0f;
    const auto rotated = juce::AffineTransform::rotation (juce::MathConstants<float>::pi, W * 0.5f, H * 0.5f);

    switch (orientation)
    {
    case bottomUp:
        g.drawImageAt (scaleImage, 0, 0);
        g.setColour (backgroundColour);
        // With H = 200 and L = 0.75 the cover is 50 pixels high, leaving the lower 150 lit.
        g.fillRect (0.0f, 0.0f, W, H - L * H);
        break;
    case leftToRight:
        g.drawImageAt (scaleImage, 0, 0);
        g.setColour (backgroundColour);
        g.fillRect (L * W, 0.0f, W, H);
        break;
    case topDown:
        g.drawImageTransformed (scaleImage, rotated);
        g.setColour (backgroundColour);
        g.fillRect (0.0f, L * H, W, H);
        break;
    case rightToLeft:
        g.drawImageTransformed (scaleImage, rotated);
        g.setColour (backgroundColour);
        g.fillRect (0.0f, 0.0f, W - L * W, H);
        break;
    default:
        break;
    }

    if (holdPeak)
    {
        // Only a strictly higher level restarts the hold; a steady one lets it run out, after
        // which the next paint sets the mark anew.
        if (L > peakLevel)
        {
            holdCounter = 0;
            peakLevel = L;

            juce::Point<int> pixel;
            switch (orientation)
            {
            case bottomUp:
                peakPos = H - L * H + 1.0f;
                pixel = { 0, (int) peakPos };
                break;
            case leftToRight:
                peakPos = L * W - (peakThickness + 1.0f);
                pixel = { (int) peakPos, 0 };
                break;
            case topDown:
                peakPos = L * H - (peakThickness + 1.0f);
                // The picture is shown rotated here, so the colour is read from the mirrored row:
                // with H = 200 and L = 0.75, peakPos is 147 and the row is 53.
                pixel = { 0, (int) (H - peakPos) };
                break;
            case rightToLeft:
                peakPos = W - L * W + 1.0f;
                pixel = { (int) (W - peakPos), 0 };
                break;
            default:
                break;
            }

            // Outside the image the marker's colour is transparent.
            peakColour = scaleImage.isValid() && scaleImage.getBounds().contains (pixel)
                             ? scaleImage.getPixelAt (pixel.x, pixel.y)
                             : juce::Colours::transparentBlack;
        }

        // From the left or top, a peak less than peakThickness + 1 pixels long gives a negative
        // position and no mark.
        peakDrawn = peakPos > 0.0f;
        if (peakDrawn)
        {
            g.setColour (peakColour);
            if (orientation == bottomUp || orientation == topDown)
                g.fillRect (0.0f, peakPos, W, peakThickness);
            else
                g.fillRect (peakPos, 0.0f, peakThickness, H);
        }

        // The count is compared before it goes up, so with holdTicks = 90 the mark is released at
        // the end of the 91st paint, which still draws it.
        if (holdCounter++ >= holdTicks)
        {
            holdCounter = 0;
            peakLevel = 0.0f;
            peakPos = 0.0f;
        }
    }

    if (drawOutline)
    {
        // The outline comes last, over bar and cover, and is opaque whatever the background's
        // alpha.
        g.setColour (MeterScale::frameColourFor (backgroundColour).withAlpha ((juce::uint8) 0xFF));
        g.drawRect (0.0f, 0.0f, W, H, 1.0f);
    }
}
