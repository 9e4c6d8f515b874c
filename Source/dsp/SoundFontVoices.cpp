// The engine's voices: starting notes, envelopes, LFOs, the low-pass filter
// and rendering in control blocks.
#include "dsp/SoundFontEngine.h"
#include "dsp/SoundFontInternal.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
// Modulators and the filter cutoff are worked out once per block of this length and then held,
// about 1.45 ms at 44100 Hz. The last block of a render call may be shorter, so the grid starts
// afresh with the next call.
constexpr int controlBlockSize = 64;
// Also stands in for a release time of zero or less in envelopeRelease, so that such a note fades
// over 10 ms instead of clicking.
constexpr float quickReleaseSeconds = 0.01f;
// This is -80 dB, the level a release from full scale reaches at the end of its time. It is tested
// only during release, so a quiet attack does not end the voice.
constexpr float silentEnvelope = 0.0001f;
constexpr double maxPitchRatio = 65536.0; // source points per output sample

// Envelope decays fall 80 dB over their time: e^-9.226 = 10^-4.
constexpr double decayLogRatio = -9.226;

// Zero timecents is one second and 1200 more double it: -1200 gives 0.5 s. Below -11950 the result
// is exactly 0, which lets enterStage skip the stage instead of running it for about a
// millisecond.
double timecentsToSeconds (double tc) noexcept
{
    return tc < -11950.0 ? 0.0 : std::pow (2.0, tc / 1200.0);
}

// At -100 dB and below the gain is exactly zero rather than a tiny remainder.
float dbToGain (float db) noexcept
{
    return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
}

// The clamp comes before the cast because converting a double outside the range of int is
// undefined. Negative times give 0 and fractions of a sample are dropped.
int secondsToSamples (double seconds, float rate) noexcept
{
    const auto samples = seconds * rate;
    return samples >= (double) INT_MAX ? INT_MAX : (int) std::max (0.0, samples);
}

//==============================================================================
// Envelopes

/** Enters stage and, when it lasts no sample, the ones after it. */
void enterStage (tsf_voice_envelope& e, int stage, float rate)
{
    const auto& p = e.parameters;
    // Stepping with ++stage relies on the stage constants being consecutive in playing order, from
    // delay to sustain. The loop ends at the first stage with a length, or in the sustain and done
    // cases, which return.
    for (;; ++stage)
    {
        int samples = 0;
        switch (stage)
        {
            case TSF_STAGE_DELAY:
                samples = secondsToSamples (p.delay, rate);
                e.value = 0.0f, e.step = 0.0f, e.exponential = false;
                break;

            case TSF_STAGE_ATTACK:
                samples = secondsToSamples (p.attack, rate);
                e.value = 0.0f, e.step = samples > 0 ? 1.0f / (float) samples : 0.0f, e.exponential = false;
                break;

            case TSF_STAGE_HOLD:
                samples = secondsToSamples (p.hold, rate);
                e.value = 1.0f, e.step = 0.0f, e.exponential = false;
                break;

            case TSF_STAGE_DECAY:
            {
                const auto decaySamples = secondsToSamples (p.decay, rate);
                e.value = 1.0f;
                // With no decay time samples stays 0, so the loop goes straight on to sustain and
                // the step is set there.
                if (decaySamples <= 0)
                    break;
                if (e.isAmpEnv)
                {
                    // Falls at a constant rate in dB until it reaches the sustain level.
                    const auto factor = std::exp (decayLogRatio / decaySamples);
                    e.step = (float) factor, e.exponential = true;
                    // Solves factor^n = sustain for n. With a decay of 44100 samples and a sustain
                    // of 0.1, n is 2.303 / 9.226 of 44100, about 11006 samples. Dividing by rate
                    // only undoes the multiplication in secondsToSamples, whose clamping is wanted
                    // here. A sustain of 0 can't be reached by multiplying, so the full 80 dB fall
                    // is run instead.
                    samples = p.sustain > 0.0f ? secondsToSamples (std::log ((double) p.sustain) / std::log (factor) / rate, rate)
                                               : decaySamples;
                }
                else
                {
                    // The slope is set by a fall from 1 to 0 over the full decay time, and the
                    // stage is cut short at the sustain level: with 44100 samples and a sustain of
                    // 0.25 it lasts 33075.
                    e.step = -1.0f / (float) decaySamples, e.exponential = false;
                    samples = secondsToSamples (p.decay * (1.0 - p.sustain), rate);
                }
                break;
            }

            case TSF_STAGE_SUSTAIN:
                e.stage = stage;
                // Setting the level outright removes the small error left by rounding the decay to
                // whole samples. INT_MAX below is not counted down: envelopeAdvance does nothing
                // in this stage, and envelopeRelease moves the envelope out of it.
                e.value = p.sustain, e.step = 0.0f, e.exponential = false;
                e.samplesLeft = e.stageSamples = INT_MAX;
                return;

            default:
                e.stage = TSF_STAGE_DONE;
                e.value = 0.0f, e.step = 0.0f;
                e.samplesLeft = e.stageSamples = 0;
                return;
        }

        if (samples > 0)
        {
            e.stage = stage;
            e.samplesLeft = e.stageSamples = samples;
            return;
        }
    }
}

// Works on a copy of the region's parameters, since the changes for key and velocity belong to one
// note and the region is shared by others.
void envelopeSetup (tsf_voice_envelope& e, const tsf_envelope& parameters, int key, int velocity, bool isAmpEnv, float rate)
{
    e.parameters = parameters;
    e.velocity = (std::uint16_t) velocity;
    e.isAmpEnv = isAmpEnv;

    auto& p = e.parameters;
    // The unit of hold depends on keynumToHold: timecents when it is nonzero, seconds otherwise.
    // The same goes for decay below. With hold -1200 and keynumToHold 100, key 60 holds 0.5 s and
    // key 48 holds 1 s.
    if (p.keynumToHold != 0.0f)
        p.hold = (float) timecentsToSeconds (p.hold + p.keynumToHold * (60 - key));
    if (p.keynumToDecay != 0.0f)
        p.decay = (float) timecentsToSeconds (p.decay + p.keynumToDecay * (60 - key));
    // Harder notes get a shorter modulation attack: velocity 1 keeps the full time, velocity 127
    // takes 18 / 144, an eighth of it.
    if (! isAmpEnv)
        p.attack *= (float) (145 - velocity) / 144.0f;

    enterStage (e, TSF_STAGE_DELAY, rate);
}

// Starts from the envelope's current value, whatever stage it was in, so there is no jump in
// level. The amplitude envelope falls 80 dB from there, while the modulation envelope falls in a
// straight line to 0. Calling it again during a release restarts the time from the level reached
// so far. At least one sample is used, as the step divides by the count.
void envelopeRelease (tsf_voice_envelope& e, float releaseSeconds, float rate)
{
    const auto samples = std::max (1, secondsToSamples (releaseSeconds > 0.0f ? releaseSeconds : quickReleaseSeconds, rate));
    e.stage = TSF_STAGE_RELEASE;
    e.samplesLeft = e.stageSamples = samples;
    if (e.isAmpEnv)
        e.step = (float) std::exp (decayLogRatio / samples), e.exponential = true;
    else
        e.step = -e.value / (float) samples, e.exponential = false;
}

void envelopeAdvance (tsf_voice_envelope& e, int n, float rate)
{
    // One call may cross several stages. With 20 samples of attack left and n at 64, 20 go to the
    // attack and 44 to what follows. The loop can't stall, since enterStage leaves either a stage
    // with samples left or one that ends the loop.
    while (n > 0 && e.stage != TSF_STAGE_SUSTAIN && e.stage != TSF_STAGE_DONE && e.stage != TSF_STAGE_NONE)
    {
        const auto take = std::min (n, e.samplesLeft);
        // Raising the step to the power of take does the work of that many single multiplications.
        if (e.exponential)
            e.value *= std::pow (e.step, (float) take);
        else
            e.value += e.step * (float) take;
        e.samplesLeft -= take;
        n -= take;

        if (e.samplesLeft <= 0)
        {
            // Release is followed by done explicitly, so its place among the stage constants
            // doesn't matter here.
            if (e.stage == TSF_STAGE_RELEASE)
                enterStage (e, TSF_STAGE_DONE, rate);
            else
                enterStage (e, e.stage + 1, rate);
        }
    }
}

//==============================================================================
void lfoSetup (tsf_voice_lfo& lfo, float delaySeconds, int frequencyCents, float rate)
{
    lfo.delaySamples = secondsToSamples (delaySeconds, rate);
    // A triangle travels a distance of 4 per cycle (up 1, down 2, up 1), hence 4 times the
    // frequency over the rate. Zero cents is 8.176 Hz, and 1200 more double it.
    lfo.increment = (float) (4.0 * 8.176 * std::pow (2.0, frequencyCents / 1200.0) / rate);
    lfo.value = 0.0f;
}

/** A triangle between -1 and 1 that starts upward after its delay. */
void lfoAdvance (tsf_voice_lfo& lfo, int n)
{
    // A delay that ends exactly with this block leaves 0, and the movement starts with the next
    // call.
    if (lfo.delaySamples >= n)
    {
        lfo.delaySamples -= n;
        return;
    }
    n -= lfo.delaySamples;
    lfo.delaySamples = 0;
    lfo.value += lfo.increment * (float) n;
    // Folds an overshoot back and turns the direction: 1.3 becomes 0.7, now falling. A fast LFO
    // can pass several turning points in one block, such as 3.5 to -1.5 to -0.5. The limit of 8
    // folds bounds the work for extreme rates, and the clamp then keeps the range.
    for (int k = 0; k < 8 && (lfo.value > 1.0f || lfo.value < -1.0f); ++k)
    {
        lfo.value = lfo.value > 1.0f ? 2.0f - lfo.value : -2.0f - lfo.value;
        lfo.increment = -lfo.increment;
    }
    lfo.value = std::clamp (lfo.value, -1.0f, 1.0f);
}

//==============================================================================
/** The filter for a cutoff in absolute cents: off at 13500 cents and above,
    and whenever the cutoff reaches the output's Nyquist frequency.

    Its gain is lowered by the resonance's height above the gain at DC
    (initialFilterQ, up to 960 cB = 96 dB), so the peak at the cutoff stays
    near the sample's own level: a filter left at 96 dB above it drove a
    note resonating at its own frequency towards 600 times full scale. */
void lowpassSetCutoff (tsf_voice_lowpass& filter, double cutoffCents, float rate)
{
    if (cutoffCents > 13500.0)
    {
        filter.active = false;
        return;
    }
    // The cutoff as a fraction of the output rate: 13500 cents is about 19.9 kHz, or 0.45 at 44100
    // Hz. The bound stays just under 0.5, where the tangent below would run to infinity.
    const auto fc = 8.176 * std::pow (2.0, cutoffCents / 1200.0) / rate;
    filter.active = fc < 0.499;
    if (! filter.active)
        return;

    // A second-order low-pass by the bilinear transform, with the tangent placing the cutoff
    // exactly despite the transform's frequency warping.
    const auto k = std::tan (3.14159265358979323846 * fc);
    const auto kk = k * k;
    const auto norm = 1.0 / (1.0 + k * filter.qInv + kk);
    // Without the last factor the gain is 1 at DC and 1 / qInv at the cutoff. With qInv at 0.1 it
    // becomes 0.1 at DC and 1 at the cutoff. The minimum keeps a qInv above 1 from raising the
    // level.
    filter.a0 = kk * norm * std::min (1.0, filter.qInv);
    filter.a1 = 2.0 * filter.a0;
    filter.b1 = 2.0 * (kk - 1.0) * norm;
    filter.b2 = (1.0 - k * filter.qInv + kk) * norm;
}

/** Takes a voice for a new note when none is free: the one furthest into
    its release, else the oldest; it stops at once. */
tsf_voice* stealVoice (tsf* f)
{
    tsf_voice* furthest = nullptr;
    // Starting at -1 lets a voice released just now, with 0 samples behind it, still count as a
    // candidate.
    int furthestReleased = -1;
    tsf_voice* oldest = nullptr;
    for (auto& v : f->voiceList)
    {
        if (v.presetInUse < 0)
            continue;
        if (v.ampEnv.stage == TSF_STAGE_RELEASE)
        {
            // Time since release in samples, not as a share of the release length, so a long
            // release that began earlier goes before a short one that is nearly over.
            const auto released = v.ampEnv.stageSamples - v.ampEnv.samplesLeft;
            if (released > furthestReleased)
                furthest = &v, furthestReleased = released;
        }
        if (oldest == nullptr || v.noteOrder < oldest->noteOrder)
            oldest = &v;
    }
    // Null when no voice is in use, which tsf_note_on has to handle.
    return furthest != nullptr ? furthest : oldest;
}
} // namespace

//==============================================================================
namespace tsf_internal
{
float channelPitchShift (const tsf_channel& c) noexcept
{
    // The centre needs its own case: 8192 / 16383 is slightly more than a half, so the formula
    // below would leave a small detuning. It maps 0 to -bendRange and 16383 to +bendRange.
    if (c.wheel == 8192)
        return c.tuningSemitones;
    return (float) c.wheel / 16383.0f * c.bendRange * 2.0f - c.bendRange + c.tuningSemitones;
}

void voiceSetPan (tsf_voice& v, float pan) noexcept
{
    if (pan <= -0.5f)
        v.leftGain = 1.0f, v.rightGain = 0.0f;
    else if (pan >= 0.5f)
        v.leftGain = 0.0f, v.rightGain = 1.0f;
    else
        v.leftGain = std::sqrt (0.5f - pan), v.rightGain = std::sqrt (0.5f + pan);
}

// The pitch is kept in cents apart from rateFactor so that tsf_voice_render can add modulation in
// cents before taking the power. For key 72 on a sample centred on 60, with full key tracking and
// equal rates, 2^6 times 1 / 2^5 gives a ratio of 2, one octave up.
void voiceSetPitch (const tsf* f, tsf_voice& v, float pitchShift) noexcept
{
    const auto& r = *v.region;
    const auto note = v.noteKey + r.transpose + r.tune / 100.0;
    // Key tracking scales the distance from the centre key, including transpose and tune. At 0
    // every key plays at the centre pitch, yet pitchShift still applies in full.
    const auto adjusted = r.pitchKeyCenter + (note - r.pitchKeyCenter) * (r.pitchKeyTrack / 100.0) + pitchShift;
    v.pitchCents = adjusted * 100.0;
    v.rateFactor = r.sampleRate / (std::pow (2.0, r.pitchKeyCenter * 100.0 / 1200.0) * f->outputRate);
    v.pitchRatio = std::pow (2.0, v.pitchCents / 1200.0) * v.rateFactor;
}

// Ignores the region's own release time. Unlike tsf_voice_end it leaves the loop in place, so a
// looped sample keeps sounding through the fade.
void voiceEndQuick (tsf* f, tsf_voice& v) noexcept
{
    envelopeRelease (v.ampEnv, quickReleaseSeconds, f->outputRate);
    envelopeRelease (v.modEnv, quickReleaseSeconds, f->outputRate);
    v.heldBySustain = false;
}

bool isInQuickRelease (const tsf* f, const tsf_voice& v) noexcept
{
    // A quick release is recognised by its length, computed just as envelopeRelease does it. An
    // ordinary release of 10 ms or less passes as well. Without this check each further region of
    // a new note would restart the fade.
    return v.ampEnv.stage == TSF_STAGE_RELEASE
           && v.ampEnv.stageSamples <= std::max (1, secondsToSamples (quickReleaseSeconds, f->outputRate));
}
} // namespace tsf_internal

using namespace tsf_internal;

//==============================================================================
void tsf_set_output (tsf* f, tsf_output_mode layout, int sampleRate, float globalGainDb)
{
    if (f == nullptr)
        return;
    f->outputLayout = layout;
    // Rates below 1 fall back to 44100, which keeps the divisions by outputRate valid. The rate
    // and master gain are worked into a voice when its note starts, so set the output before
    // playing.
    f->outputRate = (float) (sampleRate >= 1 ? sampleRate : 44100);
    f->masterGainDb = globalGainDb;
}

bool tsf_set_max_voices (tsf* f, int maxVoices)
{
    if (f == nullptr || maxVoices < 1)
        return false;
    // Replaces the whole list: sounding notes stop at once and pointers to voices become invalid.
    // A nonzero voiceLimit then makes tsf_note_on steal voices instead of adding them.
    f->voiceList.assign ((std::size_t) maxVoices, tsf_voice {});
    f->voiceLimit = maxVoices;
    f->voiceCount = maxVoices;
    return true;
}

int tsf_active_voice_count (const tsf* f)
{
    if (f == nullptr)
        return 0;
    // Counts voices, not notes: a note that matches two regions counts twice. A negative
    // presetInUse marks a free voice.
    return (int) std::count_if (f->voiceList.begin(), f->voiceList.end(), [] (const tsf_voice& v) { return v.presetInUse >= 0; });
}

void tsf_note_on (tsf* f, int presetIndex, int key, float velocity)
{
    // The negated comparison also turns away NaN. A velocity of 0 is ignored here and does not
    // release the key.
    if (f == nullptr || presetIndex < 0 || presetIndex >= f->presetCount || key < 0 || key > 127 || ! (velocity > 0.0f))
        return;

    velocity = std::min (velocity, 1.0f);
    // Rounded, so that a velocity byte b given as b / 127 comes back as b.
    const auto midiVelocity = (int) (velocity * 127.0f + 0.5f);
    // Shared by all voices this call starts, so that they don't end one another through their
    // exclusive class.
    const auto noteOrder = f->noteCounter++;
    const auto& preset = f->presetList[presetIndex];
    const auto channelIndex = f->channelList.activeChannel;
    const auto& channel = f->channelList.channels[channelIndex];
    const auto rate = f->outputRate;

    for (int i = 0; i < preset.regionCount; ++i)
    {
        const auto& region = preset.regions[i];
        if (key < region.loKey || key > region.hiKey || midiVelocity < region.loVel || midiVelocity > region.hiVel)
            continue;

        tsf_voice* voice = nullptr;
        // Looks for the first free voice. A region with an exclusive class has to search on to the
        // end of the list, as voices to be ended may lie behind the free one.
        for (auto& v : f->voiceList)
        {
            if (v.presetInUse < 0)
            {
                if (voice == nullptr)
                    voice = &v;
                if (region.exclusiveClass == 0)
                    break;
            }
            // A new note of an exclusive class ends the others of its class
            // in this preset (not the other regions of the same note).
            else if (region.exclusiveClass != 0 && v.presetInUse == presetIndex
                     && v.region->exclusiveClass == region.exclusiveClass && v.noteOrder != noteOrder
                     && ! isInQuickRelease (f, v))
            {
                voiceEndQuick (f, v);
            }
        }

        if (voice == nullptr)
        {
            if (f->voiceLimit == 0)
            {
                // Growing the vector may move the voices, so pointers to them taken before this
                // are no longer valid.
                f->voiceList.emplace_back();
                f->voiceCount = (int) f->voiceList.size();
                voice = &f->voiceList.back();
            }
            else
            {
                voice = stealVoice (f);
            }
        }
        if (voice == nullptr)
            continue;

        auto& v = *voice;
        // Clears what the previous note left behind, which matters most for a stolen voice that
        // was still sounding.
        v = tsf_voice {};
        // The voice keeps a pointer to the region, so the preset's regions must stay in place
        // while it sounds.
        v.region = &region;
        v.presetInUse = presetIndex;
        v.noteKey = key;
        v.noteOrder = noteOrder;
        v.channelIndex = channelIndex;

        // Half velocity is about -6 dB. The floor keeps the logarithm away from values near 0.
        const auto velocityDb = velocity <= 0.00001f ? -100.0f : 20.0f * std::log10 (velocity);
        v.gainDb = f->masterGainDb - region.attenuation + velocityDb + channel.channelGainDb;
        voiceSetPan (v, region.pan + channel.panShift);
        voiceSetPitch (f, v, channelPitchShift (channel));

        v.readPosition = region.offset;
        if (region.loopMode != TSF_LOOP_NONE && region.loopStart < region.loopEnd)
            v.loopFrom = region.loopStart, v.loopTo = region.loopEnd;

        envelopeSetup (v.ampEnv, region.ampEnv, key, midiVelocity, true, rate);
        envelopeSetup (v.modEnv, region.modEnv, key, midiVelocity, false, rate);

        // The resonance is in centibels: 200 cB is 20 dB, so qInv is 0.1.
        v.lowpass.qInv = 1.0 / std::pow (10.0, region.initialFilterQ / 200.0);
        v.lowpass.z1 = v.lowpass.z2 = 0.0;
        // This cutoff holds for the whole note unless the region modulates it. tsf_voice_render
        // recomputes it only in that case.
        lowpassSetCutoff (v.lowpass, region.initialFilterFc, rate);

        lfoSetup (v.modLfo, region.delayModLfo, region.freqModLfo, rate);
        lfoSetup (v.vibLfo, region.delayVibLfo, region.freqVibLfo, rate);
    }
}

void tsf_voice_end (tsf* f, tsf_voice* v)
{
    if (f == nullptr || v == nullptr || v->presetInUse < 0)
        return;
    envelopeRelease (v->ampEnv, v->ampEnv.parameters.release, f->outputRate);
    envelopeRelease (v->modEnv, v->modEnv.parameters.release, f->outputRate);
    v->heldBySustain = false;
    // An empty loop range makes looping false at the next render call, while the read position
    // carries on from where it is.
    if (v->region->loopMode == TSF_LOOP_UNTIL_RELEASE)
        v->loopTo = v->loopFrom; // plays on past the loop to the sample's end
}

// Adds to the output rather than overwriting it, so that voices can be mixed: the caller clears
// the buffer first. Both stereo layouts need room for 2 * numSamples floats.
void tsf_voice_render (tsf* f, tsf_voice* v, float* output, int numSamples)
{
    if (f == nullptr || v == nullptr || v->presetInUse < 0 || output == nullptr || numSamples <= 0)
        return;

    const auto& region = *v->region;
    const auto* input = f->sampleData;
    const auto rate = f->outputRate;
    const auto layout = f->outputLayout;
    const bool pitchModulated = region.modLfoToPitch != 0 || region.vibLfoToPitch != 0 || region.modEnvToPitch != 0;
    const bool cutoffModulated = region.modLfoToFilterFc != 0 || region.modEnvToFilterFc != 0;
    const bool looping = v->loopFrom < v->loopTo;
    const auto loopFrom = v->loopFrom, loopTo = v->loopTo;
    // loopTo is the last point inside the loop, hence the 1: from 100 to 199 is 100 points.
    const double loopLength = (double) loopTo - loopFrom + 1.0;
    const auto end = region.end;

    auto position = v->readPosition;
    auto& filter = v->lowpass;
    bool reachedEnd = false;

    for (int done = 0; done < numSamples && ! reachedEnd;)
    {
        const auto n = std::min (controlBlockSize, numSamples - done);

        // Values for this control block, from the modulators at its start.
        if (cutoffModulated)
            lowpassSetCutoff (filter, region.initialFilterFc + v->modLfo.value * region.modLfoToFilterFc
                                          + v->modEnv.value * region.modEnvToFilterFc, rate);

        auto ratio = v->pitchRatio;
        if (pitchModulated)
            ratio = std::pow (2.0, (v->pitchCents + v->modLfo.value * region.modLfoToPitch + v->vibLfo.value * region.vibLfoToPitch
                                    + v->modEnv.value * region.modEnvToPitch) / 1200.0) * v->rateFactor;
        // Scale tuning and transposition can ask for steps beyond any use
        // (even infinite ones): 16 octaves up is the most a voice plays.
        if (! (ratio <= maxPitchRatio))
            ratio = maxPitchRatio;

        // The attenuation with the tremolo on it never goes below 0 cB: no
        // modulation lifts a sample above its own level (a tremolo of +960
        // cB would lift it 96 dB).
        auto gainDb = v->gainDb;
        if (region.modLfoToVolume != 0)
        {
            // Tremolo depth is in centibels, so 0.1 makes it dB. With 6 dB of attenuation and a
            // depth of 100, the LFO at 1 asks for -4, is held at 0 and adds just 6 dB; at -1 it
            // takes away 10 dB.
            const auto attenuation = region.attenuation - v->modLfo.value * (float) region.modLfoToVolume * 0.1f;
            gainDb += region.attenuation - std::max (0.0f, attenuation);
        }
        // The points are 16-bit: 1 / 32767 makes them -1..1.
        const auto levelGain = dbToGain (gainDb) * (1.0f / 32767.0f);
        // Read before the envelopes and LFOs move on, as the block's gain line needs the values at
        // both ends.
        const auto envelopeAtStart = v->ampEnv.value;

        envelopeAdvance (v->ampEnv, n, rate);
        envelopeAdvance (v->modEnv, n, rate);
        lfoAdvance (v->modLfo, n);
        lfoAdvance (v->vibLfo, n);
        // Done sets the value to 0 before gainStep is computed, so the last audible block fades
        // out to silence.
        if (v->ampEnv.stage == TSF_STAGE_RELEASE && v->ampEnv.value < silentEnvelope)
            enterStage (v->ampEnv, TSF_STAGE_DONE, rate);

        // The amplitude envelope moves in a straight line across the block,
        // from its value at the start to its value at the end: no steps at
        // the block rate, and a note starts where its attack starts.
        const auto gainStart = levelGain * envelopeAtStart;
        const auto gainStep = (levelGain * v->ampEnv.value - gainStart) / (float) n;
        auto leftGain = gainStart * v->leftGain, rightGain = gainStart * v->rightGain;
        const auto leftStep = gainStep * v->leftGain, rightStep = gainStep * v->rightGain;

        auto* left = output;
        auto* right = output;
        int stride = 1;
        switch (layout)
        {
            case TSF_STEREO_INTERLEAVED: left = output + 2 * done, right = left + 1, stride = 2; break;
            case TSF_STEREO_BLOCKS: left = output + done, right = output + numSamples + done; break;
            case TSF_MONO: left = right = output + done; break;
        }

        const auto a0 = filter.a0, a1 = filter.a1, b1 = filter.b1, b2 = filter.b2;
        auto z1 = filter.z1, z2 = filter.z2;
        for (int i = 0; i < n; ++i)
        {
            // (Compared before the conversion: a region can ask for a step
            // so large that the position leaves the range of the index.)
            if (! looping && position >= (double) end)
            {
                reachedEnd = true;
                break;
            }
            const auto index = (unsigned) position;
            // The last loop point is interpolated towards the first, which keeps the seam of the
            // loop smooth.
            const auto next = (looping && index >= loopTo) ? loopFrom : index + 1;
            const auto fraction = (float) (position - index);
            const auto a = (float) input[index];
            auto value = a + ((float) input[next] - a) * fraction;

            if (filter.active)
            {
                // Transposed direct form II. The third feed-forward coefficient equals a0, which
                // is why a0 appears again in z2.
                const auto out = value * a0 + z1;
                z1 = value * a1 + z2 - b1 * out;
                z2 = value * a0 - b2 * out;
                value = (float) out;
            }

            // Both pointers are the same in mono, so the sample is added once and without the pan
            // gains.
            if (layout == TSF_MONO)
            {
                left[i] += value * (gainStart + gainStep * (float) i);
            }
            else
            {
                left[i * stride] += value * leftGain;
                right[i * stride] += value * rightGain;
            }
            leftGain += leftStep;
            rightGain += rightStep;

            position += ratio;
            // The remainder handles steps longer than the loop itself. In a loop from 100 to 199,
            // position 200.5 becomes 100.5, keeping the fraction so the pitch stays exact.
            if (looping && position >= loopTo + 1.0)
                position = loopFrom + std::fmod (position - loopFrom, loopLength);
        }
        filter.z1 = z1, filter.z2 = z2;
        done += n;
    }

    v->readPosition = position;
    // Frees the voice for tsf_note_on, either because the sample ran out or because its amplitude
    // envelope has finished.
    if (reachedEnd || v->ampEnv.stage == TSF_STAGE_DONE)
    {
        v->presetInUse = -1;
        v->heldBySustain = false;
    }
}
