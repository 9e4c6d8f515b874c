// The engine's MIDI channels: notes, controllers, registered parameters,
// preset selection and the pitch wheel.
#include "dsp/SoundFontEngine.h"
#include "dsp/SoundFontInternal.h"

#include <cmath>
#include <climits>

using namespace tsf_internal;

namespace
{
// Turns MIDI channel events into stored channel state and into changes on the voices already
// playing. Most setters fetch the channel through tsf_channel_init, store the new value, then walk
// f->voiceList and update the voices of that channel. Starting a note is handed to tsf_note_on,
// which learns the channel from activeChannel. Bank select and parameter selection only store a
// value, which a later program change or data entry uses. Everything here works on the engine
// without locking, so calls must not overlap with rendering.
constexpr std::uint16_t sustainFlag = 0x4000;
constexpr std::uint16_t dataMask = 0x3FFF;
// Marks that no registered parameter is selected. The two byte helpers below yield at most 0x3FFF,
// so no controller pair can produce this value by accident.
constexpr std::uint16_t noParameter = 0xFFFF;

bool isSounding (const tsf_voice& v, int channel) noexcept
{
    return v.presetInUse >= 0 && v.channelIndex == channel;
}

// Relies on the order of the stage enum: release and done are its last two values.
bool isReleasing (const tsf_voice& v) noexcept
{
    return v.ampEnv.stage >= TSF_STAGE_RELEASE;
}

// Reads the shift from the channel, so the caller must store the new wheel, bend range or tuning
// first.
void retuneChannel (tsf* f, int channel)
{
    const auto shift = channelPitchShift (f->channelList.channels[channel]);
    for (auto& v : f->voiceList)
        if (isSounding (v, channel))
            voiceSetPitch (f, v, shift);
}

void setChannelPan (tsf* f, int channel, float pan)
{
    auto& c = f->channelList.channels[channel];
    for (auto& v : f->voiceList)
        if (isSounding (v, channel))
            voiceSetPan (v, v.region->pan + pan - 0.5f);
    c.panShift = pan - 0.5f;
}

/** The gain of volume and expression, applied to the channel's voices as the
    difference from the gain they were started with. */
void setChannelGainDb (tsf* f, int channel, float gainDb)
{
    auto& c = f->channelList.channels[channel];
    if (gainDb == c.channelGainDb)
        return;
    // Only the change since the channel's last gain is added, which keeps each voice's own share:
    // going from -6 to -10 dB adds -4 to whatever the voice has. This works only while
    // channelGainDb matches what the voices already contain.
    const auto difference = gainDb - c.channelGainDb;
    for (auto& v : f->voiceList)
        if (isSounding (v, channel))
            v.gainDb += difference;
    c.channelGainDb = gainDb;
}

void updateChannelVolume (tsf* f, int channel)
{
    const auto& c = f->channelList.channels[channel];
    // The product of the two fractions is cubed. Volume 8192 with full expression gives about 0.5,
    // cubed 0.125, which is about -18 dB.
    const auto level = (double) c.volumeValue / 16383.0 * (double) c.expressionValue / 16383.0;
    const auto gain = level * level * level;
    // The floor keeps log10 away from zero and joins the curve without a step, since 0.00001 is
    // exactly -100 dB.
    setChannelGainDb (f, channel, gain <= 0.00001 ? -100.0f : (float) (20.0 * std::log10 (gain)));
}

/** Stores a channel's bend range or tuning when it changes, and retunes its voices. */
void setAndRetune (tsf* f, int channel, float tsf_channel::*setting, float semitones)
{
    auto* c = tsf_channel_init (f, channel);
    // NaN compares unequal to everything, so the finite test is what keeps it out of the channel.
    if (c == nullptr || c->*setting == semitones || ! std::isfinite (semitones))
        return;
    c->*setting = semitones;
    retuneChannel (f, channel);
}

/** Lifting the pedal: the notes it held are released. */
void releaseHeldVoices (tsf* f, int channel)
{
    for (auto& v : f->voiceList)
        if (isSounding (v, channel) && v.heldBySustain)
            tsf_voice_end (f, &v);
}

// Replaces bits 7 to 13 and drops anything above them: 0x3FFF with value 64 becomes 0x207F.
std::uint16_t withHighBits (std::uint16_t word, int value) noexcept
{
    return (std::uint16_t) ((word & 0x7F) | ((value & 0x7F) << 7));
}

std::uint16_t withLowBits (std::uint16_t word, int value) noexcept
{
    return (std::uint16_t) ((word & 0x3F80) | (value & 0x7F));
}

/** Data entry on the selected registered parameter: 0 bend range, 1 fine
    tuning, 2 coarse tuning (its most significant byte only). */
void applyDataEntry (tsf* f, int channel, bool mostSignificant, int value)
{
    // Each data byte takes effect as it arrives, combined with the stored other half. For the bend
    // range, bytes 2 and 50 give 2.5 semitones.
    auto& c = f->channelList.channels[channel];
    const auto data = c.dataAndSustain & dataMask;
    switch (c.parameterNumber)
    {
        case 0:
            tsf_channel_set_pitchrange (f, channel, (float) (data >> 7) + 0.01f * (float) (data & 0x7F));
            break;
        case 1:
            tsf_channel_set_tuning (f, channel, std::trunc (c.tuningSemitones) + (float) (data - 8192) / 8192.0f);
            break;
        case 2:
            if (mostSignificant)
                tsf_channel_set_tuning (f, channel, (float) (value - 64) + (c.tuningSemitones - std::trunc (c.tuningSemitones)));
            break;
        default:
            break;
    }
}
} // namespace

//==============================================================================
tsf_channel* tsf_channel_init (tsf* f, int channel)
{
    if (f == nullptr || channel < 0 || channel >= tsf_channels::maxChannels)
        return nullptr;
    auto& list = f->channelList;
    // Fills in defaults up to the requested index and leaves existing channels alone, so calling
    // this again never resets a channel.
    for (; list.channelCount <= channel; ++list.channelCount)
        list.channels[list.channelCount] = tsf_channel {};
    return &list.channels[channel];
}

void tsf_channel_note_on (tsf* f, int channel, int key, float velocity)
{
    if (f == nullptr || channel < 0 || channel >= f->channelList.channelCount)
        return;
    // Must be set before tsf_note_on, which has no channel argument.
    f->channelList.activeChannel = channel;
    // Written as a negation so that NaN is treated as a note-off, like zero and negative
    // velocities.
    if (! (velocity > 0.0f))
    {
        tsf_channel_note_off (f, channel, key);
        return;
    }
    const auto slot = f->channelList.channels[channel].presetSlot;
    if (slot < f->presetCount)
        tsf_note_on (f, slot, key, velocity);
}

void tsf_channel_note_off (tsf* f, int channel, int key)
{
    if (f == nullptr || channel < 0 || channel >= f->channelList.channelCount)
        return;

    // Only the oldest of several notes of this key ends.
    bool found = false;
    unsigned oldest = UINT_MAX;
    // Held and releasing voices are passed over, so repeated note-offs work through repeated
    // notes. With key 60 struck as orders 5 and 8, the first note-off takes 5 and the second takes
    // 8.
    for (const auto& v : f->voiceList)
        if (isSounding (v, channel) && v.noteKey == key && ! isReleasing (v) && ! v.heldBySustain && v.noteOrder <= oldest)
            oldest = v.noteOrder, found = true;
    if (! found)
        return;

    const bool sustain = (f->channelList.channels[channel].dataAndSustain & sustainFlag) != 0;
    // A note may have several voices, one per matching region, so each voice with the chosen order
    // is handled.
    for (auto& v : f->voiceList)
    {
        if (! isSounding (v, channel) || v.noteKey != key || v.noteOrder != oldest || isReleasing (v) || v.heldBySustain)
            continue;
        if (sustain)
            v.heldBySustain = true;
        else
            tsf_voice_end (f, &v);
    }
}

void tsf_note_off_all (tsf* f)
{
    if (f == nullptr)
        return;
    // Voices held by the pedal end too, but the channels' sustain bits stay as they are.
    for (auto& v : f->voiceList)
        if (v.presetInUse >= 0 && ! isReleasing (v))
            tsf_voice_end (f, &v);
}

void tsf_channel_midi_control (tsf* f, int channel, int controller, int value)
{
    auto* c = tsf_channel_init (f, channel);
    if (c == nullptr)
        return;
    value &= 0x7F;

    switch (controller)
    {
        case 0: // bank select MSB
            // Bit 15 records that an MSB is waiting for its LSB. MSB 1 then LSB 3 gives 1 x 128 +
            // 3 = 131 and clears the mark; an MSB left alone counts as the bank number itself.
            c->bankNumber = (std::uint16_t) (0x8000 | value);
            break;
        case 32: // bank select LSB
            c->bankNumber = (std::uint16_t) (((c->bankNumber & 0x8000) != 0 ? (c->bankNumber & 0x7F) * 128 : 0) | value);
            break;

        case 7: // volume MSB, LSB; expression MSB, LSB
        case 39:
        case 11:
        case 43:
        {
            auto& word = (controller == 7 || controller == 39) ? c->volumeValue : c->expressionValue;
            word = controller < 32 ? withHighBits (word, value) : withLowBits (word, value);
            updateChannelVolume (f, channel);
            break;
        }

        case 10:
        case 42:
            c->panValue = controller == 10 ? withHighBits (c->panValue, value) : withLowBits (c->panValue, value);
            setChannelPan (f, channel, (float) c->panValue / 16383.0f);
            break;

        case 6:
        case 38:
        {
            const auto data = (std::uint16_t) (c->dataAndSustain & dataMask);
            const auto newData = controller == 6 ? withHighBits (data, value) : withLowBits (data, value);
            // The pedal shares this word, so its bit is put back; otherwise data entry would lift
            // the pedal.
            c->dataAndSustain = (std::uint16_t) ((c->dataAndSustain & sustainFlag) | newData);
            applyDataEntry (f, channel, controller == 6, value);
            break;
        }

        case 101:
        case 100:
        {
            // Starting from 0 rather than 0xFFFF keeps leftover ones out of the half not yet sent:
            // controller 101 with 0 would otherwise select 0x7F.
            const auto number = c->parameterNumber == noParameter ? std::uint16_t (0) : c->parameterNumber;
            c->parameterNumber = controller == 101 ? withHighBits (number, value) : withLowBits (number, value);
            break;
        }
        case 98:
        case 99:
            c->parameterNumber = noParameter;
            break;

        case 64:
        {
            const bool down = value >= 64;
            const bool wasDown = (c->dataAndSustain & sustainFlag) != 0;
            if (down == wasDown)
                break;
            if (down)
            {
                c->dataAndSustain |= sustainFlag;
            }
            else
            {
                c->dataAndSustain &= (std::uint16_t) ~sustainFlag;
                releaseHeldVoices (f, channel);
            }
            break;
        }

        case 120: // all sound off
            // Voices in an ordinary release are cut short as well, unlike in all notes off.
            for (auto& v : f->voiceList)
                if (isSounding (v, channel) && ! isInQuickRelease (f, v))
                    voiceEndQuick (f, v);
            c->dataAndSustain &= (std::uint16_t) ~sustainFlag;
            break;

        case 121: // reset all controllers
            c->volumeValue = c->expressionValue = 16383;
            c->panValue = 8192;
            c->wheel = 8192;
            c->bankNumber = 0;
            c->parameterNumber = noParameter;
            c->dataAndSustain = 0;
            c->bendRange = 2.0f;
            c->tuningSemitones = 0.0f;
            // With the pedal reset, the notes it held end as if it were lifted.
            releaseHeldVoices (f, channel);
            // Goes through the helper because the old channelGainDb is needed to work out what to
            // add to the sounding voices.
            setChannelGainDb (f, channel, 0.0f);
            setChannelPan (f, channel, 0.5f);
            retuneChannel (f, channel);
            break;

        case 123: // all notes off
            for (auto& v : f->voiceList)
                if (isSounding (v, channel) && ! isReleasing (v))
                    tsf_voice_end (f, &v);
            c->dataAndSustain &= (std::uint16_t) ~sustainFlag;
            break;

        default:
            break;
    }
}

void tsf_channel_set_presetnumber (tsf* f, int channel, int program, bool drums)
{
    auto* c = tsf_channel_init (f, channel);
    if (c == nullptr)
        return;

    const int bank = c->bankNumber & 0x7FFF;
    int index = -1;
    if (drums)
    {
        // Drum lookup runs from specific to general. For bank 1, program 5 it tries 129/5, 128/5,
        // 128/0 and 1/5, and then the shared bank 0 fallback below.
        index = tsf_get_presetindex (f, bank | 128, program);
        if (index < 0)
            index = tsf_get_presetindex (f, 128, program);
        if (index < 0)
            index = tsf_get_presetindex (f, 128, 0);
        if (index < 0)
            index = tsf_get_presetindex (f, bank, program);
    }
    else
    {
        index = tsf_get_presetindex (f, bank, program);
    }
    if (index < 0)
        index = tsf_get_presetindex (f, 0, program);

    if (index >= 0)
        c->presetSlot = (std::uint16_t) index;
}

void tsf_channel_set_pitchwheel (tsf* f, int channel, int wheel)
{
    auto* c = tsf_channel_init (f, channel);
    if (c == nullptr)
        return;
    // Limited before the cast to 16 bits, where 65536 would otherwise wrap to 0.
    wheel = wheel < 0 ? 0 : (wheel > 16383 ? 16383 : wheel);
    if (c->wheel == wheel)
        return;
    c->wheel = (std::uint16_t) wheel;
    retuneChannel (f, channel);
}

void tsf_channel_set_pitchrange (tsf* f, int channel, float semitones)
{
    setAndRetune (f, channel, &tsf_channel::bendRange, semitones);
}

void tsf_channel_set_tuning (tsf* f, int channel, float semitones)
{
    setAndRetune (f, channel, &tsf_channel::tuningSemitones, semitones);
}
