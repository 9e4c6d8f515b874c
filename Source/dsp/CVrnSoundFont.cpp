/*
 * Turns MIDI messages into calls on a SoundFont engine and mixes its voices into a dry buffer and
 * two send buffers. Loading or sharing a font ends in setUp, which takes ownership of the engine
 * and gives each channel a preset; prepareToRender must also have run before renderBlock produces
 * sound. Callers number channels from 1, while the engine and the send arrays count from 0.
 * Controllers store the send levels that renderBlock later looks up through each voice's channel.
 */
#include "dsp/CVrnSoundFont.h"

#include <algorithm>

namespace
{
bool isChannel (int channel) noexcept
{
    return channel >= 1 && channel <= CVrnSoundFont::numChannels;
}
} // namespace

CVrnSoundFont::CVrnSoundFont (float deviceSampleRate, int voices)
    : sampleRate (deviceSampleRate), maxVoices (voices)
{
}

CVrnSoundFont::~CVrnSoundFont() = default;

bool CVrnSoundFont::loadFile (const juce::File& file, std::string* error)
{
    // The old engine goes first, so a failed load leaves the object without a font rather than
    // with the previous one.
    synth.reset();
    return setUp (tsf_load_filename (file.getFullPathName().toRawUTF8(), error));
}

bool CVrnSoundFont::shareFontOf (const CVrnSoundFont& other)
{
    // This happens before other is read, so other must be a different object: sharing with itself
    // would drop the font and return false.
    synth.reset();
    if (other.synth == nullptr)
        return false;
    return setUp (tsf_create (other.synth->shareCount));
}

/*  The output settings and General MIDI channels: every channel exists and
    holds a preset from the start, so a note on a channel that has had no
    program change sounds, and channel 10 plays the drum kit. */
bool CVrnSoundFont::setUp (tsf* engine)
{
    // Both callers hand over the engine unchecked, so a failed load or share arrives here as null.
    if (engine == nullptr)
        return false;
    // Ownership is taken before the presets are chosen, because ProgramChange does nothing while
    // synth is null.
    synth.reset (engine);

    tsf_set_max_voices (engine, std::max (1, maxVoices));
    // A rate below 1 falls back to 44100; a fractional rate is cut to whole hertz.
    tsf_set_output (engine, TSF_STEREO_BLOCKS, sampleRate >= 1.0f ? (int) sampleRate : 44100, masterGainDb);
    for (int channel = 1; channel <= numChannels; ++channel)
        ProgramChange (channel, 0);
    return true;
}

void CVrnSoundFont::prepareToRender (int maxBlockSize)
{
    // Two floats per sample frame: a maximum of 512 gives 1024 floats. A size of zero or less
    // still leaves room for one frame.
    renderBuffer.assign ((size_t) std::max (1, maxBlockSize) * 2, 0.0f);
}

//==============================================================================
void CVrnSoundFont::NoteOn (int channel, int key, int velocity) noexcept
{
    if (synth == nullptr || ! isChannel (channel))
        return;
    // Velocity 100 becomes 100 / 127, about 0.79; anything above 127 is held at 1.
    if (velocity <= 0)
        tsf_channel_note_off (synth.get(), channel - 1, key);
    else
        tsf_channel_note_on (synth.get(), channel - 1, key, (float) std::min (velocity, 127) / 127.0f);
}

void CVrnSoundFont::NoteOff (int channel, int key) noexcept
{
    if (synth != nullptr && isChannel (channel))
        tsf_channel_note_off (synth.get(), channel - 1, key);
}

void CVrnSoundFont::ControlChange (int channel, int controller, int value) noexcept
{
    if (synth == nullptr || ! isChannel (channel))
        return;
    const auto level = (float) juce::jlimit (0, 127, value) / 127.0f;
    // These two controllers stop here and never reach the engine; the others are passed on with
    // their value unclamped.
    if (controller == 91)
        reverbSend[channel - 1] = level;
    else if (controller == 93)
        chorusSend[channel - 1] = level;
    else
        tsf_channel_midi_control (synth.get(), channel - 1, controller, value);
}

void CVrnSoundFont::ProgramChange (int channel, int program) noexcept
{
    // The drum test uses the channel number counted from 1, the engine's index the one counted
    // from 0.
    if (synth != nullptr && isChannel (channel))
        tsf_channel_set_presetnumber (synth.get(), channel - 1, program, channel == drumChannel);
}

void CVrnSoundFont::PitchBend (int channel, int value) noexcept
{
    if (synth != nullptr && isChannel (channel))
        tsf_channel_set_pitchwheel (synth.get(), channel - 1, value);
}

void CVrnSoundFont::AllNotesOff() noexcept
{
    if (synth != nullptr)
        tsf_note_off_all (synth.get());
}

void CVrnSoundFont::HandleMidiMessage (const juce::MidiMessage& m) noexcept
{
    const auto channel = m.getChannel();
    // Passing true lets note-ons of velocity 0 in here; NoteOn turns them into note-offs.
    if (m.isNoteOn (true))
        NoteOn (channel, m.getNoteNumber(), m.getVelocity());
    else if (m.isNoteOff (true))
        NoteOff (channel, m.getNoteNumber());
    else if (m.isController())
        ControlChange (channel, m.getControllerNumber(), m.getControllerValue());
    else if (m.isProgramChange())
        ProgramChange (channel, m.getProgramChangeNumber());
    else if (m.isPitchWheel())
        PitchBend (channel, m.getPitchWheelValue());
}

//==============================================================================
/*  Voice by voice: each is rendered alone so that it can go into the send
    mixes by its channel's levels. Blocks larger than the prepared size are
    rendered in parts (the engine never gives them). */
void CVrnSoundFont::renderBlock (float* dry, float* chorusSendMix, float* reverbSendMix, int numSamples) noexcept
{
    // An unprepared buffer would make capacity 0, and the loop below would never advance.
    if (synth == nullptr || renderBuffer.size() < 2 || numSamples <= 0)
        return;

    auto* engine = synth.get();
    const auto capacity = (int) renderBuffer.size() / 2;
    for (int start = 0; start < numSamples; start += capacity)
    {
        // With a capacity of 512 and 700 samples, the parts are 512 and 188 long.
        const auto n = std::min (capacity, numSamples - start);
        for (auto& voice : engine->voiceList)
        {
            if (voice.presetInUse < 0)
                continue;
            const auto channel = voice.channelIndex;
            // All voices share this buffer, so each starts from silence and cannot carry over the
            // previous one's samples.
            std::fill (renderBuffer.begin(), renderBuffer.begin() + 2 * n, 0.0f);
            tsf_voice_render (engine, &voice, renderBuffer.data(), n);

            const auto* left = renderBuffer.data();
            // The right half begins after n samples here, but after numSamples in the mixes: in
            // the example above, the second part goes to offsets 512 and 1212.
            const auto* right = left + n;
            const auto addInto = [&] (float* mix, float gain)
            {
                juce::FloatVectorOperations::addWithMultiply (mix + start, left, gain, n);
                juce::FloatVectorOperations::addWithMultiply (mix + numSamples + start, right, gain, n);
            };
            juce::FloatVectorOperations::add (dry + start, left, n);
            juce::FloatVectorOperations::add (dry + numSamples + start, right, n);
            // A voice with a channel outside 0 to 15 is still heard dry, but has no entry in the
            // send arrays.
            if (channel >= 0 && channel < numChannels)
            {
                // Levels are looked up while rendering, not at note-on, so a controller change
                // also affects notes already sounding. The sends come on top of the full dry
                // signal.
                if (chorusSend[channel] > 0.0f)
                    addInto (chorusSendMix, chorusSend[channel]);
                if (reverbSend[channel] > 0.0f)
                    addInto (reverbSendMix, reverbSend[channel]);
            }
        }
    }
}
