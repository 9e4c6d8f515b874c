/*
 * Shows one frame at a time of a horizontal filmstrip by scrolling the strip inside a viewport.
 * Taps and slideToIndex set currentIndex first and leave the movement to a delayed snap, while
 * drags move the strip and visibleAreaChanged derives the index from its position.
 * reportNextChange decides whether such a derived change reaches onChange.
 */
#include "widgets/VrnImageSlideSelector.h"

VrnImageSlideSelector::VrnImageSlideSelector (const juce::Image& image, int numFrames)
    : frames (juce::jmax (1, numFrames))
{
    // Presses on the strip (a child of the viewport) reach the handlers below.
    addMouseListener (this, true);

    if (! image.isValid())
        return;

    // Integer division: a strip 1000 wide with 3 frames gives 333, and the last pixel belongs to
    // no frame. The constructor's minimum of one frame rules out a zero divisor.
    frameWidth = image.getWidth() / frames;
    frameHeight = image.getHeight();
    setSize (frameWidth, frameHeight);

    filmstrip.setImage (image, juce::RectanglePlacement::stretchToFit);
    filmstrip.setBounds (0, 0, image.getWidth(), image.getHeight());
    // The strip is a member, so the viewport must not delete it.
    setViewedComponent (&filmstrip, false);
    setScrollBarsShown (false, false, true, true);
    setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
}

VrnImageSlideSelector::~VrnImageSlideSelector()
{
    // Taking the strip out moves the visible area: nothing may be reported
    // to an owner that is going away.
    onChange = nullptr;
    onClick = nullptr;

    settleWait.stop();
    animator.cancelAllAnimations (false);
    removeMouseListener (this);
    setViewedComponent (nullptr, false);
}

void VrnImageSlideSelector::slideToIndex (int index)
{
    currentIndex = juce::jlimit (0, frames - 1, index);
    targetX = currentIndex * getWidth();
    // A slide requested by code stays silent; only user input arms the report again.
    reportNextChange = false;
    restartSettleTimer (stepDelayMs);
}

void VrnImageSlideSelector::restartSettleTimer (int milliseconds)
{
    settleWait.start (milliseconds);
}

void VrnImageSlideSelector::mouseDown (const juce::MouseEvent&)
{
    // Catch the strip where it is.
    animator.cancelAnimation (&filmstrip, false);
}

void VrnImageSlideSelector::mouseDrag (const juce::MouseEvent&)
{
    // visibleAreaChanged disarms after one report, so each drag event arms it anew and a long drag
    // can report several frames.
    reportNextChange = true;
}

void VrnImageSlideSelector::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
    {
        reportNextChange = true;
        restartSettleTimer (settleMs);
        return;
    }

    // The event may come from the scrolled strip, whose x grows with the frame; the edge zones
    // need x within this view.
    const auto x = e.getEventRelativeTo (this).position.x;
    const bool doubleTap = e.getNumberOfClicks() >= 2;
    int step = 0;

    if (x < (float) edgeZone && currentIndex > 0)
        step = -1;
    else if (x > (float) (getWidth() - edgeZone) && currentIndex < frames - 1)
        step = 1;

    if (step != 0)
    {
        // With 5 frames at index 1, a double tap on the right first steps to 2 and reports it,
        // then jumps to 4 without a report.
        if (doubleTap)
            currentIndex = step < 0 ? 0 : frames - 1;
        else
            currentIndex += step;

        targetX = currentIndex * getWidth();
        reportNextChange = false;
        restartSettleTimer (stepDelayMs);

        if (! doubleTap && onChange)
            onChange (currentIndex);

        return;
    }

    if (onClick)
    {
        onClick (currentIndex);
        return;
    }

    reportNextChange = true;
    restartSettleTimer (settleMs);
}

void VrnImageSlideSelector::visibleAreaChanged (const juce::Rectangle<int>& area)
{
    const auto width = getWidth();
    // The nearest frame wins: at width 300, an x of 460 gives 1.53 and so index 2.
    const auto index = width > 0 ? juce::roundToInt ((double) area.getX() / (double) width) : 0;

    if (index != currentIndex)
    {
        currentIndex = index;

        if (reportNextChange && onChange)
        {
            reportNextChange = false;
            onChange (index);
        }
    }

    // Every movement restarts the wait, so it expires only once the strip has rested; during a
    // drag it stays stopped until mouseUp.
    settleWait.stop();

    if (! isCurrentlyScrollingOnDrag())
        settleWait.start (settleMs);
}

void VrnImageSlideSelector::snapToCurrentFrame()
{
    // During a slide currentIndex follows the passing frames, so snapping again now could stop at
    // one of them.
    if (animator.isAnimating())
        return;

    targetX = getWidth() * currentIndex;
    animator.animateComponent (&filmstrip, filmstrip.getBounds().withPosition (-targetX, 0), 1.0f, snapMs, false,
                               2.0, 0.0);
}

void VrnImageSlideSelector::paintOverChildren (juce::Graphics& g)
{
    if (! showArrows)
        return;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto halfBase = h / 8.0f; // the arrowhead is h / 4 wide
    g.setColour (arrowColour);

    // Each arrow appears only where mouseUp could still step that way.
    if (currentIndex < frames - 1)
    {
        juce::Path right;
        right.addTriangle (w, h * 0.5f, w - 20.0f, h * 0.5f - halfBase, w - 20.0f, h * 0.5f + halfBase);
        g.fillPath (right);
    }

    if (currentIndex > 0)
    {
        juce::Path left;
        left.addTriangle (0.0f, h * 0.5f, 20.0f, h * 0.5f - halfBase, 20.0f, h * 0.5f + halfBase);
        g.fillPath (left);
    }
}
