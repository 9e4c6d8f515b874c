/*
 * Builds mouse events by hand and passes them straight to a component's own mouse handlers, with
 * no window or real pointer involved. The press, drag and release helpers all work from the
 * component's current centre, so they keep no state between calls and a resize in mid-gesture
 * shifts the down position. The rest shows a component, renders it to an image and compares
 * colours within a tolerance.
 */
#include "widgets/WidgetTestKit.h"

namespace widgettest
{
juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos,
                             juce::ModifierKeys mods, bool movedSinceDown)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, downPos, now, 1, movedSinceDown);
}

static juce::Point<float> centreOf (juce::Component& c)
{
    return c.getLocalBounds().toFloat().getCentre();
}

void press (juce::Component& c, juce::ModifierKeys mods)
{
    c.mouseDown (mouseEvent (c, centreOf (c), centreOf (c), mods));
}

void dragBy (juce::Component& c, float dx, float dy, juce::ModifierKeys mods)
{
    const auto centre = centreOf (c);
    // The offset is the total from the centre, not a step from the last drag: in a 100x20
    // component, (3, 0) gives position (53, 10) with down position (50, 10).
    c.mouseDrag (mouseEvent (c, centre + juce::Point<float> (dx, dy), centre, mods, dx != 0.0f || dy != 0.0f));
}

void release (juce::Component& c, float dx, float dy, juce::ModifierKeys mods)
{
    const auto centre = centreOf (c);
    c.mouseUp (mouseEvent (c, centre + juce::Point<float> (dx, dy), centre, mods, dx != 0.0f || dy != 0.0f));
}

void click (juce::Component& c, juce::ModifierKeys mods)
{
    press (c, mods);
    release (c, 0.0f, 0.0f, mods);
}

void showOnDesktop (juce::Component& c)
{
    c.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    c.setVisible (true);
}

juce::Image paintToImage (juce::Component& c)
{
    // At least 1x1, since an image needs a non-zero size; it starts cleared to transparent.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    // True ignores the component's own alpha level.
    c.paintEntireComponent (g, true);
    return image;
}

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance &&
           std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance &&
           std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance &&
           std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}
} // namespace widgettest
