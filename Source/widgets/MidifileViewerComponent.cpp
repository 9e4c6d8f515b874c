#include "widgets/MidifileViewerComponent.h"

#include <cmath>

MidifileViewerComponent::MidifileViewerComponent()
{
    setColors (juce::Colour (0x80405060), juce::Colour (0x80607080), juce::Colour (0xff405060), juce::Colour (0xffb6d4d0));
}

MidifileViewerComponent::~MidifileViewerComponent() = default;

void MidifileViewerComponent::setColors (juce::Colour background, juce::Colour cursor, juce::Colour roll,
                                         juce::Colour channelBase)
{
    backgroundColour = background;
    cursorColour = cursor;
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
    midiFile = {};
    for (auto& mute : channelMutes)
        mute = false;
    repaint();
}

void MidifileViewerComponent::ShowMidiEvents (juce::MidiFile file, bool repaintWhenDone)
{
    if (file.getNumTracks() == 0)
    {
        if (repaintWhenDone)
            repaint();
        return;
    }

    midiFile = file;
    zoomFactor = zoomX * 9.0f + 1.0f;

    const auto width = (int) ((float) getWidth() * zoomFactor);
    const auto height = getHeight();
    if (width <= 0 || height <= 0)
    {
        image = {};
        return;
    }

    image = juce::Image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (rollColour);

    juce::MidiMessageSequence merged;
    for (int t = 0; t < file.getNumTracks(); ++t)
        merged.addSequence (*file.getTrack (t), 0.0);
    merged.updateMatchedPairs();

    if (merged.getNumEvents() == 0)
        return;

    const auto first = merged.getStartTime();
    const auto last = merged.getEndTime();
    // Every event at one time gives no time scale: the notes stand at the left.
    const auto span = last > first ? last - first : 1.0;

    int lowest = 127, highest = 0, count = 0;
    for (const auto* holder : merged)
    {
        const auto& m = holder->message;
        if (m.isNoteOn())
        {
            lowest = juce::jmin (lowest, m.getNoteNumber());
            highest = juce::jmax (highest, m.getNoteNumber());
            ++count;
        }
    }

    if (count == 0)
        return;

    const auto low = lowest != highest ? lowest - 1 : lowest - 12;
    const auto top = lowest != highest ? highest + 1 : highest + 12;
    const auto rows = (float) (top - low);
    const auto h = (float) height;
    const auto w = (float) width;
    const auto rowHeight = h / rows;
    const auto noteHeight = rowHeight < 2.0f ? 2.0f : juce::jmin (h / 10.0f, rowHeight);
    const bool outline = noteHeight > 4.0f && w / (float) count > 4.0f;

    for (const auto* holder : merged)
    {
        const auto& m = holder->message;
        if (! m.isNoteOn())
            continue;

        const auto channel = m.getChannel();
        if (channelMutes[channel])
            continue;

        const auto x = (float) (w * (m.getTimeStamp() - first) / span);
        const auto y = (h - noteHeight) * (1.0f - (float) (m.getNoteNumber() - low) / rows);
        const auto end = holder->noteOffObject != nullptr
                             ? (float) (w * (holder->noteOffObject->message.getTimeStamp() - first) / span)
                             : x + 2.0f;
        const auto noteWidth = juce::jmax (2.0f, end - x - 1.0f);

        auto brightness = (float) m.getVelocity() * 0.007874016f;
        brightness = juce::jmin (1.0f, brightness < 0.5f ? 0.5f : brightness);

        const auto colour = channelColours[channel].withBrightness (brightness);
        const juce::Rectangle<float> note (x, y, noteWidth, noteHeight);
        g.setColour (colour);
        g.fillRect (note);

        if (outline)
        {
            g.setColour (colour.withLightness (0.0f));
            g.drawRect (note, 0.75f);
        }
    }

    if (repaintWhenDone)
        repaint();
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
    ShowMidiEvents (midiFile, false);
    pixelOffset = offsetX * (float) (image.getWidth() - getWidth());
    repaint();
}

void MidifileViewerComponent::setMuteForChannel (int channel, bool mute)
{
    if (channel < 1 || channel > 16)
        return;

    channelMutes[channel] = mute;
    ShowMidiEvents (midiFile, true);
}

void MidifileViewerComponent::paint (juce::Graphics& g)
{
    const auto width = getWidth(), height = getHeight();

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
