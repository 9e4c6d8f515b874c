/*
 * Inspects a dialog or alert box that has already been laid out and returns a sentence for each
 * problem found, so an empty list means that the checks passed. In-app dialogs are judged by
 * geometry: the bounds of their children, and the text measured again with TextFit. Alert windows
 * are also painted into an image, whose title pixels are compared with the box's own colours. The
 * modal alert lookup supplies the box for that second check.
 */
#include "widgets/DialogFit.h"

#include "widgets/TextFit.h"
#include "widgets/VrnAlertWindow.h"

#include <cmath>

namespace dialogfit
{
namespace
{
// Names a child for use inside a problem message; a button is identified by its text, since a box
// may have several.
juce::String describe (const juce::Component& c)
{
    if (auto* b = dynamic_cast<const juce::Button*> (&c))
        return "the button \"" + b->getButtonText() + "\"";
    if (dynamic_cast<const juce::Viewport*> (&c) != nullptr)
        return "the text's view";
    return "a child";
}

/** How far a colour lies from every blend of a and b (0 to 255 a channel). */
float distanceFromBlends (juce::Colour c, juce::Colour a, juce::Colour b)
{
    const float p[] = { (float) c.getRed(), (float) c.getGreen(), (float) c.getBlue() };
    const float pa[] = { (float) a.getRed(), (float) a.getGreen(), (float) a.getBlue() };
    const float pb[] = { (float) b.getRed(), (float) b.getGreen(), (float) b.getBlue() };

    // Projects c onto the line from a to b, then measures the distance to that point. For black,
    // white and pure red, dot is 65025 and len is 195075, so t is 1/3, the nearest blend is (85,
    // 85, 85) and the distance is about 208.
    float dot = 0.0f, len = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        dot += (p[i] - pa[i]) * (pb[i] - pa[i]);
        len += (pb[i] - pa[i]) * (pb[i] - pa[i]);
    }
    // Limiting t keeps the point between the two colours. When a and b are equal, len is 0 and the
    // division is avoided by measuring the distance to a.
    const auto t = len > 0.0f ? juce::jlimit (0.0f, 1.0f, dot / len) : 0.0f;

    float d = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const auto q = pa[i] + t * (pb[i] - pa[i]) - p[i];
        d += q * q;
    }
    return std::sqrt (d);
}
} // namespace

// Checks the box first, then its buttons, then the text. The text has two cases: drawn by the box
// itself, or shown in a viewport when the box has one.
juce::StringArray inAppProblems (VrnDialogWindow& dialog)
{
    juce::StringArray problems;
    const auto w = dialog.getWidth(), h = dialog.getHeight();

    if (w != 400)
        problems.add ("the box is " + juce::String (w) + " wide, not 400");

    if (auto* parent = dialog.getParentComponent())
        if (! parent->getLocalBounds().contains (dialog.getBoundsInParent()))
            problems.add ("the box " + dialog.getBoundsInParent().toString() + " leaves its window "
                          + parent->getLocalBounds().toString());

    // The title strip lies 2 pixels inside the box and ends at y 32, the value that the text
    // checks below compare with.
    const juce::Rectangle<int> titleBar (2, 2, w - 4, 30);
    for (auto* child : dialog.getChildren())
        if (child->isVisible() && child->getBounds().intersects (titleBar))
            problems.add (describe (*child) + " lies over the title");

    // The buttons lie inside the box with nothing over them.
    for (auto* child : dialog.getChildren())
    {
        auto* button = dynamic_cast<juce::Button*> (child);
        if (button == nullptr || ! button->isVisible())
            continue;

        if (! dialog.getLocalBounds().contains (button->getBounds()))
            problems.add (describe (*button) + " at " + button->getBounds().toString() + " leaves the box");

        // Stacking order is ignored, so any visible overlap counts. Two overlapping buttons are
        // reported twice, once from each side.
        for (auto* other : dialog.getChildren())
            if (other != button && other->isVisible() && other->getBounds().intersects (button->getBounds()))
                problems.add (describe (*other) + " lies over " + describe (*button));
    }

    // How far down the text may go: the buttons, or the pendulum's pivot.
    auto limit = h - 40;
    // The wait kind is tested first, so its limit applies even if the OK button is visible. At a
    // height of 200 that limit is 100; a box with neither keeps 160.
    if (dialog.getKind() == VrnDialogWindow::wait)
        limit = h - 100;
    else if (dialog.getOkButton().isVisible())
        limit = dialog.getOkButton().getY();

    const juce::Font font (16.0f);
    const auto& text = dialog.getText();

    juce::Viewport* view = nullptr;
    for (auto* child : dialog.getChildren())
        if (auto* v = dynamic_cast<juce::Viewport*> (child))
            view = v;

    if (view == nullptr)
    {
        // The box draws its text itself, first baseline at 60, 10 from the left.
        const auto area = TextFit::multiLineTextArea (text, font, 10.0f, 60.0f, (float) w - 20.0f);
        if (area.getBottom() > (float) limit)
            problems.add ("the text ends at " + juce::String (area.getBottom(), 1) + ", below "
                          + juce::String (limit) + " where the buttons (or the pendulum) begin");
        return problems;
    }

    auto* content = view->getViewedComponent();
    const auto place = view->getBounds();
    if (content == nullptr)
        return { "the text's view shows nothing" };

    if (place.getY() < titleBar.getBottom())
        problems.add ("the text's view reaches into the title bar");
    if (place.getBottom() > limit)
        problems.add ("the text's view reaches down to " + juce::String (place.getBottom()) + ", past "
                      + juce::String (limit));

    // The text as its view's content draws it (first baseline at 60 in the box).
    const auto area = TextFit::multiLineTextArea (text, font, 0.0f, 60.0f - (float) place.getY(),
                                                  (float) content->getWidth());
    // The area is in the content's coordinates: with the view at y 40, the first baseline lies at
    // 20. Half a pixel is allowed because the content's height is a whole number and the text's is
    // not.
    if (area.getBottom() > (float) content->getHeight() + 0.5f)
        problems.add ("the text runs past the content of its view");
    // Adding the view's position turns the content's coordinates back into the box's, where the
    // title strip is measured.
    if (area.getY() + (float) place.getY() < (float) titleBar.getBottom())
        problems.add ("the first line reaches into the title bar");

    // Content taller than the view is acceptable only if it can be scrolled and the bar is shown,
    // so that the reader sees there is more.
    const auto scrolls = content->getHeight() > view->getMaximumVisibleHeight();
    if (scrolls && ! (view->canScrollVertically() && view->isVerticalScrollBarShown()))
        problems.add ("the text is cut short and cannot be scrolled");
    // The visible width leaves out a shown vertical scroll bar, so text hidden behind the bar is
    // caught too.
    if (content->getWidth() > view->getMaximumVisibleWidth())
        problems.add ("the text is wider than its view");

    return problems;
}

juce::StringArray alertProblems (juce::AlertWindow& alert)
{
    juce::StringArray problems;

    // Taken at scale 1 from the local bounds, so a pixel's position equals its position in the
    // box.
    const auto image = alert.createComponentSnapshot (alert.getLocalBounds(), false);
    const auto background = alert.findColour (juce::AlertWindow::backgroundColourId);
    const auto ink = alert.findColour (juce::AlertWindow::textColourId);

    // The framework's looks put the first line of the text (the title) at
    // (81, 30) when the box has an icon, on the box's plain background.
    const auto titleFont = alert.getLookAndFeel().getAlertWindowTitleFont();
    // The place is only as wide as the measured title. Cutting it to the image keeps the loops
    // below inside the picture.
    const auto titlePlace = juce::Rectangle<int> (81, 30, (int) std::ceil (titleFont.getStringWidthFloat (alert.getName())),
                                                  (int) std::ceil (titleFont.getHeight()))
                                .getIntersection (image.getBounds());
    // Smoothed letters on a plain background are blends of the background and text colours, so
    // they lie close to that line. Pixels more than 24 away count as foreign, such as those of an
    // icon in another colour.
    int foreign = 0;
    for (int y = titlePlace.getY(); y < titlePlace.getBottom(); ++y)
        for (int x = titlePlace.getX(); x < titlePlace.getRight(); ++x)
            if (distanceFromBlends (image.getPixelAt (x, y), background, ink) > 24.0f)
                ++foreign;
    if (foreign > 0)
        problems.add (juce::String (foreign) + " pixels of something else lie over the title \"" + alert.getName() + "\"");

    if (auto* own = dynamic_cast<VrnAlertWindow*> (&alert))
    {
        // Read after the snapshot above, which has just painted the box.
        const auto& areas = own->getLastDrawnAreas();
        if (areas.icon.intersects (areas.title))
            problems.add ("the icon lies over the title");
        if (areas.text.getRight() > (float) alert.getWidth())
            problems.add ("the text runs to " + juce::String (areas.text.getRight(), 1) + ", past the box's right edge at "
                          + juce::String (alert.getWidth()));

        for (auto* child : alert.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->isVisible())
                if (areas.text.getBottom() > (float) button->getY())
                    problems.add ("the text ends at " + juce::String (areas.text.getBottom(), 1) + ", below the top of "
                                  + describe (*button));
    }

    // The bounds are those of all displays together, without areas reserved by the system such as
    // task bars.
    if (! juce::Desktop::getInstance().getDisplays().getTotalBounds (true).contains (alert.getScreenBounds()))
        problems.add ("the box leaves the screen");

    return problems;
}

// Gives null when nothing is modal, and also when the modal component is not an alert window, so
// callers must check the result.
juce::AlertWindow* modalAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}
} // namespace dialogfit
