#include "editor/EffectsPage.h"

#include "editor/SubPresetLists.h"
#include "engine/TV2EngineControl.h"
#include "ui/PluginUI.h"

EffectsPage::~EffectsPage() = default;

/*  The effect page's rows of the widget-event chain; the effect and preset
    commands come with the effect page. */
void EffectsPage::registerRoutes (UiEventRoutes& routes, EditorMessageRoutes& messages)
{
    const auto stop = [] (const UiEvent&) { return Chain::stop; };
    for (const auto* prefix : { "sld_Delay", "btn_Delay", "sld_Reverb", "btn_Reverb" })
        routes.addPrefix (UiRow::effects, prefix, stop);

    for (const auto* prefix : { "btn_SubPreset_Add", "btn_SubPreset_Del", "cmb_SubPreset" })
        routes.addPrefix (UiRow::subPresets, prefix,
                          SuffixBranch (Chain::stop).onEach ({ "Group", "ChannelDyn", "ChannelEq", "Delay", "Reverb" }));

    messages.add (EditorMessage::RestoreAllDelayParameters, [this] (const juce::String&) { RestoreAllDelayParameters(); });
    messages.add (EditorMessage::RestoreAllReverbParameters, [this] (const juce::String&) { RestoreAllReverbParameters(); });
}

void EffectsPage::RestoreAllDelayParameters()
{
    const auto* song = engine().getCurrentSong();
    if (song == nullptr)
        return;

    const auto& fx = song->FX1Data;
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

    engine().restoreDelayFromSong();
}

void EffectsPage::RestoreAllReverbParameters()
{
    const auto* song = engine().getCurrentSong();
    if (song == nullptr)
        return;

    const auto& fx = song->FX2Data;
    show ("btn_Reverb_Toggle", fx.on ? 1.0 : 0.0);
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

void EffectsPage::FillAllPresetLists()
{
    fillAllPresetLists (ui(), engine().getSubPresets());
}
