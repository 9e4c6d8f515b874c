#include "widgets/VrnNotificationBell.h"

#include <cmath>

VrnNotificationBell::VrnNotificationBell()
    : bell (makeBell())
{
    FillMenu();
}

VrnNotificationBell::~VrnNotificationBell()
{
    menu.onChange = nullptr;
}

juce::Path VrnNotificationBell::makeBell()
{
    juce::Path p;
    // The body: rounded shoulders, straight waist, a flared rim.
    p.startNewSubPath (50.0f, 14.0f);
    p.cubicTo (29.0f, 14.0f, 22.0f, 31.0f, 22.0f, 50.0f);
    p.lineTo (22.0f, 64.0f);
    p.quadraticTo (22.0f, 73.0f, 10.0f, 80.0f);
    p.lineTo (90.0f, 80.0f);
    p.quadraticTo (78.0f, 73.0f, 78.0f, 64.0f);
    p.lineTo (78.0f, 50.0f);
    p.cubicTo (78.0f, 31.0f, 71.0f, 14.0f, 50.0f, 14.0f);
    p.closeSubPath();
    // The clapper below the rim and the loop on top.
    p.addEllipse (41.0f, 83.0f, 18.0f, 13.0f);
    p.addEllipse (44.0f, 4.0f, 12.0f, 12.0f);
    return p;
}

void VrnNotificationBell::setItems (const juce::Array<Item>& newItems)
{
    items = newItems;
    FillMenu();
    repaint();
}

void VrnNotificationBell::FillMenu()
{
    menu.clear();
    const juce::Font font (menuFontHeight, juce::Font::plain);
    const auto widthOf = [&font] (const juce::String& text) { return (int) std::ceil (font.getStringWidthFloat (text)); };

    if (items.isEmpty())
    {
        menu.addItem (noNotificationsText, 0, true, juce::Colours::transparentBlack);
        widestWidth = widthOf (noNotificationsText);
        return;
    }

    widestWidth = 0;
    for (const auto& item : items)
    {
        // A row shows one line: the text's own line breaks become spaces.
        const auto text = item.text.replaceCharacters ("\r\n\t", "   ").trim();
        menu.addItem (text, item.id, true, juce::Colours::transparentBlack);
        widestWidth = juce::jmax (widestWidth, widthOf (text));
    }

    menu.onChange = [this] { notificationChosen(); };
}

void VrnNotificationBell::Show()
{
    menu.setBounds (getBounds());
    menu.itemHeight = menuRowHeight;

    if (auto* parent = getParentComponent())
    {
        const auto width = juce::jmin (widestWidth + 20, parent->getWidth() - (getX() + getWidth()));
        if (width > 0)
            menu.itemWidth = width;

        parent->addAndMakeVisible (menu);
        menu.toFront (false);
    }

    swingPhase = 47.5f;
    swingAmount = 1.0f;
    repaint();
}

void VrnNotificationBell::notificationChosen()
{
    if (items.isEmpty())
        return;

    const auto id = menu.selectedId;
    for (const auto& item : items)
    {
        if (item.id == id)
        {
            if (onItemChosen)
                onItemChosen (id);
            return;
        }
    }
}

void VrnNotificationBell::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xffa0a0a0));
    const auto area = getLocalBounds().reduced (2).toFloat();
    if (! area.isEmpty())
        bell.applyTransform (bell.getTransformToScaleToFit (area, true));

    if (swingAmount > 0.01f)
    {
        g.fillPath (bell, juce::AffineTransform::rotation (std::sin (swingPhase) * 0.2f, (float) (getWidth() / 2), 0.0f));
        swingPhase -= swingAmount;
        swingAmount -= 0.01f;
        repaint();
    }
    else
    {
        g.fillPath (bell);
    }

    if (items.size() > 0)
    {
        const juce::Rectangle<float> badge ((float) getWidth() / 2.0f, 0.0f, (float) getWidth() / 2.0f,
                                            (float) getHeight() / 2.0f);
        g.setColour (juce::Colours::red);
        g.fillEllipse (badge);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (juce::jmax (1.0f, (float) getHeight() / 2.0f - 2.0f), juce::Font::bold));
        g.drawFittedText (juce::String (items.size()), badge.toNearestInt(), juce::Justification::centred, 1);
    }
}
