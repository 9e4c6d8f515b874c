#pragma once

#include "dsp/SoundFontEngine.h"

/** What the engine's voice and channel code share, and nothing else uses. */
namespace tsf_internal
{
/** The pitch shift in semitones that a channel's wheel, bend range and
    tuning give its voices. */
float channelPitchShift (const tsf_channel& c) noexcept;

/** Left and right gains for a pan from -0.5 (left) to 0.5 (right). */
void voiceSetPan (tsf_voice& v, float pan) noexcept;

/** The voice's pitch (and its ratio of source points per output sample) for
    its key, its region and a pitch shift in semitones. */
void voiceSetPitch (const tsf* f, tsf_voice& v, float pitchShift) noexcept;

/** Releases the voice within 10 ms. */
void voiceEndQuick (tsf* f, tsf_voice& v) noexcept;
bool isInQuickRelease (const tsf* f, const tsf_voice& v) noexcept;
} // namespace tsf_internal
