#include "widgets/VrnRockerSwitch.h"

VrnRockerSwitch::VrnRockerSwitch (const juce::String& buttonText) : juce::ToggleButton (buttonText) {}

VrnRockerSwitch::~VrnRockerSwitch() = default;

void VrnRockerSwitch::setEnabled (bool shouldBeEnabled)
{
    switchEnabled = shouldBeEnabled;
    setInterceptsMouseClicks (shouldBeEnabled, shouldBeEnabled);
    repaint();
}

void VrnRockerSwitch::setLabels (const juce::String& on, const juce::String& off)
{
    onLabel = on;
    offLabel = off;
    repaint();
}

void VrnRockerSwitch::setColours (juce::Colour background, juce::Colour outline, juce::Colour switchCol,
                                  juce::Colour textCol, juce::Colour on)
{
    backgroundColour = background;
    outlineColour = outline;
    switchColour = switchCol;
    textColour = textCol;
    onColour = on;
    repaint();
}

void VrnRockerSwitch::setPaintVersion (int version)
{
    paintVersion = version == 1 ? &VrnRockerSwitch::paint_Version1 : &VrnRockerSwitch::paint_Version2;
    repaint();
}

void VrnRockerSwitch::setCornerSize (float size)
{
    cornerSize = size;
    repaint();
}

void VrnRockerSwitch::setFullSize (bool shouldSpanFullWidth)
{
    fullSize = shouldSpanFullWidth;
    repaint();
}

int VrnRockerSwitch::getBodyWidth() const noexcept
{
    return fullSize ? getWidth() : narrowBodyWidth;
}

int VrnRockerSwitch::getHalfWidth() const noexcept
{
    return fullSize ? getWidth() / 2 : narrowBodyWidth / 2;
}

juce::Path VrnRockerSwitch::getShape() const
{
    juce::Path shape;
    shape.addRoundedRectangle (0.0f, 0.0f, (float) getBodyWidth(), (float) getHeight(), cornerSize);
    return shape;
}

void VrnRockerSwitch::mouseUp (const juce::MouseEvent& e)
{
    // Replaces the framework's release: a press dragged off the switch still
    // flips it. The framework's "down" state is ended here, as its release
    // would: while it stays down, a change from code does not move the cap.
    setState (isMouseOver (true) ? buttonOver : buttonNormal);

    if (e.mods.isPopupMenu())
        return;

    setToggleState (! getToggleState(), juce::sendNotification);
    slidePosition = 0.0f;
    slideTarget = getToggleState() ? 0.0f : 1.0f;

    if (! isTimerRunning())
        startTimer (slideTickMs);
}

void VrnRockerSwitch::timerCallback()
{
    slidePosition += slideStep;
    if (slidePosition >= 1.0f)
    {
        slidePosition = 1.0f;
        stopTimer();
    }
    repaint();
}

void VrnRockerSwitch::buttonStateChanged()
{
    if (getState() == buttonDown)
        return;

    // A slide that already heads for the state goes on; a change from code
    // that goes the other way (a MIDI or keyboard toggle) moves the cap there.
    const auto slidesOn = slideTarget == 0.0f;
    if (isTimerRunning() && slidesOn == getToggleState())
        return;

    stopTimer();
    slideTarget = getToggleState() ? 0.0f : 1.0f;
    slidePosition = 1.0f;
    repaint();
}

void VrnRockerSwitch::paint (juce::Graphics& g)
{
    // A component disabled through the framework is drawn at half opacity.
    const auto dimmed = ! isEnabled();
    if (dimmed)
        g.beginTransparencyLayer (0.5f);

    (this->*paintVersion) (g);

    if (dimmed)
        g.endTransparencyLayer();

    if (! switchEnabled)
    {
        g.setColour (juce::Colour (0x80808080));
        g.fillRoundedRectangle (0.0f, 0.0f, (float) getBodyWidth(), (float) getHeight(), cornerSize);
    }
}

void VrnRockerSwitch::drawBody (juce::Graphics& g, juce::Colour body, juce::Colour frame, juce::Colour captions)
{
    const auto w = (float) getBodyWidth();
    const auto h = (float) getHeight();

    g.setColour (body);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerSize);

    g.setColour (frame);
    if (cornerSize > 0.0f)
        g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, cornerSize, 2.0f);
    else
        g.drawRect (0.0f, 0.0f, w, h, 1.0f);

    g.setColour (captions);
    for (const auto& slot : getTextSlots (false))
    {
        g.setFont (slot.font);
        g.drawText (slot.text, slot.area, slot.justification, true);
    }
}

juce::Array<TextFit::Slot> VrnRockerSwitch::getTextSlots (bool) const
{
    const auto h = (float) getHeight();
    const auto half = (float) getHalfWidth();

    // The frame takes the outer 2 pixels of a rounded body, 1 of a square one.
    const auto inset = cornerSize > 0.0f ? 3.0f : 2.0f;
    const auto onArea = juce::Rectangle<float> (0.0f, 0.0f, half, h).reduced (inset, 0.0f);
    const auto offArea = juce::Rectangle<float> (half, 0.0f, half, h).reduced (inset, 0.0f);

    const juce::Font base (juce::jmin (0.75f * h, 15.0f));
    const auto onFont = TextFit::shrunkToFit (base, onLabel, onArea.getWidth());
    const auto offFont = TextFit::shrunkToFit (base, offLabel, offArea.getWidth());
    const auto font = onFont.getHeight() < offFont.getHeight() ? onFont : offFont;

    juce::Array<TextFit::Slot> slots;
    slots.add ({ onLabel, font, onArea, 1, juce::Justification::centred });
    slots.add ({ offLabel, font, offArea, 1, juce::Justification::centred });
    slots.removeIf ([] (const TextFit::Slot& slot) { return slot.text.isEmpty(); });
    return slots;
}

void VrnRockerSwitch::paint_Version1 (juce::Graphics& g)
{
    const auto half = (float) getHalfWidth();
    const auto d = getCapPosition();

    drawBody (g, backgroundColour, switchColour, switchColour);

    g.setColour (switchColour.interpolatedWith (onColour, d));
    g.fillRoundedRectangle (d * half, 0.0f, half, (float) getHeight(), cornerSize);
}

void VrnRockerSwitch::paint_Version2 (juce::Graphics& g)
{
    const auto h = (float) getHeight();
    const auto half = (float) getHalfWidth();
    const auto d = getCapPosition();

    drawBody (g, backgroundColour.interpolatedWith (onColour, d), outlineColour, textColour);

    g.setColour (switchColour);
    if (cornerSize == 0.0f)
        g.fillRect (d * half, 0.0f, half, h);
    else
        g.fillRoundedRectangle (d * half + 4.0f, 4.0f, half - 8.0f, h - 8.0f, cornerSize - 2.0f);
}
