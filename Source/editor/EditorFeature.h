#pragma once

#include "editor/EditorRoutes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <typeinfo>
#include <vector>

class PluginProjectAudioProcessorEditor;
class PluginUI;
class PageNavigator;
class VrnDialogWindow;
class TV2EngineControl;
struct EditorPages;

/** Finds the widgets of the main UI that the editor's pages use, by
    component ID and type, while the UI is built; and remembers every lookup,
    so that one test can check that each ID the code uses exists with the
    type the code expects (a renamed or retyped widget then fails a test
    instead of silently doing nothing).

    Pages look up every widget they keep in their attach(); later lookups
    should go through the same helper. Message thread only. */
class EditorWidgets
{
public:
    explicit EditorWidgets (PluginUI& mainUI) : ui (mainUI) {}

    /** Whether a missing widget is a fault of the UI document. */
    enum class Need
    {
        required,
        optional
    };

    /** A direct child of a page of the main UI with this ID that is a T, or
        nullptr (also when the ID names a widget of another type). */
    template <typename T>
    T* find (const juce::String& id, Need need = Need::required)
    {
        return record<T> (id, findDirectChild (id), need);
    }

    /** A widget with this ID of the main UI or of a document it includes. */
    template <typename T>
    T* findAnywhere (const juce::String& id, Need need = Need::required)
    {
        return record<T> (id, findNested (id), need);
    }

    /** A page of the main UI by its Panel ID. */
    juce::Component* findPage (const juce::String& panelID, Need need = Need::required);

    struct Lookup
    {
        juce::String id, expectedType;
        bool found = false, hasExpectedType = false, required = true;
    };

    const std::vector<Lookup>& getLookups() const noexcept { return lookups; }

    PluginUI& getUI() const noexcept { return ui; }

private:
    template <typename T>
    T* record (const juce::String& id, juce::Component* component, Need need)
    {
        auto* typed = dynamic_cast<T*> (component);
        lookups.push_back (
            { id, typeName (typeid (T)), component != nullptr, typed != nullptr, need == Need::required });
        return typed;
    }

    juce::Component* findDirectChild (const juce::String& id) const;
    juce::Component* findNested (const juce::String& id) const;
    static juce::String typeName (const std::type_info& type);

    PluginUI& ui;
    std::vector<Lookup> lookups;
};

/** One page or feature of the main editor (the mixer, the set list, the
    settings page, the help browser, ...): its widgets, its commands and its
    own state. The editor owns one object of each and calls them in fixed
    steps:
    - attach(): once, while the main UI is built (MakeUI): look up the
      widgets the feature keeps, set their callbacks;
    - registerRoutes(): once, before the first widget event: add the
      feature's rows of the widget-event chain and its message handlers;
    - pageShown(): after every change of page, once the shared bars are on
      the new page;
    - getOpenTextBox(): on every key press, before the shortcuts.
    A feature reaches the engine only through engine() (TV2EngineControl),
    other features through pages(), and the user interface through ui(),
    dialog() and navigation(). Message thread only. */
class EditorFeature
{
public:
    explicit EditorFeature (PluginProjectAudioProcessorEditor& owner) : editor (owner) {}
    virtual ~EditorFeature() = default;

    virtual void attach (EditorWidgets&) {}
    virtual void registerRoutes (UiEventRoutes&, EditorMessageRoutes&) {}
    virtual void pageShown (int /*tabIndex*/, const juce::String& /*tabName*/) {}

    /** The text box of a page the feature shows for typing (a text page),
        while it shows: it has the keys, and no shortcut acts meanwhile. */
    virtual juce::TextEditor* getOpenTextBox() const { return nullptr; }

protected:
    TV2EngineControl& engine() const;
    PluginUI& ui() const;
    VrnDialogWindow& dialog() const;
    PageNavigator& navigation() const;
    EditorPages& pages() const;

    /** Shows a value in every widget with this ID, notifying no one. */
    void show (const juce::String& componentID, double value) const;

    PluginProjectAudioProcessorEditor& editor;

private:
    JUCE_DECLARE_NON_COPYABLE (EditorFeature)
};
