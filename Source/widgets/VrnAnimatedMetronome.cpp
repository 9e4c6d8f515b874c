/*
 * Paints a swinging pendulum from a snapshot of the metronome's state. refresh() copies the
 * switch, colour, rod direction and weight position into the drawing fields and asks for a repaint
 * when they differ from before; paint() reads only those fields and the geometry from resized().
 * Both refresh() and resized() place the weight, because its position depends on tempo and on rod
 * length.
 */
#include "VrnAnimatedMetronome.h"

#include <cmath>
#include <tuple>

VrnAnimatedMetronome::VrnAnimatedMetronome (const VrnSimpleMetronome& m) : metronome (m)
{
    setTitle ("Enable or Disable Metronome");
    drawnGeneration = metronome.getDisplayGeneration() - 1; // the first refresh draws
}

VrnAnimatedMetronome::~VrnAnimatedMetronome() = default;

float VrnAnimatedMetronome::weightPositionFor (float rod, double beatsPerMinute) noexcept
{
    // A rod of 160 puts the weight at 150 for 20 BPM, at 80 for 190 BPM and at 10 for 360 BPM.
    // Tempos outside that range are not clamped here.
    return (rod - 10.0f) + (10.0f - (rod - 10.0f)) * (float) (beatsPerMinute - 20.0) / 340.0f;
}

void VrnAnimatedMetronome::refresh()
{
    const auto before = std::make_tuple (enabled, running, colour, direction, weightPosition);

    enabled = metronome.isPendulumEnabled();
    running = metronome.isPendulumRunning();
    colour = juce::Colour (enabled ? onColour : offColour);

    const auto angle = metronome.getRodAngle();
    direction = { std::cos (angle), std::sin (angle) };
    weightPosition = weightPositionFor (rodLength, metronome.getTempo());

    // A pendulum at rest needs no frame, even while the metronome runs.
    const auto generation = metronome.getDisplayGeneration();
    if (before != std::make_tuple (enabled, running, colour, direction, weightPosition) || generation != drawnGeneration)
    {
        drawnGeneration = generation;
        repaint();
    }
}

void VrnAnimatedMetronome::mouseUp (const juce::MouseEvent&)
{
    if (onClick != nullptr)
        onClick();
}

void VrnAnimatedMetronome::resized()
{
    const auto w = getWidth(), h = getHeight();
    bodyWidth = w / 4;
    bodyHeight = h;
    bodyX = w / 2 - w / 8;
    bodyY = 0;
    pivotX = w / 2;
    pivotY = (int) (0.8f * (float) h);
    // Equal to the pivot's depth, so an upright rod just reaches the top edge.
    rodLength = 0.8f * (float) h;
    weightPosition = weightPositionFor (rodLength, metronome.getTempo());
}

void VrnAnimatedMetronome::paint (juce::Graphics& g)
{
    g.setColour (colour);
    g.fillRoundedRectangle ((float) bodyX, (float) bodyY, (float) bodyWidth, (float) bodyHeight, 5.0f);

    const juce::Point<float> pivot ((float) pivotX, (float) pivotY);
    g.setColour (colour.brighter (0.9f));
    g.drawLine ({ pivot, pivot + direction * rodLength }, 5.0f);
    g.drawLine ({ pivot + direction * (weightPosition - 10.0f), pivot + direction * weightPosition }, 10.0f);
    g.fillEllipse ((float) pivotX - 5.0f, (float) pivotY - 5.0f, 10.0f, 10.0f);

    g.setColour (colour.darker (0.1f));
    // Painted last, so the base covers the lower half of the pivot's disc.
    g.fillRoundedRectangle ((float) bodyX, (float) pivotY, (float) bodyWidth, (float) (bodyY + bodyHeight - pivotY), 5.0f);
}
