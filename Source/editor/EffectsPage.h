#pragma once

#include "editor/EditorFeature.h"
#include "engine/EffectControls.h"
#include "library/TapTempoCalculator.h"

#include <memory>

/** The effect page: the current song's delay (FX 1) and reverb (FX 2) with
    tap tempo, and the commands of the five sub-preset lists (subgroups on
    the main page, dynamics and equaliser on the track-edit page, delay and
    reverb here): recall, save under a typed name, delete after a question.

    Every move of an effect control is stored in the song and applied to the
    engine, shows its value bubble and marks the song modified; restoring a
    song's effects sets the controls without notification. FillAllPresetLists
    runs while the user interface is built and after a preset is saved or
    deleted. Owned by the editor; message thread only. */
class EffectsPage : public EditorFeature
{
public:
    explicit EffectsPage (PluginProjectAudioProcessorEditor& owner);
    ~EffectsPage() override;

    void registerRoutes (UiEventRoutes& ui, EditorMessageRoutes& messages) override;

    /** The delay's, or the reverb's, controls show the current song's
        settings and the effect takes them; nothing without a song. */
    void RestoreAllDelayParameters();
    void RestoreAllReverbParameters();

    /** Refills the five sub-preset lists from the preset files. */
    void FillAllPresetLists();

    //==============================================================================
    // The effect controls (the rows "sld_Delay", "btn_Delay", "sld_Reverb"
    // and "btn_Reverb"; nothing without a current song)

    void delayKnobMoved (const juce::String& componentID, double value);
    void delaySwitched (const juce::String& componentID, double value);
    void reverbKnobMoved (const juce::String& componentID, double value);
    void reverbSwitched (const juce::String& componentID, double value);

    /** The TAP button: the mean tap interval becomes the delay time. */
    void tapDelayTime();

    //==============================================================================
    // Sub-presets (the row of "btn_SubPreset_Add", "btn_SubPreset_Del" and
    // "cmb_SubPreset"; the kind comes from the end of the ID)

    /** Opens the text form "Save Preset as:" proposing lastPresetName. */
    void openSavePresetForm (const juce::String& componentID);

    /** The save form's answer: an empty name does nothing, "Reset" is
        refused, any other name stores the kind's current settings and
        refills the lists. */
    void savePresetHandler (int kind, const juce::String& name);

    /** Asks before deleting the preset selected in the kind's list; "Reset"
        is refused and nothing is asked when no preset is selected. */
    void askToDeletePreset (const juce::String& componentID);

    /** The delete question's answer. */
    void deletePresetHandler (bool ok, int kind, const juce::String& name);

    /** A preset chosen in a list (itemID its item) is applied. */
    void recallPreset (const juce::String& componentID, int itemID);

    /** The name last chosen in a preset list or last saved: the save form
        proposes it. */
    juce::String lastPresetName;

    /** The TAP button's timer; its time-out is the delay's longest time. */
    TapTempoCalculator tapTempo;

private:
    /** A knob or switch of a table of endings moved: the engine takes it. */
    template <typename Control, size_t n>
    void controlMoved (const std::array<EffectControls::Ending<Control>, n>& endings, const juce::String& componentID,
                       double value, bool showBubble);

    void effectChanged (const juce::String& componentID, double value, bool showBubble);
    juce::String selectedPresetName (int kind, int itemID) const;

    /** Expires with the page: answers of questions still open are dropped. */
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (EffectsPage)
};
