/*
 * Takes widget events of the delay, reverb and sub-preset controls, passes their values to the
 * engine and keeps the widgets in step with the current song. registerRoutes binds ID prefixes to
 * methods; a knob or switch then goes through a table of ID endings to an engine control and ends
 * in effectChanged, which marks the song modified. The restore methods run the other way, from the
 * song's stored data to the widgets and then to the engine. Preset commands derive a kind number
 * from the component ID, and the question asked before deleting answers later through a callback.
 */
#include "editor/EffectsPage.h"

#include "editor/MixerPage.h"
#include "editor/PluginEditor.h"
#include "editor/SubGroup.h"
#include "editor/SubPresetLists.h"
#include "editor/ValueBubbles.h"
#include "dsp/BPMSyncCalculator.h"
#include "engine/EffectControls.h"
#include "engine/TV2EngineControl.h"
#include "library/SubPresetKeys.h"
#include "ui/PluginUI.h"
#include "widgets/MobileStyleTextEditor.h"
#include "widgets/VrnCustomComboBox.h"
#include "widgets/VrnDialogWindow.h"

#include <type_traits>

namespace
{
/** The control a component ID names: the first ending of the table it ends with. */
template <typename Control, size_t n>
const EffectControls::Ending<Control>* controlFor (const std::array<EffectControls::Ending<Control>, n>& endings,
                                                  const juce::String& componentID)
{
    // Table order matters: where one ending is the tail of another, the longer one has to stand
    // first or it is never reached.
    for (const auto& ending : endings)
        if (componentID.endsWith (ending.text))
            return &ending;
    return nullptr;
}
} // namespace

EffectsPage::EffectsPage (PluginProjectAudioProcessorEditor& owner)
    : EditorFeature (owner), tapTempo (BPMSyncCalculator::maxDelayMs)
{
}

EffectsPage::~EffectsPage() = default;

/*  Row 15 takes every ID of its four prefixes and ends the dispatch; row 21
    ends it too, acting only on the five kind endings. */
void EffectsPage::registerRoutes (UiEventRoutes& routes, EditorMessageRoutes& messages)
{
    // Both the method pointer and the page are copied into the returned branch, because the branch
    // is called long after this local helper is gone.
    const auto row = [] (void (EffectsPage::*action) (const juce::String&, double), EffectsPage* page)
    {
        return [action, page] (const UiEvent& e)
        {
            (page->*action) (e.componentID, e.value);
            return Chain::stop;
        };
    };
    // The four prefixes share one row number, so they are tested in the order registered here;
    // none is the start of another, so that order has no effect.
    routes.addPrefix (UiRow::effects, "sld_Delay", row (&EffectsPage::delayKnobMoved, this));
    routes.addPrefix (UiRow::effects, "btn_Delay", row (&EffectsPage::delaySwitched, this));
    routes.addPrefix (UiRow::effects, "sld_Reverb", row (&EffectsPage::reverbKnobMoved, this));
    routes.addPrefix (UiRow::effects, "btn_Reverb", row (&EffectsPage::reverbSwitched, this));

    // None of these endings is the tail of another, so their order is free. The match is
    // case-sensitive.
    const juce::StringArray kinds { "Group", "ChannelDyn", "ChannelEq", "Delay", "Reverb" };
    const auto presetRow = [&kinds] (std::function<void (const UiEvent&)> action)
    { return SuffixBranch (Chain::stop).onEach (kinds, std::move (action)); };
    routes.addPrefix (UiRow::subPresets, "btn_SubPreset_Add",
                      presetRow ([this] (const UiEvent& e) { openSavePresetForm (e.componentID); }));
    routes.addPrefix (UiRow::subPresets, "btn_SubPreset_Del",
                      presetRow ([this] (const UiEvent& e) { askToDeletePreset (e.componentID); }));
    // For a list the event's value is the chosen item's ID, counted from 1, which
    // selectedPresetName turns into a text.
    routes.addPrefix (UiRow::subPresets, "cmb_SubPreset",
                      presetRow ([this] (const UiEvent& e) { recallPreset (e.componentID, (int) e.value); }));

    messages.add (EditorMessage::RestoreAllDelayParameters,
                  [this] (const juce::String&) { RestoreAllDelayParameters(); });
    messages.add (EditorMessage::RestoreAllReverbParameters,
                  [this] (const juce::String&) { RestoreAllReverbParameters(); });
}

//==============================================================================
void EffectsPage::effectChanged (const juce::String& componentID, double value, bool showBubble)
{
    if (showBubble)
        pages().valueBubbles->ShowBubbleForParameter (componentID, value);

    if (auto* song = engine().getCurrentSong())
        pages().mixer->SetSongAsModified (*song);
}

template <typename Control, size_t n>
void EffectsPage::controlMoved (const std::array<EffectControls::Ending<Control>, n>& endings,
                                const juce::String& componentID, double value, bool showBubble)
{
    // Tested first, so that without a song neither the engine is called nor a value bubble shown.
    if (engine().getCurrentSong() == nullptr)
        return;

    if (const auto* control = controlFor (endings, componentID))
    {
        // The choice is made at compile time from the table's control type. A plain if would have
        // to compile both calls for both types, and each setter takes its own kind of control.
        if constexpr (std::is_same_v<Control, EffectControls::Delay>)
            engine().setDelayControl (control->control, (float) value);
        else
            engine().setReverbControl (control->control, (float) value);
    }

    // Also reached when no ending matched: the engine is then left alone, but the bubble and the
    // modified mark still follow.
    effectChanged (componentID, value, showBubble);
}

void EffectsPage::delayKnobMoved (const juce::String& componentID, double value)
{
    controlMoved (EffectControls::delayKnobs, componentID, value, true);
}

/*  Sync on: the stored time is read again as the knob reads it in sync mode
    (a note value), as if the knob had moved there; the knob stays, and it
    shows the note value that now sounds. Sync off: the time that sounds
    stays, and the knob moves to show it. */
void EffectsPage::delaySwitched (const juce::String& componentID, double value)
{
    auto* song = engine().getCurrentSong();
    if (song == nullptr)
        return;

    // TAP is a push button without a stored value, so it is handled before the table lookup and
    // its value is ignored.
    if (componentID.endsWith ("TAP"))
    {
        tapDelayTime();
    }
    else if (const auto* control = controlFor (EffectControls::delaySwitches, componentID))
    {
        // The new sync state has to be in the engine before the time is handled below, since it
        // decides how a knob position is read.
        engine().setDelayControl (control->control, (float) value);

        if (control->control == EffectControls::Delay::Sync)
        {
            // Copied and limited before the calls below, which set the delay time anew. A stored
            // 1.2 is used as 1.0.
            const auto storedTime = juce::jlimit (0.0f, 1.0f, song->FX1Data.time);
            if (value > 0.0)
            {
                // The event is raised by hand because the knob itself does not move. Calling an
                // empty std::function would throw, hence the test.
                if (ui().onValueChanged)
                    ui().onValueChanged ({}, "sld_Delay_Time", storedTime);
            }
            else
            {
                // The time is set first, because the knob position is then asked of the engine and
                // has to belong to this time.
                engine().setDelayTime (storedTime);
                show ("sld_Delay_Time", engine().getDelayTimeKnobPosition());
            }
        }
    }

    effectChanged (componentID, value, false);
}

/*  A tap after more than the delay's longest time starts over and changes
    nothing; the song is marked modified all the same. */
void EffectsPage::tapDelayTime()
{
    tapTempo.timeoutMs = BPMSyncCalculator::maxDelayMs;
    // A result of 0 means that there is no interval to use, and the engine is not called.
    // Otherwise the same fraction serves as delay time and knob position: 0.25 sets both to 0.25.
    // The knob stays where it is when the engine refuses the time.
    const auto fraction = tapTempo.Tap();
    if (fraction > 0.0f && engine().setDelayTime (fraction))
        show ("sld_Delay_Time", fraction);
}

void EffectsPage::reverbKnobMoved (const juce::String& componentID, double value)
{
    controlMoved (EffectControls::reverbKnobs, componentID, value, true);
}

void EffectsPage::reverbSwitched (const juce::String& componentID, double value)
{
    controlMoved (EffectControls::reverbSwitches, componentID, value, false);
}

//==============================================================================
void EffectsPage::RestoreAllDelayParameters()
{
    const auto* song = engine().getCurrentSong();
    if (song == nullptr)
        return;

    const auto& fx = song->FX1Data;
    // Asked of the engine instead of read from fx.time, because with sync on the knob stands for a
    // note value and not for the time itself.
    show ("sld_Delay_Time", engine().getDelayTimeKnobPosition());
    show ("btn_Delay_Toggle", fx.on ? 1.0 : 0.0);
    show ("btn_Delay_Sync", fx.sync ? 1.0 : 0.0);
    show ("sld_Delay_Level", fx.level);
    show ("sld_Delay_Feedback", fx.feedback);
    show ("sld_Delay_Spread", fx.spread);
    show ("sld_Delay_HighPass", fx.highPass);
    show ("sld_Delay_LowPass", fx.lowPass);
    show ("sld_Delay_Drive", fx.drive);
    show ("sld_Delay_ModRate", fx.modRate);
    show ("sld_Delay_ModAmount", fx.modAmount);

    // Setting the widgets raises no events, so nothing above has reached the engine; this call
    // makes it take the song's settings.
    engine().restoreDelayFromSong();
}

void EffectsPage::RestoreAllReverbParameters()
{
    const auto* song = engine().getCurrentSong();
    if (song == nullptr)
        return;

    const auto& fx = song->FX2Data;
    show ("btn_Reverb_Toggle", fx.on ? 1.0 : 0.0);
    // The send from delay to reverb is stored in the song itself, not in FX2Data like the other
    // values here.
    show ("sld_Reverb_InputFromFX1", song->FX1toFX2);
    show ("sld_Reverb_Level", fx.level);
    show ("sld_Reverb_Decay", fx.decay);
    show ("sld_Reverb_Damp", fx.damp);
    show ("sld_Reverb_Diffusion", fx.diffusion);
    show ("sld_Reverb_PreDelay", fx.preDelay);
    show ("sld_Reverb_Size", fx.size);
    show ("sld_Reverb_HiShelf", fx.hiShelf);
    show ("sld_Reverb_LoShelf", fx.loShelf);

    engine().restoreReverbFromSong();
}

//==============================================================================
void EffectsPage::FillAllPresetLists()
{
    // The free function differs from this method only in the case of its first letter; it does the
    // filling from the engine's presets.
    fillAllPresetLists (ui(), engine().getSubPresets());
}

juce::String EffectsPage::selectedPresetName (int kind, int itemID) const
{
    // The cast gives null both for a missing component and for one of another type; either way the
    // name comes back empty.
    auto* list = dynamic_cast<VrnCustomComboBox*> (ui().getChildComponentByID (SubPresetKeys::listIdForKind (kind)));
    if (list == nullptr || itemID < 1)
        return {};
    // Item IDs count from 1 and texts from 0, so ID 3 reads text 2. An ID below 1 was turned away
    // above.
    return list->getItemText (itemID - 1);
}

void EffectsPage::openSavePresetForm (const juce::String& componentID)
{
    const auto kind = SubPresetKeys::kindForComponentId (componentID);
    auto& form = editor.getTextForm ("Save Preset as:", lastPresetName, {});
    // The kind is fixed when the form opens, so the answer is saved for the list whose button was
    // pressed.
    form.onTextConfirmed = [this, kind] (const juce::String& name) { savePresetHandler (kind, name); };
}

void EffectsPage::savePresetHandler (int kind, const juce::String& name)
{
    using Result = TV2EngineControl::PresetSaveResult;
    switch (engine().SaveSubpreset (kind, name))
    {
        case Result::emptyName:
            // This return and the one for a reserved name leave lastPresetName and the lists
            // untouched.
            return;
        case Result::reservedName:
            dialog().Open (VrnDialogWindow::selfClosingMessage, "ERROR", "Please type a different name.", nullptr,
                           false);
            return;
        case Result::writeFailed:
            dialog().Open (VrnDialogWindow::warning, "ERROR", "The preset \"" + name + "\" could not be saved.",
                           nullptr, false);
            // Goes on after the warning, so the name is remembered and the next save form proposes
            // it again.
            break;
        case Result::saved:
        case Result::noSource:
            break;
    }

    lastPresetName = name;
    FillAllPresetLists();
}

void EffectsPage::askToDeletePreset (const juce::String& componentID)
{
    const auto kind = SubPresetKeys::kindForComponentId (componentID);
    auto* list = dynamic_cast<VrnCustomComboBox*> (ui().getChildComponentByID (SubPresetKeys::listIdForKind (kind)));
    if (list == nullptr)
        return;

    // The name is taken now and carried into the question, so the answer deletes what was asked
    // about even if the selection changes meanwhile.
    const auto name = list->getCurrentText();
    if (name.isEmpty())
        return;

    if (name == SubPresetKeys::resetName)
    {
        dialog().Open (VrnDialogWindow::selfClosingMessage, "ERROR", "This item can't be deleted.", nullptr, false);
        return;
    }

    dialog().Open (VrnDialogWindow::question, "ARE YOU SURE?", "Delete <" + name + "> from the list?",
                   [this, kind, name, alive = std::weak_ptr<bool> (alive)] (bool ok)
                   {
                       // Has to come before any use of the page: the question can outlive it, and
                       // the captured this would then point to a destroyed object.
                       if (! alive.expired())
                           deletePresetHandler (ok, kind, name);
                   },
                   true);
}

void EffectsPage::deletePresetHandler (bool ok, int kind, const juce::String& name)
{
    if (! ok)
        return;

    // A name that cannot be stored never reaches the engine's delete; the lists are refilled all
    // the same.
    if (SubPresetKeys::isStorableName (name))
        engine().DeleteSubpreset (kind, name);

    FillAllPresetLists();
}

/*  A recalled delay or reverb reaches its controls through the engine's
    "RestoreAll...Parameters", dynamics and equaliser through
    "UpdateTrackEditPanel"; the subgroup strips are shown again here. */
void EffectsPage::recallPreset (const juce::String& componentID, int itemID)
{
    const auto kind = SubPresetKeys::kindForComponentId (componentID);
    const auto name = selectedPresetName (kind, itemID);
    // Covers a missing list as well as an item ID below 1. lastPresetName then keeps its value and
    // the song is not marked.
    if (name.isEmpty())
        return;

    engine().RecallSubpreset (kind, name);
    lastPresetName = name;

    // Runs after the recall, so that the strips show the group data as the preset left it. Without
    // a song the strips are not touched.
    if (kind == SubPresetKeys::groups && engine().getCurrentSong() != nullptr)
    {
        auto& mixer = *pages().mixer;
        for (auto* strip : mixer.subGroupStrips)
            strip->UpdateGroupData (strip->core.groupData, true);
        mixer.FillSubGroupComboBoxes();
    }

    // Goes out as an action message and reaches its handler through decodeEditorMessage, unlike
    // effectChanged, which calls the mixer directly. It is sent whether or not a song is loaded.
    editor.sendActionMessage (editorMessageText (EditorMessage::MarkSongAsModified));
}
