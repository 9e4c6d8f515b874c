#pragma once

#include "editor/EditorFeature.h"

#include <functional>

class VrnCustomComboBox;
class VrnRockerSwitch;
class VrnRollerBox;

/** The settings page: every global option shown in its widget (restored at
    start-up without notifying anyone) and stored, with its effects, when the
    user changes it. A few of these widgets sit on other pages (the MIDI-map
    page, the mixer page, the bottom menu, the quick guide).

    An option is stored under its widget's component ID without the kind
    prefix ("btn_AutoSaveOnExit" stores "AutoSaveOnExit"), as the shortest
    decimal text of the widget's value; the options store mirrors what the
    engine reads. Owned by the editor; message thread only. */
class SettingsPage : public EditorFeature
{
public:
    explicit SettingsPage (PluginProjectAudioProcessorEditor& editor);
    ~SettingsPage() override;

    void attach (EditorWidgets& widgets) override;
    void registerRoutes (UiEventRoutes& ui, EditorMessageRoutes& messages) override;

    /** The settings page's widgets, in the order the chain tests them. */
    static const juce::StringArray optionWidgets;

    /** How a widget's value is kept as text. */
    enum class Kind
    {
        onOff,  // a switch: "1" or "0"
        whole,  // a list's item ID or a stepped slider: the integer part
        decimal // the value as it is ("0.5")
    };

    /** A widget and the option it shows. */
    struct Option
    {
        const char* widget;
        const char* key;
        Kind kind;
    };

    /** The options RestoreGlobals copies into their widgets, in its order. */
    static const std::vector<Option>& restoredOptions();

    /** The option a widget of the chain stores, or nullptr (btn_SetImportPath
        stores the chosen folder, not its value). */
    static const Option* optionOf (const juce::String& widgetID);

    /** The text a widget value is stored as. */
    static juce::String storedText (Kind kind, double value);

    /** Copies every stored option into its widget, without notification. */
    void RestoreGlobals();

    /** Fills cmb_ClickGlobalBusOut: "OFF" (ID 0), then "Group n" (ID n) for
        each of the engine's subgroups. */
    void FillClickGlobalBusOut();

    /** Asks the user for a folder, starting at start, and later calls back
        with the chosen folder, or with File() when the user cancelled. By
        default the editor's file chooser; tests replace it. */
    std::function<void (const juce::String& title, const juce::File& start, std::function<void (const juce::File&)>)>
        chooseFolder;

    static constexpr const char* importFolderChooserTitle = "Chose path where to import audio files";
    static constexpr const char* minOutputsCaption = "Min number of outputs: ";

    VrnCustomComboBox* clickGlobalBusOut = nullptr;  // cmb_ClickGlobalBusOut
    VrnCustomComboBox* mixerClickGroups = nullptr;   // cmb_Mixer_Click_SubGroup
    VrnRollerBox* videoDisplaySelect = nullptr;      // btn_VideoEdit_DisplaySelect
    VrnRockerSwitch* videoEnable = nullptr;          // btn_VideoEdit_Enable

private:
    /** The settings row's branch: stores the option with its effects. */
    void optionChanged (const juce::String& widgetID, double value);

    void store (const Option& option, double value);
    void setMinOutputsCaption (const juce::String& number);
    void showMetronomeFlash (bool visible);
    void multithreadingSwitched (double value);
    void clickGroupChosen();
    void enableVideoDisplayChoice();
    void chooseImportFolder();

    /** The stored option read as a whole number: its default when missing,
        empty or not a whole number (as the engine reads it). */
    int wholeOption (const char* key) const;

    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (SettingsPage)
};
