/*
 * Carries values both ways between the application and the widgets, addressed by component ID.
 * Outward, slider, button and combo box events end in reportValueChange, while notes from
 * keyboardState leave as MIDI messages. Inward, Update and GetValue walk fixed orders of widget
 * lists, go through each widget's binding and then recurse into the nested UIs. A binding refers
 * to its widget by reference, so the two share one list entry and must go together.
 */
#include "PluginUI.h"

// The run time of a built UI: construction and destruction, the widget
// events turned into the three callbacks, Update and GetValue. The build is in
// PluginUIBuild.cpp, the lookups in PluginUILookup.cpp.

PluginUI::PluginUI (bool showsOwnTooltips)
{
    tabs = std::make_unique<VrnTabbedComponent>();
    addAndMakeVisible (*tabs);
    tabs->setColour (juce::TabbedComponent::outlineColourId, juce::Colours::transparentBlack);
    tabs->onCurrentTabChanged = [this] (int newIndex, const juce::String&)
    {
        // The name comes from tabNames, not from the tab bar's argument; for an index out of
        // range, such as -1 with no current tab, StringArray gives an empty string.
        if (onTabChanged)
            onTabChanged (newIndex, tabNames[newIndex]);
    };

    lookAndFeel.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xFFA0A0A8));
    lookAndFeel.setColour (juce::TextButton::buttonColourId, juce::Colour (0xFF000000));
    lookAndFeel.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xFA101010));
    lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFA101010));
    setLookAndFeel (&lookAndFeel);

    lookAndFeel.setColour (juce::TooltipWindow::outlineColourId, juce::Colour (0xFF2D0F02));
    lookAndFeel.setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xFFE2DD20));
    lookAndFeel.setColour (juce::TooltipWindow::textColourId, juce::Colour (0xFF101010));

    if (showsOwnTooltips)
    {
        tooltipWindow = std::make_unique<juce::TooltipWindow> (nullptr, 700);
        // Without a parent component the tooltip window moves itself to the desktop to show a tip,
        // and so leaves this component and the look it would inherit; hence the look set directly
        // on it.
        tooltipWindow->setLookAndFeel (&lookAndFeel);
        addAndMakeVisible (*tooltipWindow);
    }
}

PluginUI::~PluginUI()
{
    // Nothing is reported while the UI comes apart.
    tabs->onCurrentTabChanged = nullptr;

    if (listensToKeyboardState)
        keyboardState.removeListener (this);

    // The look is a member of this object, and JUCE asserts when a LookAndFeel dies while
    // components still refer to it; the pointers here, on the sliders and on the tooltip window
    // are therefore cleared first.
    setLookAndFeel (nullptr);

    for (auto& w : list (WidgetList::sliders))
        w.component->setLookAndFeel (nullptr);

    bubble.reset();
    if (tooltipWindow != nullptr)
    {
        tooltipWindow->setLookAndFeel (nullptr);
        removeChildComponent (tooltipWindow.get());
        tooltipWindow.reset();
    }
    // The viewport lets go of its content first; false leaves the deletion to settingsComponent,
    // the owner.
    settingsViewport.setViewedComponent (nullptr, false);
    settingsComponent.reset();

    // The lists go from the last declared to the first, each from its last
    // widget to its first; the pages go last, after every widget on them.
    for (int l = numPluginUIWidgetLists - 1; l >= 0; --l)
    {
        if ((WidgetList) l == WidgetList::includes)
        {
            // Nested UIs live in a vector of their own but go at their list's place in the order.
            // pop_back fixes the order from last to first, which the standard does not promise for
            // clear().
            while (! includes.empty())
                includes.pop_back();

            continue;
        }

        auto& widgets = lists[(size_t) l];
        while (! widgets.empty())
            widgets.pop_back();
    }
}

//==============================================================================
void PluginUI::resized()
{
    // A new JUCE component starts hidden, so a size set before it is shown does not reach the tabs
    // from here.
    if (isVisible())
        tabs->setBounds (getLocalBounds());
}

void PluginUI::reportValueChange (const juce::String& id, double value)
{
    if (onValueChanged)
        onValueChanged (uiCode, id, value);
}

void PluginUI::reportClick (juce::Component& widget, const juce::String& helpText)
{
    // The bubble needs the widget, so it comes before the report, which hands control to the
    // application.
    if (helpText.isNotEmpty())
        showBubbleMessage (&widget, helpText, bubble);

    reportValueChange (widget.getComponentID(), 0.0);
}

void PluginUI::sliderValueChanged (juce::Slider* slider)
{
    reportValueChange (slider->getComponentID(), slider->getValue());
}

void PluginUI::buttonClicked (juce::Button* button)
{
    reportValueChange (button->getComponentID(), button->getToggleState() ? 1.0 : 0.0);
}

void PluginUI::comboBoxChanged (juce::ComboBox* comboBox)
{
    // This is the selected item's ID, not its index; 0 means that nothing is selected.
    reportValueChange (comboBox->getComponentID(), (double) comboBox->getSelectedId());
}

namespace
{
juce::MidiMessage keyboardMessage (int status, int channel, int note, float velocity)
{
    // Clamping keeps ch - 1 within 0 to 15, so the channel cannot spill into the status bits. Note
    // on, channel 3, note 60, velocity 1.0 gives the bytes 0x92, 60, 127.
    const auto ch = juce::jlimit (1, 16, channel);
    const auto v = juce::jlimit (0, 127, juce::roundToInt (velocity * 127.0f));
    return juce::MidiMessage (status | (ch - 1), note & 0x7F, v, 0.0);
}
} // namespace

void PluginUI::handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    if (onMidiMessage)
        onMidiMessage (keyboardMessage (0x90, midiChannel, midiNoteNumber, velocity));
}

void PluginUI::handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    if (onMidiMessage)
        onMidiMessage (keyboardMessage (0x80, midiChannel, midiNoteNumber, velocity));
}

void PluginUI::listenToKeyboardState()
{
    // The flag also tells the destructor whether there is a listener to remove.
    if (! listensToKeyboardState)
    {
        keyboardState.addListener (this);
        listensToKeyboardState = true;
    }
}

//==============================================================================
namespace
{
// The order in which Update visits the lists (the nested UIs come last).
constexpr PluginUIWidgetList updateOrder[] = {
    PluginUIWidgetList::imageButtons,     PluginUIWidgetList::toggleButtons, PluginUIWidgetList::textButtons,
    PluginUIWidgetList::imageKnobs,       PluginUIWidgetList::imageSliders,  PluginUIWidgetList::sliders,
    PluginUIWidgetList::comboBoxes,       PluginUIWidgetList::customComboBoxes,
    PluginUIWidgetList::needleMeters,     PluginUIWidgetList::slideSelectors, PluginUIWidgetList::animations,
    PluginUIWidgetList::vuMeters,         PluginUIWidgetList::vuMeters3,     PluginUIWidgetList::leds,
    PluginUIWidgetList::rollers,
};

// The order in which GetValue looks for a widget that has a value.
constexpr PluginUIWidgetList getValueOrder[] = {
    PluginUIWidgetList::imageButtons,   PluginUIWidgetList::toggleButtons,   PluginUIWidgetList::textButtons,
    PluginUIWidgetList::imageKnobs,     PluginUIWidgetList::imageSliders,    PluginUIWidgetList::sliders,
    PluginUIWidgetList::comboBoxes,     PluginUIWidgetList::customComboBoxes, PluginUIWidgetList::slideSelectors,
    PluginUIWidgetList::rollers,
};
} // namespace

// With the default dontSendNotification the button, slider and combo box setters below stay
// silent, so a value from the application does not come back through onValueChanged.
void PluginUI::Update (const juce::String& id, double value, juce::NotificationType notification)
{
    for (auto l : updateOrder)
    {
        // A setter may report, and a report may change the UI; index-based
        // iteration keeps working when a widget is added meanwhile.
        auto& widgets = list (l);
        for (size_t i = 0; i < widgets.size(); ++i)
            if (widgets[i].component->getComponentID() == id && widgets[i].binding.setValue)
                widgets[i].binding.setValue (value, notification);
    }

    for (size_t i = 0; i < includes.size(); ++i)
        includes[i]->Update (id, value, notification);
}

double PluginUI::GetValue (const juce::String& id) const
{
    const auto* widget = findValueWidget (id);
    // findValueWidget returns only entries with a getValue, so the call needs no check. A result
    // of 0.0 can mean a missing widget as well as a value of zero.
    return widget != nullptr ? widget->binding.getValue() : 0.0;
}

// A match without a getValue is passed over and the search goes on. The result points into a
// vector, so it must not be kept across a change of the widgets.
const PluginUI::Widget* PluginUI::findValueWidget (const juce::String& id) const
{
    for (auto l : getValueOrder)
        for (auto& w : list (l))
            if (w.component->getComponentID() == id && w.binding.getValue)
                return &w;

    // The nested UIs, at any depth, as Update reaches them.
    for (auto& nested : includes)
        if (const auto* found = nested->findValueWidget (id))
            return found;

    return nullptr;
}

//==============================================================================
int PluginUI::getNumWidgets (WidgetList l) const
{
    if (l == WidgetList::includes)
        return (int) includes.size();

    return (int) list (l).size();
}

juce::Component* PluginUI::getWidget (WidgetList l, int index) const
{
    if (l == WidgetList::includes)
        return getIncludeAt (index);

    const auto& widgets = list (l);
    return juce::isPositiveAndBelow (index, widgets.size()) ? widgets[(size_t) index].component.get() : nullptr;
}

PluginUI* PluginUI::getIncludeAt (int index) const
{
    return juce::isPositiveAndBelow (index, includes.size()) ? includes[(size_t) index].get() : nullptr;
}

//==============================================================================
PluginUIWidgetBinding PluginUIWidgetBinding::forButton (juce::Button& button)
{
    PluginUIWidgetBinding b;
    // Anything above zero switches the button on: 0.5 reads back as 1.0, and a negative value as
    // 0.0.
    b.setValue = [&button] (double value, juce::NotificationType n)
    {
        // A button reports at once: it has no asynchronous notification.
        button.setToggleState (value > 0.0, n == juce::sendNotificationAsync ? juce::sendNotification : n);
    };
    b.getValue = [&button] { return button.getToggleState() ? 1.0 : 0.0; };
    return b;
}

PluginUIWidgetBinding PluginUIWidgetBinding::forSlider (juce::Slider& slider)
{
    PluginUIWidgetBinding b;
    // The slider fits the value to its range and interval, so GetValue may differ from what was
    // set: with range 0 to 10 and interval 1, 3.4 reads back as 3.0.
    b.setValue = [&slider] (double value, juce::NotificationType n) { slider.setValue (value, n); };
    b.getValue = [&slider] { return slider.getValue(); };
    return b;
}

PluginUIWidgetBinding PluginUIWidgetBinding::forComboBox (juce::ComboBox& comboBox)
{
    PluginUIWidgetBinding b;
    // The checks come before the cast because converting NaN or a double outside the int range is
    // undefined in C++. So 2.9 selects ID 2, while NaN and 3.0e9 become 0, which clears the
    // selection.
    b.setValue = [&comboBox] (double value, juce::NotificationType n)
    {
        // Truncated toward zero; values beyond the int range select nothing.
        const auto id = std::isfinite (value) && std::abs (value) < 2.0e9 ? (int) value : 0;
        comboBox.setSelectedId (id, n);
    };
    b.getValue = [&comboBox] { return (double) comboBox.getSelectedId(); };
    return b;
}
