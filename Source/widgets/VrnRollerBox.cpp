/*
 * Draws a box with a rotation icon and one item's text, and steps through a list of items on each
 * tap. A press marks a possible tap, a drag can cancel it, and only a release that is still a tap
 * advances selectedIndex and reports the new ID. That index is shared by painting, the ID lookup
 * and the text slots, and both direct lookups check it against the list because it stays 0 when
 * the list is empty.
 */
#include "widgets/VrnRollerBox.h"

namespace
{
/** Two arcs with arrowheads chasing each other round a circle: "turn to the next". */
juce::Path makeRollerIcon()
{
    juce::Path icon;
    const juce::Point<float> centre (0.5f, 0.5f);
    const float radius = 0.36f;

    for (float start : { 0.3f, juce::MathConstants<float>::pi + 0.3f })
    {
        const float end = start + 2.4f;

        juce::Path arc;
        // Angles run clockwise from the top in radians: the arcs span 0.3 to 2.7 and about 3.44 to
        // 5.84, leaving gaps for the arrowheads.
        arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, start, end, true);
        juce::PathStrokeType (0.12f).createStrokedPath (arc, arc);
        icon.addPath (arc);

        // An arrowhead at the end of the arc, pointing clockwise.
        const auto tip = centre.getPointOnCircumference (radius, end);
        const juce::Point<float> forward (std::cos (end), std::sin (end));
        const juce::Point<float> outward (std::sin (end), -std::cos (end));
        icon.addTriangle (tip + outward * 0.14f, tip - outward * 0.14f, tip + forward * 0.16f);
    }

    return icon;
}
} // namespace

VrnRollerBox::VrnRollerBox() : icon (makeRollerIcon())
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

VrnRollerBox::~VrnRollerBox() = default;

void VrnRollerBox::addItem (const juce::String& text, int id, const juce::var& value)
{
    items.push_back ({ text, id, value });
}

void VrnRollerBox::clear()
{
    items.clear();
    // Index 0 is out of range until an item is added; the first one added is then selected without
    // a further call.
    selectedIndex = 0;
    repaint();
}

void VrnRollerBox::setSelectedId (int id, juce::NotificationType)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].id == id)
            selectedIndex = (int) i;

    repaint();
}

int VrnRollerBox::getSelectedID() const
{
    return juce::isPositiveAndBelow (selectedIndex, (int) items.size()) ? items[(size_t) selectedIndex].id : 0;
}

void VrnRollerBox::setEnabled (bool shouldBeEnabled)
{
    rollerEnabled = shouldBeEnabled;
    setInterceptsMouseClicks (shouldBeEnabled, shouldBeEnabled);
    repaint();
}

void VrnRollerBox::mouseDown (const juce::MouseEvent&)
{
    isTap = true;
}

void VrnRollerBox::mouseDrag (const juce::MouseEvent& e)
{
    const auto dx = std::abs (juce::roundToInt (e.position.x - e.mouseDownPosition.x));
    const auto dy = std::abs (juce::roundToInt (e.position.y - e.mouseDownPosition.y));

    // Once cancelled, a tap stays cancelled until the next press, even if the pointer returns to
    // its start. A rounded move of 2 pixels still counts as a tap, 3 does not.
    if (dx > dragThreshold || dy > dragThreshold)
        isTap = false;
}

void VrnRollerBox::mouseUp (const juce::MouseEvent&)
{
    if (! isTap)
        return;

    // With three items, index 2 becomes 3 and wraps to 0. An empty list also ends at 0, and
    // onChange then receives ID 0.
    ++selectedIndex;
    if (selectedIndex >= (int) items.size())
        selectedIndex = 0;

    if (onChange)
    {
        // The callback may delete this roller, so no member may be touched after it until the
        // pointer has been checked.
        juce::Component::SafePointer<VrnRollerBox> self (this);
        onChange (getSelectedID());

        if (self == nullptr)
            return;
    }

    repaint();
}

juce::Rectangle<float> VrnRollerBox::getIconArea() const
{
    const auto h = (float) getHeight();
    const auto side = 0.75f * h;
    // At height 40 the icon is 30 pixels square at (4, 5), and the text area starts at x = 40.
    return { 4.0f, (h - side) * 0.5f, side, side };
}

juce::Rectangle<int> VrnRollerBox::getTextArea() const
{
    const auto h = getHeight();
    return { h, 0, juce::jmax (0, getWidth() - h), h };
}

void VrnRollerBox::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    g.setColour (textColour.darker (0.4f));
    g.fillPath (icon, icon.getTransformToScaleToFit (getIconArea(), true));

    const auto text = juce::isPositiveAndBelow (selectedIndex, (int) items.size())
                          ? items[(size_t) selectedIndex].text
                          : juce::String();
    const auto slot = textSlot (text);
    g.setColour (textColour);
    g.setFont (slot.font);
    g.drawFittedText (slot.text, slot.area.toNearestInt(), slot.justification, 1);

    if (! rollerEnabled)
        g.fillAll (juce::Colour (0x80808080));
}

TextFit::Slot VrnRollerBox::textSlot (const juce::String& text) const
{
    // Painting and getTextSlots both come through here, so the reported slots match what is drawn.
    return TextFit::fittedSlot (text, juce::Font (0.75f * (float) getHeight(), juce::Font::plain),
                                getTextArea().toFloat());
}

juce::Array<TextFit::Slot> VrnRollerBox::getTextSlots (bool everyState) const
{
    juce::Array<TextFit::Slot> slots;

    for (int i = 0; i < (int) items.size(); ++i)
        if (everyState || i == selectedIndex)
            slots.add (textSlot (items[(size_t) i].text));

    return slots;
}
