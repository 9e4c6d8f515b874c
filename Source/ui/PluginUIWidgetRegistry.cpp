/*
 * Connects widget types with the UI that is being built. The registry holds one description per
 * type word; for each parameter a build context pairs the matching description with the UI and the
 * page. Components are owned by the UI's lists, while the page only displays them. The reporters
 * carry user actions back to the UI after building is over.
 */
#include "PluginUIWidgetRegistry.h"

#include "PluginUI.h"
#include "PluginUIWidgetTypes.h"
#include "widgets/VrnDropShadower.h"

juce::String PluginUIParameter::tipText() const
{
    if (helpText.isNotEmpty())
        return helpText;

    return title.isNotEmpty() ? title : label;
}

//==============================================================================
PluginUIBuildContext::PluginUIBuildContext (PluginUI& u, juce::Component& pg, const PluginUIParameter& p,
                                            const PluginUIWidgetType& type)
    : ui (u),
      page (pg),
      parameter (p),
      attributes (type.attributesOnParameter ? &p.element : p.typeElement, type.attributes)
{
}

void PluginUIBuildContext::addComponent (PluginUIWidgetList l, std::unique_ptr<juce::Component> widget,
                                         PluginUIWidgetBinding binding, int steps)
{
    // Nested UIs are added by the Include type itself.
    jassert (l != PluginUIWidgetList::includes);

    // Taken before the move, since the pointer is empty afterwards; the component itself stays
    // where it is.
    auto& w = *widget;
    ui.list (l).push_back ({ std::move (widget), std::move (binding) });

    // Added last, so later parameters lie above earlier ones.
    page.addAndMakeVisible (w);
    w.setComponentID (parameter.id);

    // The steps are independent bits, so setTitle | setBounds leaves the name untouched.
    if ((steps & setName) != 0)
        w.setName (parameter.label);

    if ((steps & setTitle) != 0)
        w.setTitle (parameter.tipText());

    if ((steps & setBounds) != 0)
        w.setBounds (parameter.bounds);
}

juce::Label& PluginUIBuildContext::addCaptionLabel (juce::Component& widget, const juce::String& labelPosition)
{
    auto label = std::make_unique<juce::Label> (juce::String(), parameter.label);
    auto& l = *label;
    l.setComponentID ("label_for_" + parameter.id);
    l.setColour (juce::Label::textColourId, parameter.labelColour);
    l.setFont (juce::Font (parameter.labelSize, juce::Font::plain));
    ui.list (PluginUIWidgetList::labels).push_back ({ std::move (label), {} });
    page.addAndMakeVisible (l);
    // The label sits to the left of the widget unless the position is exactly "Top"; an empty text
    // also means left.
    l.attachToComponent (&widget, labelPosition != "Top");
    return l;
}

void PluginUIBuildContext::addShadow (std::unique_ptr<juce::Component> shadow)
{
    // The list keeps the shadow alive; it is not added to the page here.
    ui.list (PluginUIWidgetList::shadows).push_back ({ std::move (shadow), {} });
}

void PluginUIBuildContext::addShadowWhenGiven (juce::Component& widget, const juce::Path& outline)
{
    if (const auto& s = parameter.shadow; s.present)
        addShadow (std::make_unique<VrnDropShadower> (widget, s.colour, s.radius, s.offset, outline));
}

std::function<void()> PluginUIBuildContext::clickReporter (juce::Component& widget) const
{
    // The widget belongs to the UI, so the UI outlives the callback.
    return [owner = &ui, w = &widget, helpText = parameter.helpText] { owner->reportClick (*w, helpText); };
}

std::function<void (double)> PluginUIBuildContext::valueReporter (const juce::String& componentID) const
{
    // Copies the ID, so the callback needs neither the context nor the caller's string later.
    return [owner = &ui, componentID] (double value) { owner->reportValueChange (componentID, value); };
}

//==============================================================================
PluginUIWidgetRegistry& PluginUIWidgetRegistry::getInstance()
{
    // Runs once, on first use. The types are registered through the reference, because calling
    // getInstance from within this initialiser would re-enter it.
    static PluginUIWidgetRegistry* instance = []
    {
        static PluginUIWidgetRegistry registry;
        registerAllWidgetTypes (registry);
        return &registry;
    }();

    return *instance;
}

bool PluginUIWidgetRegistry::add (PluginUIWidgetType type)
{
    // The first entry for a word stays; a later one is refused, as is an entry without a word or a
    // builder.
    if (type.word.isEmpty() || ! type.build || find (type.word) != nullptr)
        return false;

    // Each type is allocated separately, so pointers from find, and the attribute list a reader
    // refers to, stay valid when the vector grows.
    types.push_back (std::make_unique<PluginUIWidgetType> (std::move (type)));
    return true;
}

const PluginUIWidgetType* PluginUIWidgetRegistry::find (const juce::String& word) const
{
    // Compares case-sensitively, so "label" does not find "Label".
    for (auto& t : types)
        if (t->word == word)
            return t.get();

    return nullptr;
}

juce::StringArray PluginUIWidgetRegistry::getTypeWords() const
{
    juce::StringArray words;
    for (auto& t : types)
        words.add (t->word);
    return words;
}
