#pragma once

#include "PluginUIValues.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class PluginUI;

/** The owned widget lists of a PluginUI, in declaration order. Every widget
    the build creates joins one of them; the order matters to Update, GetValue
    and the lookups, and the lists are destroyed from the last to the first. */
enum class PluginUIWidgetList
{
    panels,
    groups,
    imageKnobs,
    imageButtons,
    singleImageButtons,
    imageSliders,
    sliders,
    comboBoxes,
    customComboBoxes,
    toggleButtons,
    textButtons,
    labels,
    backgroundImages,
    pads,
    needleMeters,
    htmlViews,
    tables,
    slideSelectors,
    textFields,
    textEditors,
    keyboards,
    vuMeters,
    vuMeters3,
    animations,
    slideMenus,
    leds,
    shadows,
    rollers,
    includes,
    webBrowsers
};

constexpr int numPluginUIWidgetLists = (int) PluginUIWidgetList::webBrowsers + 1;

//==============================================================================
/** How PluginUI reaches a widget's value by component ID. Each part may be
    empty: a widget without setValue is not touched by Update, one without
    getValue is skipped by GetValue, one without getText has no text for
    getTextFromTextField. */
struct PluginUIWidgetBinding
{
    /** Update(componentID, value, notification): sets the widget's value. */
    std::function<void (double value, juce::NotificationType notification)> setValue;

    /** GetValue(componentID): the widget's current value. */
    std::function<double()> getValue;

    /** getTextFromTextField(componentID): the widget's text. */
    std::function<juce::String()> getText;

    /** A button: Update sets the toggle state to value > 0 (click and state
        notifications as given); GetValue is 1.0 when on, else 0.0. */
    static PluginUIWidgetBinding forButton (juce::Button& button);

    /** A slider: Update sets the value (the slider applies range and
        interval); GetValue is the slider's value. */
    static PluginUIWidgetBinding forSlider (juce::Slider& slider);

    /** A framework combo box: Update selects the item whose ID is the value
        truncated; GetValue is the selected ID (0 when none). */
    static PluginUIWidgetBinding forComboBox (juce::ComboBox& comboBox);
};

//==============================================================================
/** The common attributes of the Parameter being built, read once. */
struct PluginUIParameter
{
    explicit PluginUIParameter (const juce::XmlElement& parameterElement) : element (parameterElement) {}

    const juce::XmlElement& element;                    // the Parameter element
    const juce::XmlElement* typeElement = nullptr;      // first child tagged as the Type (any case), or null

    juce::String id, label, type, title, helpText;
    juce::Colour labelColour { 0xFFFFFFFF };
    float labelSize = 15.0f;

    juce::Rectangle<int> bounds;                        // from PosX, PosY, Width and Height

    double minimum = 0.0, maximum = 1.0, step = 0.0, defaultValue = 0.0;

    struct Shadow
    {
        bool present = false;                           // Shadow was not empty
        juce::Colour colour;
        int radius = 0;                                 // 0..maxRadius
        juce::Point<int> offset;                        // each -maxOffset..maxOffset

        // Beyond these a shadow is no longer a shadow, and the blur and its
        // image sizes would overflow.
        static constexpr int maxRadius = 100;
        static constexpr int maxOffset = 100;
    };
    Shadow shadow;

    /** HelpText when not empty, else Title when not empty, else Label. */
    juce::String tipText() const;
};

struct PluginUIWidgetType;

/** What a type's builder gets: the UI, the page, the parameter's common
    attributes, the type's own attributes, and the shared build steps. */
class PluginUIBuildContext
{
public:
    PluginUIBuildContext (PluginUI& ui, juce::Component& page, const PluginUIParameter& parameter,
                          const PluginUIWidgetType& type);

    PluginUI& ui;
    juce::Component& page;
    const PluginUIParameter& parameter;

    /** The type's declared attributes, read from its type element (or from the
        Parameter element for the types that have none). */
    const PluginUIValues::AttributeReader attributes;

    /** The shared steps after creating a widget: append it to its list, make
        it visible and add it as the last child of the page, set its component
        ID; then, as chosen, its name (Label), its title (the tip text) and its
        bounds. Types that deviate leave steps out and do them themselves. */
    enum SharedSteps
    {
        onlyAdd = 0,
        setName = 1,
        setTitle = 2,
        setBounds = 4,
        allSharedSteps = setName | setTitle | setBounds
    };

    template <typename WidgetType>
    WidgetType& addWidget (PluginUIWidgetList list, std::unique_ptr<WidgetType> widget,
                           PluginUIWidgetBinding binding = {}, int steps = allSharedSteps)
    {
        auto& added = *widget;
        addComponent (list, std::unique_ptr<juce::Component> (widget.release()), std::move (binding), steps);
        return added;
    }

    /** The caption label "label_for_" + ID with the text Label, in LabelColor
        and a plain font of LabelSize, attached above the widget when
        labelPosition is exactly "Top", to its left otherwise. */
    juce::Label& addCaptionLabel (juce::Component& widget, const juce::String& labelPosition);

    /** Keeps a drop shadow made for a widget in the shadows list (the shadow
        places itself beside its widget). */
    void addShadow (std::unique_ptr<juce::Component> shadow);

    /** The shared shadow step: when the parameter's Shadow is set, a drop
        shadow for the widget with its colour, radius and offset and the
        outline (an empty path stands for the widget's rectangle), kept in the
        shadows list. Call it once the widget has its bounds. */
    void addShadowWhenGiven (juce::Component& widget, const juce::Path& outline = {});

    /** The click callback of momentary buttons: shows the HelpText bubble
        when HelpText is not empty, then reports 0.0 under the component ID. */
    std::function<void()> clickReporter (juce::Component& widget) const;

    /** A callback that reports a value under a component ID. */
    std::function<void (double)> valueReporter (const juce::String& componentID) const;

private:
    void addComponent (PluginUIWidgetList list, std::unique_ptr<juce::Component> widget,
                       PluginUIWidgetBinding binding, int steps);
};

//==============================================================================
/** One widget type of the documents: its Type word, the attributes it reads
    with their defaults, and its builder. */
struct PluginUIWidgetType
{
    /** The Type word, matched exactly (case-sensitive). */
    juce::String word;

    /** Whether the type reads a type element (the first child of the
        Parameter tagged as the word, any case); without one nothing is built. */
    bool needsTypeElement = true;

    /** Types without a type element may read their attributes from the
        Parameter element itself. */
    bool attributesOnParameter = false;

    /** Every attribute the builder reads, with its form and default. */
    std::vector<PluginUIValues::Attribute> attributes;

    /** Creates the widget and adds it through the context. Building nothing
        (a required image is missing) is allowed. */
    std::function<void (PluginUIBuildContext&)> build;
};

/** The widget types by Type word. Filled once, on first use, from the
    central list registerAllWidgetTypes (PluginUIWidgetTypes.h). Message
    thread only. */
class PluginUIWidgetRegistry
{
public:
    static PluginUIWidgetRegistry& getInstance();

    /** Adds a type; false (keeping the first) when the word is taken. */
    bool add (PluginUIWidgetType type);

    /** The type of a word (exact match), or null. */
    const PluginUIWidgetType* find (const juce::String& word) const;

    juce::StringArray getTypeWords() const;

private:
    PluginUIWidgetRegistry() = default;

    std::vector<std::unique_ptr<PluginUIWidgetType>> types;
};
