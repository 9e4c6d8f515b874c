/*
 * Times a press on the lock: mouseDown starts the timer, mouseUp stops it, and if it fires first
 * timerCallback unlocks. A triple click goes straight to unlock, which stops the timer because it
 * would otherwise keep firing.
 */
#include "widgets/LockUnlockScreen.h"

LockUnlockScreen::LockUnlockScreen (const juce::Image& lockImage)
    : image (lockImage)
{
    // Presses on anything placed inside the lock count as presses on it.
    addMouseListener (this, true);
}

LockUnlockScreen::~LockUnlockScreen()
{
    stopTimer();
}

void LockUnlockScreen::mouseDown (const juce::MouseEvent& e)
{
    if (e.getNumberOfClicks() >= 3)
    {
        unlock();
        return;
    }

    // A further press during a hold does not start the second again.
    if (! isTimerRunning())
        startTimer (holdToUnlockMilliseconds);
}

void LockUnlockScreen::mouseUp (const juce::MouseEvent&)
{
    stopTimer();
}

void LockUnlockScreen::timerCallback()
{
    unlock();
}

void LockUnlockScreen::unlock()
{
    stopTimer();
    locked = false;
    setVisible (false);
    repaint();
}

void LockUnlockScreen::paint (juce::Graphics& g)
{
    if (locked && image.isValid())
        g.drawImageAt (image, 0, 0);
}
