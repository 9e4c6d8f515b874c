#include "widgets/VrnLongPressSlider.h"

VrnLongPressSlider::VrnLongPressSlider (int style, bool lockDragDirection)
    : dragStyle (style), noDragConflict (lockDragDirection)
{
}

VrnLongPressSlider::~VrnLongPressSlider() = default;

void VrnLongPressSlider::mouseDown (const juce::MouseEvent& e)
{
    juce::Slider::mouseDown (e);

    if (onLongPress)
        longPressWait.start (longPressMilliseconds);
}

void VrnLongPressSlider::mouseDrag (const juce::MouseEvent& e)
{
    // Any reported movement cancels the long press.
    longPressWait.stop();

    if (lockAllowsDrag (e))
        juce::Slider::mouseDrag (e);
}

bool VrnLongPressSlider::lockAllowsDrag (const juce::MouseEvent& e)
{
    if (! noDragConflict)
        return true;

    if (dragAxis != noAxis)
    {
        switch (dragStyle)
        {
        case rotaryDrag:
            return true;
        case linearVerticalDrag:
            return dragAxis == verticalAxis;
        case linearHorizontalDrag:
            return dragAxis == horizontalAxis;
        default:
            return false;
        }
    }

    const auto offset = e.getOffsetFromDragStart();
    const auto dx = std::abs (offset.x);
    const auto dy = std::abs (offset.y);

    // Whichever direction is not the slider's own stays with the enclosing
    // view for the rest of the press.
    const auto decide = [this] (int axis, bool ownDirection)
    {
        dragAxis = axis;
        if (ownDirection)
            setViewportIgnoreDragFlag (true);
        return ownDirection;
    };

    switch (dragStyle)
    {
    case rotaryDrag:
        if (e.getDistanceFromDragStart() > dragThreshold)
            decide (verticalAxis, true);
        return true;

    case linearVerticalDrag:
        if (dx > dragThreshold)
            return decide (horizontalAxis, false);
        if (dy > dragThreshold)
            return decide (verticalAxis, true);
        return false;

    case linearHorizontalDrag:
        if (dy > dragThreshold)
            return decide (verticalAxis, false);
        if (dx > dragThreshold)
            return decide (horizontalAxis, true);
        return false;

    default:
        return false;
    }
}

void VrnLongPressSlider::mouseUp (const juce::MouseEvent& e)
{
    if (noDragConflict)
    {
        dragAxis = noAxis;
        setViewportIgnoreDragFlag (false);
    }

    juce::Slider::mouseUp (e);
    longPressWait.stop();

    if (e.mods.isPopupMenu() || e.mods.isCtrlDown())
        if (onRightClick)
            onRightClick();
}

