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

    const auto nothing = [] (const UiEvent&) {};
    for (const auto* prefix : { "btn_SubPreset_Add", "btn_SubPreset_Del", "cmb_SubPreset" })
        routes.addPrefix (UiRow::subPresets, prefix,
                          SuffixBranch (Chain::stop)
                              .on ("Group", nothing)
                              .on ("ChannelDyn", nothing)
                              .on ("ChannelEq", nothing)
                              .on ("Delay", nothing)
                              .on ("Reverb", nothing));

    messages.add (EditorMessage::RestoreAllDelayParameters, [this] (const juce::String&) { RestoreAllDelayParameters(); });
    messages.add (EditorMessage::RestoreAllReverbParameters, [this] (const juce::String&) { RestoreAllReverbParameters(); });
}

void EffectsPage::RestoreAllDelayParameters()
{
    const auto* song = engine().getCurrentSong();
    if (song == nullptr)
        return;

    const auto& fx = song->FX1Data;
    auto& mainUI = ui();
    const auto set = [&mainUI] (const char* id, double value) { mainUI.Update (id, value, juce::dontSendNotification); };

    set ("sld_Delay_Time", engine().getDelayTimeKnobPosition());
    set ("btn_Delay_Toggle", fx.on ? 1.0 : 0.0);
    set ("btn_Delay_Sync", fx.sync ? 1.0 : 0.0);
    set ("sld_Delay_Level", fx.level);
    set ("sld_Delay_Feedback", fx.feedback);
    set ("sld_Delay_Spread", fx.spread);
    set ("sld_Delay_HighPass", fx.highPass);
    set ("sld_Delay_LowPass", fx.lowPass);
    set ("sld_Delay_Drive", fx.drive);
    set ("sld_Delay_ModRate", fx.modRate);
    set ("sld_Delay_ModAmount", fx.modAmount);

    engine().restoreDelayFromSong();
}

void EffectsPage::RestoreAllReverbParameters()
{
    const auto* song = engine().getCurrentSong();
    if (song == nullptr)
        return;

    const auto& fx = song->FX2Data;
    auto& mainUI = ui();
    const auto set = [&mainUI] (const char* id, double value) { mainUI.Update (id, value, juce::dontSendNotification); };

    set ("btn_Reverb_Toggle", fx.on ? 1.0 : 0.0);
    set ("sld_Reverb_InputFromFX1", song->FX1toFX2);
    set ("sld_Reverb_Level", fx.level);
    set ("sld_Reverb_Decay", fx.decay);
    set ("sld_Reverb_Damp", fx.damp);
    set ("sld_Reverb_Diffusion", fx.diffusion);
    set ("sld_Reverb_PreDelay", fx.preDelay);
    set ("sld_Reverb_Size", fx.size);
    set ("sld_Reverb_HiShelf", fx.hiShelf);
    set ("sld_Reverb_LoShelf", fx.loShelf);

    engine().restoreReverbFromSong();
}

void EffectsPage::FillAllPresetLists()
{
    fillAllPresetLists (ui(), engine().getSubPresets());
}
