#include "widgets/VrnSlideMenu.h"

#include <cmath>
#include <utility>

namespace
{
bool isPlainEscape (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return key.isKeyCode (juce::KeyPress::escapeKey)
           && ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
}

/** Multiplies red, green and blue of every pixel (alpha kept). */
void darkenImage (juce::Image& image, float factor)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < data.height; ++y)
    {
        for (int x = 0; x < data.width; ++x)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y));
            pixel->setARGB (pixel->getAlpha(),
                            (juce::uint8) ((float) pixel->getRed() * factor),
                            (juce::uint8) ((float) pixel->getGreen() * factor),
                            (juce::uint8) ((float) pixel->getBlue() * factor));
        }
    }
}
} // namespace

//==============================================================================
void VrnSlideMenu::MenuPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelColour);
}

void VrnSlideMenu::MenuPanel::paintOverChildren (juce::Graphics& g)
{
    g.setColour (panelColour.darker (0.4f));
    g.fillRect (0, 0, getWidth(), bandHeight());

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (0.9f * (float) itemHeight, juce::Font::plain));
    g.drawText (title, 5, 5, getWidth() - 5, itemHeight - 10, juce::Justification::topLeft, true);

    if (thumbLength < 1.0f)
    {
        const auto listHeight = (float) (getHeight() - bandHeight());
        g.setColour (panelColour.contrasting (0.6f).withAlpha (0.6f));
        g.fillRoundedRectangle ((float) getWidth() - 5.0f, (float) bandHeight() + thumbStart * listHeight, 3.0f,
                                thumbLength * listHeight, 1.5f);
    }
}

void VrnSlideMenu::BackgroundCover::paint (juce::Graphics& g)
{
    if (! useImage)
        g.fillAll (juce::Colour (0xA0000000));
    else if (image.isValid())
        g.drawImageAt (image, 0, 0);
}

void VrnSlideMenu::MenuLabel::paintOverChildren (juce::Graphics& g)
{
    if (shortcut.isEmpty())
        return;

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (0.65f * (float) getHeight(), juce::Font::plain));
    g.drawText (shortcut + " ", getLocalBounds(), juce::Justification::topRight, true);
}

void VrnSlideMenu::MenuSeparator::paintOverChildren (juce::Graphics& g)
{
    const auto h = (float) getHeight();
    const auto thickness = 0.1f * h;
    const auto y = getText().isNotEmpty() ? h - thickness : (h - thickness) * 0.5f;

    g.setColour (ink());
    g.fillRect (0.0f, y, (float) getWidth(), thickness);
}

juce::Colour VrnSlideMenu::MenuSeparator::ink() const
{
    return findColour (juce::Label::textColourId);
}

/*  The line colour is the panel's own, a quarter of the way to black or
    white: on the brighter highlight it would all but vanish, so a
    highlighted separator draws its title and line in the plain black or
    white that contrasts with the highlight. */
void VrnSlideMenu::MenuSeparator::setHighlight (juce::Colour highlight)
{
    setColour (juce::Label::backgroundColourId, highlight);
    setColour (juce::Label::textColourId, highlight.isTransparent() ? lineColour : highlight.contrasting (1.0f));
}

//==============================================================================
VrnSlideMenu::VrnSlideMenu (int width, int height, const juce::String& title, bool blur)
    : menuHeight (height), useBlur (blur)
{
    setSize (width, height);
    addKeyListener (this);

    cover.setBounds (0, 0, width, height);
    addChildComponent (cover);
    addChildComponent (panel);
    cover.addMouseListener (this, false);
    panel.addMouseListener (this, false);
    panel.itemHeight = itemHeight;
    panel.title = title;

    setMenuSize (menuWidth, height);
    animator.addChangeListener (this);
}

VrnSlideMenu::~VrnSlideMenu()
{
    animator.removeChangeListener (this);
    animator.cancelAllAnimations (false);
    removeKeyListener (this);
}

//==============================================================================
void VrnSlideMenu::setItemHeight (int newItemHeight, int spacingPercent)
{
    itemHeight = newItemHeight;
    panel.itemHeight = newItemHeight;
    itemSpacing = (int) ((double) juce::jlimit (0, 50, spacingPercent) * (double) newItemHeight * 0.01);
    panel.repaint();
}

void VrnSlideMenu::setMenuSize (int width, int height)
{
    menuWidth = width;
    menuHeight = height;
    hiddenBounds = { -width, 0, width, height };
    shownBounds = { 0, 0, width, height };
    panel.setBounds (hiddenBounds);
    setVisible (false);
}

void VrnSlideMenu::setMenuColour (juce::Colour colour)
{
    menuColour = colour;
    panel.panelColour = colour;
    panel.repaint();
}

void VrnSlideMenu::setAnimationTime (int milliseconds)
{
    animationTime = milliseconds;
}

void VrnSlideMenu::addMenuItem (const juce::String& text, int id, const juce::String& shortcut)
{
    juce::Label* label = nullptr;

    if (text.startsWith ("-"))
    {
        auto* separator = new MenuSeparator ("-", text.trimCharactersAtStart ("-"));
        const auto colour = menuColour.contrasting (0.25f);
        separator->lineColour = colour;
        separator->setColour (juce::Label::textColourId, colour);
        separator->setJustificationType (juce::Justification::centred);
        separator->setComponentID ("-2");

        // A tap on a separator goes through to the panel, which closes the
        // menu without a choice.
        separator->setInterceptsMouseClicks (false, false);
        label = separator;
    }
    else
    {
        auto* item = new MenuLabel (text, text);
        item->shortcut = shortcut;
        item->setComponentID (juce::String (id));
        item->addMouseListener (this, false);
        label = item;
    }

    items.add (label);
    panel.addAndMakeVisible (label);
}

//==============================================================================
void VrnSlideMenu::Show()
{
    // The snapshot of the page is taken before the menu shows itself in it.
    cover.useImage = useBlur;

    if (useBlur)
        renderBlurredBackground();

    selection = -1;
    setWantsKeyboardFocus (true);
    setVisible (true);
    toFront (true);
    panel.setBounds (hiddenBounds);

    const juce::Font itemFont (0.85f * (float) itemHeight, juce::Font::plain);
    for (auto* item : items)
        item->setFont (itemFont);

    scrollOffset = 0;
    dragScrolls = pressOnList = false;
    layoutItems();

    cover.repaint();
    animator.fadeIn (&cover, animationTime);
    animator.animateComponent (&panel, shownBounds, 1.0f, animationTime, true, 0.0, 0.0);
    grabKeyboardFocus();
}

void VrnSlideMenu::renderBlurredBackground()
{
    auto* parent = getParentComponent();

    if (parent == nullptr || parent->getWidth() <= 0 || parent->getHeight() <= 0)
    {
        cover.image = {};
        return;
    }

    juce::Image page (juce::Image::ARGB, parent->getWidth(), parent->getHeight(), true);
    {
        juce::Graphics g (page);
        parent->paintEntireComponent (g, false);
    }

    juce::ImageConvolutionKernel kernel (6);
    kernel.createGaussianBlur (3.0f);

    juce::Image blurred (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
    kernel.applyToImage (blurred, page, blurred.getBounds());
    darkenImage (blurred, 0.4f);

    cover.image = blurred;
    ++blurCount;
}

//==============================================================================
/*  Items stand in one column from one and a half item heights below the
    panel's top, moved up by the scroll offset. */
void VrnSlideMenu::layoutItems()
{
    for (int i = 0; i < items.size(); ++i)
        items.getUnchecked (i)->setBounds (12, (int) (1.5 * itemHeight) + i * (itemHeight + itemSpacing) - scrollOffset,
                                           menuWidth - 12, itemHeight);

    const auto listHeight = menuHeight - panel.bandHeight();
    const auto range = getMaximumScrollOffset();
    if (range > 0 && listHeight > 0)
    {
        const auto whole = (float) (listHeight + range);
        panel.thumbLength = (float) listHeight / whole;
        panel.thumbStart = (float) scrollOffset / whole;
    }
    else
    {
        panel.thumbStart = 0.0f;
        panel.thumbLength = 1.0f;
    }

    panel.repaint();
}

int VrnSlideMenu::getMaximumScrollOffset() const noexcept
{
    if (items.isEmpty())
        return 0;

    const auto lastBottom = (int) (1.5 * itemHeight) + (items.size() - 1) * (itemHeight + itemSpacing) + itemHeight;
    return juce::jmax (0, lastBottom + itemHeight / 2 - menuHeight);
}

void VrnSlideMenu::setScrollOffset (int pixels)
{
    const auto offset = juce::jlimit (0, getMaximumScrollOffset(), pixels);
    if (offset == scrollOffset)
        return;

    scrollOffset = offset;
    layoutItems();
}

void VrnSlideMenu::highlightItemAt (juce::Point<int> screenPosition)
{
    const auto position = panel.getLocalPoint (nullptr, screenPosition);
    const auto inList = position.y >= panel.bandHeight() && ! dragScrolls;

    for (auto* item : items)
    {
        const auto highlight = inList && item->getBounds().contains (position) ? highlightColour()
                                                                                : juce::Colours::transparentWhite;
        if (auto* separator = dynamic_cast<MenuSeparator*> (item))
            separator->setHighlight (highlight);
        else
            item->setColour (juce::Label::backgroundColourId, highlight);
    }
}

void VrnSlideMenu::mouseMove (const juce::MouseEvent& e)
{
    highlightItemAt (e.getScreenPosition());
}

void VrnSlideMenu::mouseDown (const juce::MouseEvent& e)
{
    pressPosition = e.getEventRelativeTo (this).position;
    offsetAtPress = scrollOffset;
    pressOnList = e.eventComponent != &cover;
    dragScrolls = false;
}

/*  A press on the list that moves further than a tap may becomes a scroll of
    the list (when it is taller than its panel) and stays one until the
    release. */
void VrnSlideMenu::mouseDrag (const juce::MouseEvent& e)
{
    const auto moved = e.getEventRelativeTo (this).position.y - pressPosition.y;

    if (! dragScrolls && pressOnList && selection == -1 && getMaximumScrollOffset() > 0
        && std::abs (moved) > (float) dragThreshold)
        dragScrolls = true;

    if (dragScrolls)
        setScrollOffset (offsetAtPress - juce::roundToInt (moved));

    highlightItemAt (e.getScreenPosition());
}

/*  The wheel reaches the menu once, through the parents of the component
    under the pointer (the menu also hears its children's own events as
    their listener: those copies are left out). */
void VrnSlideMenu::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.eventComponent != this || selection != -1 || wheel.deltaY == 0.0f)
        return;

    const auto step = -wheel.deltaY * 8.0f * (float) itemHeight;
    const auto pixels = juce::roundToInt (step);
    setScrollOffset (scrollOffset + (pixels != 0 ? pixels : (step > 0.0f ? 1 : -1)));
    highlightItemAt (e.getScreenPosition());
}

void VrnSlideMenu::startClosing()
{
    panel.setBounds (shownBounds);
    animator.animateComponent (&panel, hiddenBounds, 1.0f, animationTime, true, 0.0, 0.0);

    // Fades a proxy when there is time and the cover shows; hides the cover in any case.
    animator.fadeOut (&cover, animationTime);
}

void VrnSlideMenu::closeWithoutChoice()
{
    selection = -2;
    startClosing();
}

void VrnSlideMenu::mouseUp (const juce::MouseEvent& e)
{
    // The end of a scroll: the menu stays open and nothing is picked.
    if (std::exchange (dragScrolls, false))
    {
        highlightItemAt (e.getScreenPosition());
        return;
    }

    closeWithoutChoice();

    const auto released = e.getEventRelativeTo (&panel).getPosition();

    // Items scrolled up under the title band cannot be picked there.
    if (released.y < panel.bandHeight())
        return;

    for (auto* child : panel.getChildren())
    {
        if (! child->getBounds().contains (released))
            continue;

        if (auto* label = dynamic_cast<juce::Label*> (child))
            selection = label->getComponentID().getIntValue();
        else
            break;
    }

    if (selection == -1)
    {
        // An item with ID -1 reports its position among the items. A press
        // that did not start on an item has no position: closing must not
        // leave an empty menu lying over the page.
        const auto index = items.indexOf (dynamic_cast<juce::Label*> (e.originalComponent));
        selection = index >= 0 ? index : -2;
    }
}

bool VrnSlideMenu::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (isPlainEscape (key))
        closeWithoutChoice();

    // Every key is taken while the menu has the focus; shortcuts are only shown.
    return true;
}

void VrnSlideMenu::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (animator.isAnimating() || selection == -1)
        return;

    const auto chosen = selection;
    selection = -2; // reported once
    setVisible (false);

    if (chosen >= 0 && onItemSelected)
        onItemSelected (chosen);
}

void VrnSlideMenu::resized()
{
    cover.setSize (getWidth(), getHeight());
}
