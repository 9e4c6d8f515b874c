/*
 * Adds its own drawing and mouse rules around the framework's MIDI keyboard. Left presses, drags
 * and releases pass on to the framework, which plays the notes, while right clicks are kept from
 * it and reported on release. Each key is drawn in layers, with its overlay above the key's body
 * and, on white keys, the note number last. Pointer moves feed the velocity bubble, a child
 * component whose look and shadow are owned by this class.
 */
#include "widgets/MidiKeyboardWithOverlays.h"

//==============================================================================
MidiKeyboardWithOverlays::BubbleEffect::BubbleEffect()
{
    shadow.setShadowProperties (juce::DropShadow (juce::Colour (0x8C000000), 35, { 5, 5 }));
}

void MidiKeyboardWithOverlays::BubbleEffect::setComponentEffectForBubbleComponent (juce::BubbleComponent& bubble)
{
    bubble.setComponentEffect (&shadow);
    bubble.repaint();
}

//==============================================================================
MidiKeyboardWithOverlays::MidiKeyboardWithOverlays (juce::MidiKeyboardState& keyboardState,
                                                    juce::KeyboardComponentBase::Orientation keyOrientation)
    : juce::MidiKeyboardComponent (keyboardState, keyOrientation)
{
    // Added hidden; showAt makes it visible when there is a velocity to show.
    addChildComponent (velocityBubble);
    velocityBubble.setLookAndFeel (&bubbleLook);
    velocityBubble.setColour (juce::BubbleComponent::backgroundColourId, juce::Colours::white);
    // The bubble keeps only a pointer to the shadow, so bubbleLook must stay alive as long as the
    // effect is set.
    bubbleLook.setComponentEffectForBubbleComponent (velocityBubble);
}

MidiKeyboardWithOverlays::~MidiKeyboardWithOverlays()
{
    // bubbleLook is declared after velocityBubble and so is destroyed before it; without these two
    // calls the bubble would still point at a destroyed effect and look.
    velocityBubble.setComponentEffect (nullptr);
    velocityBubble.setLookAndFeel (nullptr);
}

int MidiKeyboardWithOverlays::velocityForPointer (int y, juce::Rectangle<float> key) noexcept
{
    // A key one pixel high (or less) would divide by zero.
    const auto span = juce::jmax (1, (int) key.getHeight() - 1);
    // For a key 101 pixels high the span is 100, so y = 50 gives 6350 / 100 = 63 in whole numbers;
    // y = 100 gives 127, and anything lower stays at 127.
    return juce::jlimit (0, 127, y * 127 / span);
}

//==============================================================================
void MidiKeyboardWithOverlays::mouseMove (const juce::MouseEvent& e)
{
    // The framework repeats the last position as a move whenever a component
    // appears or goes (the bubble itself, for one): only a real move shows it
    // again, so it disappears after its second.
    const auto moved = ! lastBubblePointer.has_value() || *lastBubblePointer != e.position;

    if (showVelocityBubble && moved)
    {
        lastBubblePointer = e.position;
        const auto note = getNoteAndVelocityAtPosition (e.position).note;

        // The note is -1 where the pointer is over no key; a bubble already showing is then left
        // to time out.
        if (note >= 0)
        {
            const auto key = getRectangleForKey (note);
            juce::AttributedString text (juce::String (velocityForPointer (e.y, key)));
            // 1000 is the time shown in milliseconds; true lets a mouse click remove the bubble
            // sooner. The last argument must stay false, as the bubble is a member and must not
            // delete itself.
            velocityBubble.showAt (key.getSmallestIntegerContainer(), text, 1000, true, false);
        }
    }

    juce::MidiKeyboardComponent::mouseMove (e);
}

bool MidiKeyboardWithOverlays::isRightClick (const juce::MouseEvent& e) noexcept
{
    return e.mods.isPopupMenu() || e.mods.isRightButtonDown() || e.mods.isCtrlDown();
}

void MidiKeyboardWithOverlays::mouseDown (const juce::MouseEvent& e)
{
    // Passed on, the press would sound the note as a left click does.
    if (isRightClick (e))
        return;

    juce::MidiKeyboardComponent::mouseDown (e);
}

void MidiKeyboardWithOverlays::mouseDrag (const juce::MouseEvent& e)
{
    if (isRightClick (e))
        return;

    juce::MidiKeyboardComponent::mouseDrag (e);
}

void MidiKeyboardWithOverlays::mouseUp (const juce::MouseEvent& e)
{
    if (isRightClick (e))
    {
        if (onKeyRightClick)
            onKeyRightClick (getNoteAndVelocityAtPosition (e.position).note);

        return;
    }

    juce::MidiKeyboardComponent::mouseUp (e);
}

//==============================================================================
void MidiKeyboardWithOverlays::drawOverlay (int midiNoteNumber, juce::Graphics& g, juce::Colour defaultColour) const
{
    for (const auto& overlay : overlays)
    {
        // The first overlay for a note wins; later entries for the same note are not drawn.
        if (overlay.note == midiNoteNumber)
        {
            // The whole ARGB value is compared, so 0x00FF0000 does not select the default but
            // draws fully transparent.
            g.setColour (overlay.colour.getARGB() == 0 ? defaultColour : overlay.colour);
            g.fillRect (overlay.area);
            return;
        }
    }
}

void MidiKeyboardWithOverlays::drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                              bool isDown, bool isOver, juce::Colour lineColour,
                                              juce::Colour textColour)
{
    if (customKeyLook)
    {
        const auto c = findColour (whiteNoteColourId);
        // Runs from a darker shade at the keyboard's top edge to the plain key colour at the key's
        // height.
        g.setGradientFill (juce::ColourGradient (c.darker (0.4f), 0.0f, 0.0f, c, 0.0f, area.getHeight(), false));
        // Inset by 2 pixels on each side; the limits keep a very small key from giving a negative
        // size.
        g.fillRect (area.getX() + 2.0f, area.getY() + 2.0f,
                    juce::jmax (area.getWidth() - 4.0f, 0.0f), juce::jmax (area.getHeight() - 4.0f, 0.0f));
    }

    // Drawn after the gradient so that the framework's pressed and hover tints and its lines lie
    // on top of it.
    juce::MidiKeyboardComponent::drawWhiteNote (midiNoteNumber, g, area, isDown, isOver, lineColour, textColour);

    drawOverlay (midiNoteNumber, g, whiteKeyOverlayColour);

    if (showNoteNumbers)
    {
        g.setColour (textColour);
        // The text height follows the key width up to 10: a key 10 wide gives 8, and from 12.5 on
        // it stays at 10.
        g.setFont (juce::Font (juce::jmin (getKeyWidth() * 0.8f, 10.0f)).withHorizontalScale (0.8f));
        // Leaves the lowest 16 pixels of the key free below the number.
        g.drawText (juce::String (midiNoteNumber),
                    juce::Rectangle<float> (area.getX() + 1.0f, area.getY(), area.getWidth() - 1.0f,
                                            juce::jmax (area.getHeight() - 16.0f, 0.0f)),
                    juce::Justification::centredBottom, false);
    }
}

void MidiKeyboardWithOverlays::drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                              bool isDown, bool isOver, juce::Colour noteFillColour)
{
    if (! customKeyLook)
    {
        juce::MidiKeyboardComponent::drawBlackNote (midiNoteNumber, g, area, isDown, isOver, noteFillColour);
    }
    else
    {
        auto c = noteFillColour;
        // The tints add up: a key both down and under the pointer gets the hover colour over the
        // pressed one.
        if (isDown)
            c = c.overlaidWith (findColour (keyDownOverlayColourId));
        if (isOver)
            c = c.overlaidWith (findColour (mouseOverKeyOverlayColourId));

        g.setColour (c);
        g.fillRoundedRectangle (area, 4.0f);

        // A pressed key is flat with an outline in its untinted colour; only a released key gets
        // the raised highlight.
        if (isDown)
        {
            g.setColour (noteFillColour);
            g.drawRoundedRectangle (area, 4.0f, 1.0f);
        }
        else
        {
            const auto w = area.getWidth();
            const auto h = area.getHeight();
            juce::Rectangle<float> highlight;

            switch (getOrientation())
            {
                case horizontalKeyboard:
                    // A key 20 wide and 80 high gets a highlight 13 wide, starting 3.5 in from the
                    // left, and 70 high, which leaves the lowest 10 as the front edge.
                    highlight = { area.getX() + 0.175f * w, area.getY(), w - 0.35f * w, 0.875f * h };
                    break;
                case verticalKeyboardFacingLeft:
                    // On vertical keyboards the key's length lies along x, so the proportions swap
                    // axes; here the highlight meets the right edge and the free eighth is on the
                    // left.
                    highlight = { area.getRight() - 0.875f * w, area.getY() + 0.175f * h, 0.875f * w, h - 0.35f * h };
                    break;
                case verticalKeyboardFacingRight:
                default:
                    highlight = { area.getX(), area.getY() + 0.175f * h, 0.875f * w, h - 0.35f * h };
                    break;
            }

            g.setGradientFill (juce::ColourGradient (c, 0.0f, 0.0f, c.brighter (0.4f), 0.0f, area.getHeight(), false));
            g.fillRoundedRectangle (highlight, 3.0f);
        }
    }

    // Last, so the overlay covers both looks, pressed or not.
    drawOverlay (midiNoteNumber, g, blackKeyOverlayColour);
}
