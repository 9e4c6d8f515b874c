/*
 * Runs a filmstrip button's press from mouseDown() to mouseUp(). The pressed flag links the
 * handlers: a drag too far or a long press clears it, and then mouseUp() and repeatClick() return
 * at once. click() is the one place where a click takes effect, for a release as well as an
 * auto-repeat. While pressed is false, paint() derives the frame from the toggle state; while it
 * is true, paint() keeps currentFrame as it is.
 */
#include "widgets/ImgToggleButton.h"

ImgToggleButton::ImgToggleButton (const juce::Image& strip, int numFrames, bool isToggle, bool isReversed)
    : toggleMode (isToggle), reversed (isReversed)
{
    setFilmstrip (strip, numFrames);
}

ImgToggleButton::~ImgToggleButton() = default;

void ImgToggleButton::setFilmstrip (const juce::Image& strip, int numFrames)
{
    filmstrip = strip;
    // A strip of no frames would divide by zero: it counts as one frame.
    frames = juce::jmax (1, numFrames);
    currentFrame = 0;
    frameWidth = filmstrip.getWidth();
    frameHeight = filmstrip.getHeight() / frames;
    setSize (frameWidth, frameHeight);
    repaint();
}

void ImgToggleButton::mouseDown (const juce::MouseEvent& e)
{
    pressed = true;

    // A right press starts neither the press frame nor a wait; mouseUp() handles it.
    if (e.mods.isPopupMenu())
        return;

    // Only a strip of three or more frames has a press frame, frame 1, between off and on.
    if (frames >= 3)
    {
        currentFrame = 1;
        repaint();
    }

    if (onLongPress)
        longPressWait.start (longPressMs);

    if (autoRepeat)
    {
        pressTimeMs = WidgetClock::nowMs();
        repeatWait.start (repeatFirstMs);
    }
}

void ImgToggleButton::mouseDrag (const juce::MouseEvent& e)
{
    const auto dx = juce::roundToInt (e.position.x - e.mouseDownPosition.x);
    const auto dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);

    if (std::abs (dx) > getWidth() || std::abs (dy) > getHeight())
    {
        pressed = false;
        repeatWait.stop();
        repaint();
    }
}

void ImgToggleButton::mouseUp (const juce::MouseEvent& e)
{
    if (! pressed)
        return;

    pressed = false;
    longPressWait.stop();
    repeatWait.stop();

    if (e.mods.isPopupMenu())
    {
        if (onRightClick)
            onRightClick();
        return;
    }

    click();

    if (onMouseUp)
        onMouseUp (e);

    repaint();
}

void ImgToggleButton::click()
{
    if (toggleMode)
    {
        setToggleState (! getToggleState(), juce::sendNotification);
        currentFrame = getToggleState() ? frames - 1 : 0;
    }
    else
    {
        currentFrame = 0;
        if (onClick)
            onClick();
    }
}

void ImgToggleButton::repeatClick()
{
    if (! pressed)
        return;

    // The framework's law: from every 500 ms towards every 100 ms over 4 s.
    auto held = juce::jmin (1.0, (WidgetClock::nowMs() - pressTimeMs) / 4000.0);
    // Squaring makes the speed-up start slowly: after 2 s, 0.5 becomes 0.25, a quarter of the way
    // from repeatMs to repeatFastestMs.
    held *= held;
    repeatWait.start (repeatMs + held * (repeatFastestMs - repeatMs));

    click();

    // Still held: the press frame stays.
    if (frames >= 3)
        currentFrame = 1;
    repaint();
}

void ImgToggleButton::longPressed()
{
    pressed = false;
    repeatWait.stop();
    repaint();

    if (onLongPress)
        onLongPress();
}

void ImgToggleButton::paint (juce::Graphics& g)
{
    // Reversed swaps the end frames: off shows the last frame, on shows frame 0.
    const auto on = getToggleState() != reversed;

    if (! pressed)
        currentFrame = on ? frames - 1 : 0;

    if (! filmstrip.isValid() || frameHeight <= 0)
        return;

    g.drawImage (filmstrip, 0, 0, getWidth(), getHeight(), 0, currentFrame * frameHeight, frameWidth, frameHeight);
}
