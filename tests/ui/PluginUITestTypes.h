#pragma once

// Stand-in widget types for the UI engine's tests. They are registered under
// names of their own ("TestSlider", "TestToggle", ...) so they never collide
// with the program's widget families, and they follow the same rules a real
// family follows: shared build steps, caption labels, bindings and reports.

namespace uitest
{
/** Registers the test types once (later calls do nothing):
    - TestSlider: juce::Slider in sliders; Min, Max, Step, Default; caption
      label when Label is set (LabelPosition, default "Top"); reports its value.
    - TestToggle (no type element): latching juce::ToggleButton in
      toggleButtons; on when Default > 0; reports 1.0 / 0.0.
    - TestMomentary: juce::TextButton in toggleButtons that reports 0.0 per
      click through the click callback (HelpText bubble first).
    - TestLabel: juce::Label in labels with the Parameter's text content;
      with Mouse="1" a clickable label that reports 0.0.
    - TestTextField: juce::TextEditor in textFields, read by getTextFromTextField.
    - TestRadio: juce::TextButton in textButtons in radio group GroupID.
    - TestCombo: juce::ComboBox in comboBoxes with Item children (ID, Text). */
void registerTestWidgetTypes();
} // namespace uitest
