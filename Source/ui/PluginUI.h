#pragma once

#include "PluginUILayout.h"
#include "PluginUILook.h"
#include "PluginUIWidgetRegistry.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class VrnTableList;

/** One user interface built from one UI-definition document.

    Design: a document is a Product with pages (Panel) of widgets (Parameter).
    ParseXmlUI reads it once: one tab page per Panel, and for each Parameter
    the layout expressions give its bounds and its Type word selects a widget
    type in PluginUIWidgetRegistry (type word -> factory). The factory reads
    the type's attributes with their defaults, creates the widget and adds it
    to one of the owned lists below with a binding that tells Update and
    GetValue how to set and read its value. Widgets know nothing of the
    application: every user change comes out through onValueChanged (UI code,
    component ID, value), every page change through onTabChanged, and the
    application addresses widgets only by component ID.

    Nested documents (Include) become nested PluginUIs whose callbacks forward
    to this one's. Owned by whoever built it (the editor, or a
    ComponentWithXMLContent). Message thread only.
*/
class PluginUI : public juce::Component,
                 public juce::Slider::Listener,
                 public juce::Button::Listener,
                 public juce::ComboBox::Listener,
                 public juce::MidiKeyboardState::Listener
{
public:
    using WidgetList = PluginUIWidgetList;

    /** The tab component: one tab per panel; reports every change of page. */
    class VrnTabbedComponent : public juce::TabbedComponent
    {
    public:
        VrnTabbedComponent() : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop) {}

        std::function<void (int newIndex, const juce::String& newTabName)> onCurrentTabChanged;

        void currentTabChanged (int newIndex, const juce::String& newTabName) override
        {
            if (onCurrentTabChanged)
                onCurrentTabChanged (newIndex, newTabName);
        }
    };

    /** A label that takes clicks and passes the mouse-up on. */
    class ClickableLabel : public juce::Label
    {
    public:
        ClickableLabel (const juce::String& labelName, const juce::String& labelText)
            : juce::Label (labelName, labelText)
        {
            setMouseCursor (juce::MouseCursor::PointingHandCursor);
        }

        std::function<void (const juce::MouseEvent&)> onMouseUp;

        void mouseUp (const juce::MouseEvent& e) override
        {
            if (onMouseUp)
                onMouseUp (e);
        }
    };

    /** A UI that shows the tips of its widgets itself (a window's UI); the
        UIs inside another (its includes, strips, cards) leave that to the
        outer one, whose tooltip window serves the whole window: each tooltip
        window watches the mouse several times a second. */
    explicit PluginUI (bool showsOwnTooltips = true);
    ~PluginUI() override;

    //==============================================================================
    /** Builds the UI from the document text (once, right after construction).
        The two integers are not used. Text that is not a Product document
        builds nothing. */
    void ParseXmlUI (const juce::String& documentText, int = 0, int = 0);

    /** Sets the value of every widget with this component ID, here and in
        every nested UI. */
    void Update (const juce::String& id, double value,
                 juce::NotificationType notification = juce::dontSendNotification);

    /** The value of the first widget with this component ID that has one,
        in this UI or (after it) in its nested UIs at any depth, the widgets
        Update reaches; 0.0 when none. */
    double GetValue (const juce::String& id) const;

    //==============================================================================
    // Lookups by component ID (the first match; null / empty / 0 when none).

    /** The direct children of every page, pages in tab order. */
    juce::Component* getChildComponentByID (const juce::String& id) const;

    /** Searches parent's children (the UI's when parent is null); without a
        match, descends into child index with index + 1, and so on. */
    juce::Component* getChildComponentByID (const juce::String& id, juce::Component* parent, int index) const;

    juce::Array<juce::Component*> getAllChildrenByComponentID (const juce::String& id) const;

    juce::Label* getLabel (const juce::String& id) const;
    juce::Slider* getSlider (const juce::String& id) const;
    PluginUI* getInclude (const juce::String& name) const;
    juce::String getTextFromTextField (const juce::String& id) const;
    juce::Component* getTabContentComponentByTabID (const juce::String& panelID) const;
    int getRadioButtonValue (int groupID) const;

    /** The table list of that ID here or in a nested UI (the caller includes
        the table's header). */
    template <typename Table = VrnTableList>
    Table* getVrnTableList (const juce::String& id) const
    {
        return findWidget<Table> ({ WidgetList::tables }, id);
    }

    /** The first widget of the given lists with that component ID and of that
        type, then the same search in each nested UI (depth first). */
    template <typename WidgetType>
    WidgetType* findWidget (std::initializer_list<WidgetList> searched, const juce::String& id) const
    {
        return dynamic_cast<WidgetType*> (findWidgetWhere (searched, id, [] (juce::Component* c)
                                                           { return dynamic_cast<WidgetType*> (c) != nullptr; }));
    }

    //==============================================================================
    // Changes.

    void setLabelText (const juce::String& id, const juce::String& text);
    void setCurrentTabByID (const juce::String& panelID);
    void setCurrentTabByName (const juce::String& tabName);

    /** Shows (fading in) or hides (fading a proxy out) the components found by
        getChildComponentByID (id, parent, 0); IDs that find nothing are skipped. */
    void ShowHideChildComponentList (const juce::StringArray& ids, juce::Component* parent, bool show,
                                     int animationMs);

    /** Shows text in a bubble next to target, replacing the bubble held in
        holder (at most one per holder). */
    static void showBubbleMessage (juce::Component* target, const juce::String& text,
                                   std::unique_ptr<juce::BubbleMessageComponent>& holder);

    /** Sets the standalone main window's title; nothing in any other host. */
    static void setMainWindowTitle (const juce::String& title);

    //==============================================================================
    // Layout expressions, evaluated against this UI while it is built.

    int evalPosition (int axis, const juce::String& expression) const;
    int evalSize (int axis, const juce::String& expression) const;

    //==============================================================================
    // The owned widget lists.

    int getNumWidgets (WidgetList list) const;
    juce::Component* getWidget (WidgetList list, int index) const;

    /** The nested UIs, in document order. */
    int getNumIncludes() const { return (int) includes.size(); }
    PluginUI* getIncludeAt (int index) const;

    juce::Component* getSettingsComponent() const { return settingsComponent.get(); }
    juce::Viewport& getSettingsViewport() { return settingsViewport; }
    VrnTabbedComponent& getTabs() const { return *tabs; }

    //==============================================================================
    // Reports, for the widget builders' callbacks.

    /** Calls onValueChanged (uiCode, componentID, value) when it is set. */
    void reportValueChange (const juce::String& id, double value);

    /** The click of a momentary button: the help bubble first when helpText
        is not empty, then 0.0 under the widget's component ID. */
    void reportClick (juce::Component& widget, const juce::String& helpText);

    /** Makes this UI the listener of keyboardState (once). */
    void listenToKeyboardState();

    //==============================================================================
    juce::String uiCode;
    juce::String uiName;
    int designWidth = 640, designHeight = 480;

    std::function<void (int tabIndex, const juce::String& tabName)> onTabChanged;
    std::function<void (const juce::String& uiCode, const juce::String& componentID, double value)> onValueChanged;
    std::function<void (const juce::MidiMessage&)> onMidiMessage;

    /** The UI's look (installed on the UI; widgets that use it are given it). */
    PluginUILook lookAndFeel;

    /** Shared by every keyboard widget of this UI. */
    juce::MidiKeyboardState keyboardState;

    int lastX = 0, lastY = 0, lastWidth = 0, lastHeight = 0;

    //==============================================================================
    void paint (juce::Graphics&) override {}
    void resized() override;
    void visibilityChanged() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;

private:
    friend class PluginUIBuildContext;
    friend void registerIncludeType (PluginUIWidgetRegistry&);

    struct Widget
    {
        std::unique_ptr<juce::Component> component;
        PluginUIWidgetBinding binding;
    };

    std::vector<Widget>& list (WidgetList l) { return lists[(size_t) l]; }
    const std::vector<Widget>& list (WidgetList l) const { return lists[(size_t) l]; }

    const Widget* findWidgetEntry (std::initializer_list<WidgetList> searched, const juce::String& id,
                                   const std::function<bool (juce::Component*)>& accepts) const;
    juce::Component* findWidgetWhere (std::initializer_list<WidgetList> searched, const juce::String& id,
                                      const std::function<bool (juce::Component*)>& accepts) const;
    const Widget* findValueWidget (const juce::String& id) const;
    PluginUILayout::Context layoutContext() const;

    // The build (PluginUIBuild.cpp).
    void buildPanel (const juce::XmlElement& panel);
    void buildSettingsPage (juce::Component& page, const juce::XmlElement& panel);
    void buildParameter (juce::Component& page, const juce::XmlElement& parameter);
    void addInclude (std::unique_ptr<PluginUI> nested, juce::Rectangle<int> bounds, juce::Component& page);

    std::unique_ptr<VrnTabbedComponent> tabs;
    juce::StringArray tabNames; // the panels' Names, by tab index (the tab bar refuses empty ones)
    bool listensToKeyboardState = false;

    std::array<std::vector<Widget>, numPluginUIWidgetLists> lists;
    std::vector<std::unique_ptr<PluginUI>> includes;

    std::unique_ptr<juce::Component> settingsComponent;
    juce::Viewport settingsViewport { juce::String() };
    std::unique_ptr<juce::TooltipWindow> tooltipWindow; // no parent, 700 ms before a tip shows
    std::unique_ptr<juce::BubbleMessageComponent> bubble;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginUI)
};
