/*
 * Carries progress from a worker to the message thread by having the label listen to itself.
 * setTextAndProgress() stores the values and sends an asynchronous change message;
 * changeListenerCallback() then sets the text and repaints, so the worker never sets the label's
 * text itself.
 */
#include "widgets/ClickableLabelWithProgressBar.h"

#include <cmath>

ClickableLabelWithProgressBar::ClickableLabelWithProgressBar (const juce::String& name, const juce::String& text)
    : juce::Label (name, text)
{
    setComponentID (name);
    setJustificationType (juce::Justification::centred);
    setColour (juce::Label::backgroundColourId, juce::Colours::white.withAlpha (0.0f));
    addChangeListener (this);
}

ClickableLabelWithProgressBar::~ClickableLabelWithProgressBar()
{
    removeChangeListener (this);
}

void ClickableLabelWithProgressBar::setTextAndProgress (const juce::String& text, double newProgress)
{
    progress = std::isfinite (newProgress) ? juce::jlimit (0.0, 1.0, newProgress) : 0.0;

    if (text.isNotEmpty())
    {
        // The string is shared between threads and needs the lock; progress is atomic and does
        // not.
        const juce::ScopedLock lock (textLock);
        pendingText = text;
    }

    sendChangeMessage();
}

void ClickableLabelWithProgressBar::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != this)
        return;

    juce::String text;
    {
        const juce::ScopedLock lock (textLock);
        text = pendingText;
    }

    // Still empty while only progress has been reported; the constructor's text then stays.
    if (text.isNotEmpty())
        setText (text, juce::dontSendNotification);
    repaint();
}

void ClickableLabelWithProgressBar::paint (juce::Graphics& g)
{
    const auto fraction = progress.load();
    if (fraction > 0.0)
    {
        g.setColour (juce::Colour (barColour));
        g.fillRect (0, 0, (int) ((double) getWidth() * fraction), getHeight());
    }

    // Drawn after the bar so that the text lies over it; the transparent background set in the
    // constructor lets the bar show through.
    juce::Label::paint (g);
}

void ClickableLabelWithProgressBar::mouseUp (const juce::MouseEvent& e)
{
    juce::Label::mouseUp (e);
    if (! e.mouseWasDraggedSinceMouseDown() && onClick)
        onClick (e);
}
