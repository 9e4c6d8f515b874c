/*
 * Shows message boxes and OK/Cancel questions without blocking the caller: each call creates a
 * window, enters its modal state and returns at once. The modal state owns the window from then on
 * and deletes it on dismissal, so the pointer must not be kept. A question's answer arrives later
 * through a callback. The window paints through its own look, which also records in areas where
 * the sign and the text were placed in the last drawing.
 */
#include "widgets/VrnAlertWindow.h"

VrnAlertWindow::VrnAlertWindow (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                                juce::Component* associatedWith)
    : juce::AlertWindow (title, message, icon, associatedWith)
{
    setLookAndFeel (&look);
}

VrnAlertWindow::~VrnAlertWindow()
{
    // The AlertWindow base is destroyed after this body runs, so the look is detached here, before
    // the teardown goes further.
    setLookAndFeel (nullptr);
}

void VrnAlertWindow::showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text,
                                  juce::Component* associatedWith)
{
    auto* box = new VrnAlertWindow (title, text, icon, associatedWith);
    // Escape and Return both close the box with 0; no callback is attached, so the value goes
    // nowhere.
    box->addButton (TRANS ("OK"), 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
    box->enterModalState (true, nullptr, true);
}

void VrnAlertWindow::askOkCancel (const juce::String& title, const juce::String& text,
                                  juce::Component* associatedWith, std::function<void (bool)> onResult)
{
    auto* box = new VrnAlertWindow (title, text, juce::MessageBoxIconType::QuestionIcon, associatedWith);
    box->addButton (TRANS ("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    box->addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // Only the OK button yields 1. Cancel, Escape and a dismissal with result 0 all reach onResult
    // as false.
    box->enterModalState (true,
                          juce::ModalCallbackFunction::create ([onResult = std::move (onResult)] (int result)
                                                               {
                                                                   // An empty std::function must not be called, so a
                                                                   // caller may pass none.
                                                                   if (onResult)
                                                                       onResult (result == 1);
                                                               }),
                          true);
}

/*  The framework's look, but for the icon: a 48-pixel sign centred in the
    80-pixel column left of the text, its top level with the title's, so
    nothing but the box's background lies under the title. The text stands
    where the framework puts it. */
void VrnAlertWindow::Look::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                         const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    juce::ignoreUnused (textArea);
    constexpr float cornerSize = 4.0f;
    constexpr float textTop = 30.0f;

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    // The 2-pixel outline is centred on the window's edge, so one pixel of it lies inside.
    // Shrinking by 1 before the fill keeps that rim visible.
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    // Cleared on each drawing, so a box without an icon or text lines keeps no stale rectangles.
    areas = {};
    auto textLeft = (float) bounds.getX();

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        // With a 48-pixel sign in an 80-pixel column, the margin is (80 - 48) / 2 = 16; bounds
        // start at x = 1, so the sign spans 17 to 65 and the text begins at 81.
        const juce::Rectangle<float> iconRect ((float) bounds.getX() + ((float) iconColumn - iconSize) * 0.5f, textTop,
                                               iconSize, iconSize);
        juce::Path icon;
        juce::Colour colour;
        char character;

        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            icon.addTriangle (iconRect.getCentreX(), iconRect.getY(), iconRect.getRight(), iconRect.getBottom(),
                              iconRect.getX(), iconRect.getBottom());
            icon = icon.createPathWithRoundedCorners (3.0f);
            colour = juce::Colour (0x66ff2a00);
            character = '!';
        }
        else
        {
            // Information and question boxes share the disc, as does any other type that is
            // neither a warning nor NoIcon; all but information get '?'.
            icon.addEllipse (iconRect);
            colour = juce::Colour (0xff00b0b9).withAlpha (0.4f);
            character = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
        }

        juce::GlyphArrangement sign;
        sign.addFittedText ({ iconSize * 0.9f, juce::Font::bold }, juce::String::charToString ((juce::juce_wchar) character),
                            iconRect.getX(), iconRect.getY(), iconRect.getWidth(), iconRect.getHeight(),
                            juce::Justification::centred, false);
        sign.createPath (icon);
        // The character's outline was added to the same path as the shape. Even-odd filling turns
        // it into a hole, so the background shows through as the sign; non-zero winding could fill
        // it in.
        icon.setUsingNonZeroWinding (false);

        g.setColour (colour);
        g.fillPath (icon);

        areas.icon = iconRect;
        textLeft += (float) iconColumn;
    }

    const juce::Rectangle<float> textBounds (textLeft, textTop, (float) bounds.getWidth(),
                                             (float) (bounds.getHeight() - getAlertWindowButtonHeight() - 20));
    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, textBounds);

    areas.text = { textBounds.getX(), textBounds.getY(), textLayout.getWidth(), textLayout.getHeight() };
    if (textLayout.getNumLines() > 0)
        areas.title = textLayout.getLine (0).getLineBounds().translated (textBounds.getX(), textBounds.getY());
}
