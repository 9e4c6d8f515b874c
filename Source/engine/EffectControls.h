#pragma once

#include <array>

/** The controls of the song's delay (FX1) and reverb (FX2) as the engine
    takes them (PluginProjectAudioProcessor::setDelayControl and
    setReverbControl), with the endings of the effect page's component IDs
    that name them: "sld_Delay_" + a knob's ending, "btn_Delay_" + a
    switch's, "sld_Reverb_" and "btn_Reverb_" likewise. The delay's TAP
    button has no control of its own: it sets the time directly.
*/
namespace EffectControls
{
enum class Delay
{
    Time,
    Level,
    Feedback,
    Spread,
    HighPass,
    LowPass,
    Drive,
    ModRate,
    ModAmount,
    Toggle,
    Sync
};

enum class Reverb
{
    InputFromFX1,
    Level,
    Decay,
    Damp,
    Diffusion,
    PreDelay,
    Size,
    HiShelf,
    LoShelf,
    Toggle
};

template <typename Control>
struct Ending
{
    const char* text;
    Control control;
};

inline constexpr std::array<Ending<Delay>, 9> delayKnobs { {
    { "Time", Delay::Time },
    { "Level", Delay::Level },
    { "Feedback", Delay::Feedback },
    { "Spread", Delay::Spread },
    { "HighPass", Delay::HighPass },
    { "LowPass", Delay::LowPass },
    { "Drive", Delay::Drive },
    { "ModRate", Delay::ModRate },
    { "ModAmount", Delay::ModAmount },
} };

inline constexpr std::array<Ending<Delay>, 2> delaySwitches { {
    { "Toggle", Delay::Toggle },
    { "Sync", Delay::Sync },
} };

inline constexpr std::array<Ending<Reverb>, 9> reverbKnobs { {
    { "InputFromFX1", Reverb::InputFromFX1 },
    { "Level", Reverb::Level },
    { "Decay", Reverb::Decay },
    { "Damp", Reverb::Damp },
    { "Diffusion", Reverb::Diffusion },
    { "PreDelay", Reverb::PreDelay },
    { "Size", Reverb::Size },
    { "HiShelf", Reverb::HiShelf },
    { "LoShelf", Reverb::LoShelf },
} };

inline constexpr std::array<Ending<Reverb>, 1> reverbSwitches { {
    { "Toggle", Reverb::Toggle },
} };
} // namespace EffectControls
