#pragma once

#include "editor/EditorFeature.h"

class VrnCustomComboBox;

/** The settings page: every global option shown in its widget (restored at
    start-up without notifying anyone) and stored, with its effects, when the
    user changes it. Owned by the editor; message thread only. */
class SettingsPage : public EditorFeature
{
public:
    using EditorFeature::EditorFeature;
    ~SettingsPage() override;

    void attach (EditorWidgets& widgets) override;
    void registerRoutes (UiEventRoutes& ui, EditorMessageRoutes& messages) override;

    /** The settings page's widgets, in the order the chain tests them. */
    static const juce::StringArray optionWidgets;

    /** Copies every stored option into its widget, without notification. */
    void RestoreGlobals();

    /** Fills cmb_ClickGlobalBusOut: "OFF" (ID 0), then "Group n" (ID n) for
        each of the engine's subgroups. */
    void FillClickGlobalBusOut();

    VrnCustomComboBox* clickGlobalBusOut = nullptr; // cmb_ClickGlobalBusOut

private:
    JUCE_DECLARE_NON_COPYABLE (SettingsPage)
};
