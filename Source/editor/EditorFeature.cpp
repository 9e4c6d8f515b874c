/*
 * Finds widgets of the main UI by ID for EditorWidgets, and gives each EditorFeature its way to
 * the editor's shared parts. The finders return plain components; record() in the header casts
 * them to the wanted type and logs the lookup, whether it succeeded or not. The accessors ask the
 * owning editor on each call and keep nothing themselves.
 */
#include "editor/EditorFeature.h"

#include "editor/PluginEditor.h"
#include "ui/PluginUI.h"

#include <cxxabi.h>
#include <cstdlib>

//==============================================================================
juce::Component* EditorWidgets::findDirectChild (const juce::String& id) const
{
    return ui.getChildComponentByID (id);
}

// Searches depth first: a document's own widgets come before those of its includes, so with a
// repeated ID the first one met wins. The lambda captures the std::function that holds it by
// reference, which lets it call itself.
juce::Component* EditorWidgets::findNested (const juce::String& id) const
{
    std::function<juce::Component* (PluginUI&)> search = [&search, &id] (PluginUI& in) -> juce::Component*
    {
        if (auto* found = in.getChildComponentByID (id))
            return found;

        for (int i = 0; i < in.getNumIncludes(); ++i)
            if (auto* nested = in.getIncludeAt (i))
                if (auto* found = search (*nested))
                    return found;

        return nullptr;
    };

    return search (ui);
}

juce::Component* EditorWidgets::findPage (const juce::String& panelID, Need need)
{
    return record<juce::Component> (panelID, ui.getTabContentComponentByTabID (panelID), need);
}

juce::String EditorWidgets::typeName (const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle returns memory from malloc, hence std::free as the deleter. If it fails, the
    // raw name of the type is used.
    std::unique_ptr<char, void (*) (void*)> name (abi::__cxa_demangle (type.name(), nullptr, nullptr, &status),
                                                  std::free);
    return status == 0 && name != nullptr ? juce::String (name.get()) : juce::String (type.name());
}

//==============================================================================
TV2EngineControl& EditorFeature::engine() const { return editor.engine(); }
PluginUI& EditorFeature::ui() const { return editor.getMainUI(); }
VrnDialogWindow& EditorFeature::dialog() const { return editor.getDialog(); }
PageNavigator& EditorFeature::navigation() const { return editor.getNavigation(); }
EditorPages& EditorFeature::pages() const { return editor.pages(); }

void EditorFeature::show (const juce::String& componentID, double value) const
{
    ui().Update (componentID, value, juce::dontSendNotification);
}
