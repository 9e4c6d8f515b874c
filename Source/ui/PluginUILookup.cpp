/*
 * Finds pages, widgets and nested UIs in a built UI and changes what it shows. Lookups walk the
 * lists that the build fills, and those that go through findWidgetEntry continue into nested UIs.
 * Selecting a tab relies on the page list, the tab names and the tabs having been filled in the
 * same order. The expression functions at the end serve the build: they hand the design size and
 * the previous parameter's geometry to PluginUILayout.
 */
#include "PluginUI.h"

#include "PluginUIShell.h"

// Lookups by component ID, tab selection, texts, fades, the help bubble and
// the main window's title. IDs are compared exactly; pages are found by their
// component name (the Panel's ID).

juce::Component* PluginUI::getChildComponentByID (const juce::String& id) const
{
    for (auto& panel : list (WidgetList::panels))
        for (auto* child : panel.component->getChildren())
            if (child->getComponentID() == id)
                return child;

    return nullptr;
}

juce::Component* PluginUI::getChildComponentByID (const juce::String& id, juce::Component* parent, int index) const
{
    // A null parent starts the walk at this UI itself, not at a page. From index 0 it enters child
    // 0, then that one's child 1, then child 2 of that; siblings beside this chain are compared
    // but not entered.
    auto* p = parent != nullptr ? parent : const_cast<PluginUI*> (this);

    // Descends along one chain of children: child index, then that child's
    // child index + 1, and so on.
    for (;;)
    {
        for (auto* child : p->getChildren())
            if (child->getComponentID() == id)
                return child;

        if (index < 0 || index >= p->getNumChildComponents())
            return nullptr;

        p = p->getChildComponent (index);
        ++index;
    }
}

juce::Array<juce::Component*> PluginUI::getAllChildrenByComponentID (const juce::String& id) const
{
    juce::Array<juce::Component*> found;

    for (auto& panel : list (WidgetList::panels))
        for (auto* child : panel.component->getChildren())
            if (child->getComponentID() == id)
                found.add (child);

    return found;
}

const PluginUI::Widget* PluginUI::findWidgetEntry (std::initializer_list<WidgetList> searched, const juce::String& id,
                                                  const std::function<bool (juce::Component*)>& accepts) const
{
    // Lists are searched in the order given, and this UI before its nested ones. A widget with the
    // right ID that accepts refuses is passed over and the search goes on. The result points into
    // the owning UI's list, so it must not be kept across changes to that list.
    for (auto l : searched)
        for (auto& w : list (l))
            if (w.component->getComponentID() == id && accepts (w.component.get()))
                return &w;

    for (auto& nested : includes)
        if (auto* found = nested->findWidgetEntry (searched, id, accepts))
            return found;

    return nullptr;
}

juce::Component* PluginUI::findWidgetWhere (std::initializer_list<WidgetList> searched, const juce::String& id,
                                            const std::function<bool (juce::Component*)>& accepts) const
{
    const auto* entry = findWidgetEntry (searched, id, accepts);
    return entry != nullptr ? entry->component.get() : nullptr;
}

juce::Label* PluginUI::getLabel (const juce::String& id) const
{
    return findWidget<juce::Label> ({ WidgetList::labels }, id);
}

juce::Slider* PluginUI::getSlider (const juce::String& id) const
{
    return findWidget<juce::Slider> ({ WidgetList::sliders, WidgetList::imageKnobs, WidgetList::imageSliders }, id);
}

PluginUI* PluginUI::getInclude (const juce::String& name) const
{
    // The name is compared with the component ID that addInclude takes from the nested document's
    // Name. Direct includes are tried before the search goes deeper, so the outer of two equal
    // names wins.
    for (auto& nested : includes)
        if (nested->getComponentID() == name)
            return nested.get();

    for (auto& nested : includes)
        if (auto* found = nested->getInclude (name))
            return found;

    return nullptr;
}

juce::String PluginUI::getTextFromTextField (const juce::String& id) const
{
    const auto* entry = findWidgetEntry ({ WidgetList::textFields }, id, [] (juce::Component*) { return true; });
    return entry != nullptr && entry->binding.getText ? entry->binding.getText() : juce::String();
}

juce::Component* PluginUI::getTabContentComponentByTabID (const juce::String& panelID) const
{
    for (auto& panel : list (WidgetList::panels))
        if (panel.component->getName() == panelID)
            return panel.component.get();

    return nullptr;
}

int PluginUI::getRadioButtonValue (int groupID) const
{
    // Counts the group's buttons in list order until one is on: with the third of three on, two
    // are counted first and 2 is returned. A result of 0 means the first button or none.
    int number = 0;

    for (auto& w : list (WidgetList::textButtons))
    {
        if (auto* button = dynamic_cast<juce::Button*> (w.component.get()))
        {
            if (button->getRadioGroupId() != groupID)
                continue;

            if (button->getToggleState())
                return number;

            ++number;
        }
    }

    return 0;
}

//==============================================================================
void PluginUI::setLabelText (const juce::String& id, const juce::String& text)
{
    if (auto* label = getLabel (id))
        label->setText (text, juce::dontSendNotification);
}

void PluginUI::setCurrentTabByID (const juce::String& panelID)
{
    const auto& panels = list (WidgetList::panels);

    // The position in the page list doubles as the tab index, because buildPanel adds one entry
    // and one tab for each panel it builds. Any change there must keep the two in step.
    for (size_t i = 0; i < panels.size(); ++i)
    {
        if (panels[i].component->getName() == panelID)
        {
            tabs->setCurrentTabIndex ((int) i, true);
            return;
        }
    }
}

void PluginUI::setCurrentTabByName (const juce::String& tabName)
{
    const auto index = tabNames.indexOf (tabName);

    if (index >= 0)
        tabs->setCurrentTabIndex (index, true);
}

void PluginUI::ShowHideChildComponentList (const juce::StringArray& ids, juce::Component* parent, bool show,
                                           int animationMs)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();

    for (auto& id : ids)
    {
        auto* c = getChildComponentByID (id, parent, 0);
        if (c == nullptr)
            continue;

        if (show)
        {
            if (! c->isVisible() || c->getAlpha() != 1.0f)
            {
                // Made transparent before it becomes visible, so that it is not painted at full
                // strength before the fade.
                c->setAlpha (0.0f);
                c->setVisible (true);
                animator.animateComponent (c, c->getBounds(), 1.0f, juce::jmax (0, animationMs), false, 1.0, 1.0);
            }
        }
        else
        {
            // The fade runs on a snapshot of the component, so it has to start while the component
            // is still showing; the component itself can then be hidden at once.
            if (animationMs >= 1 && c->isShowing())
                animator.fadeOut (c, animationMs);

            c->setVisible (false);
        }
    }
}

void PluginUI::showBubbleMessage (juce::Component* target, const juce::String& text,
                                  std::unique_ptr<juce::BubbleMessageComponent>& holder)
{
    holder = std::make_unique<juce::BubbleMessageComponent> (150);
    auto& b = *holder;

    b.setColour (juce::BubbleComponent::backgroundColourId, juce::Colours::white.darker (0.1f).withAlpha (0.9f));
    b.setColour (juce::BubbleComponent::outlineColourId, juce::Colours::black);
    b.setAlwaysOnTop (true);
    b.addToDesktop (0);

    juce::AttributedString content;
    content.append (text, juce::Font (16.0f, juce::Font::plain), juce::Colours::black);
    content.setJustification (juce::Justification::centred);

    // The last argument stops the bubble from deleting itself after its 5000 ms, since holder owns
    // it. Without a target, the new bubble still replaces the previous one but is not shown.
    if (target != nullptr)
        b.showAt (target, content, 5000, true, false);
}

void PluginUI::setMainWindowTitle (const juce::String& title)
{
    if (auto* window = PluginUIShell::findMainWindow())
        window->setName (title);
}

//==============================================================================
PluginUILayout::Context PluginUI::layoutContext() const
{
    PluginUILayout::Context c;
    // The design size is used, not the current one, so resizing does not change what an expression
    // gives. At x 0 with design width 640, "right-80" is 0 + 640 - 80 = 560.
    c.reference = { getX(), getY(), designWidth, designHeight };
    c.lastX = lastX;
    c.lastY = lastY;
    c.lastWidth = lastWidth;
    c.lastHeight = lastHeight;
    return c;
}

int PluginUI::evalPosition (int axis, const juce::String& expression) const
{
    return PluginUILayout::evalPosition (layoutContext(), axis, expression);
}

int PluginUI::evalSize (int axis, const juce::String& expression) const
{
    return PluginUILayout::evalSize (layoutContext(), axis, expression);
}
