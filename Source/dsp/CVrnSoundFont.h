#pragma once

#include "dsp/SoundFontEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <string>
#include <vector>

/** The built-in General MIDI synthesiser: a SoundFont engine with its 16
    channels set up for General MIDI (channel 10 plays the standard drum kit,
    the others program 0), the channels' chorus and reverb send levels, and
    the buffer each voice is rendered into.

    Audio preparation makes a new one for the device rate and loads it (or
    lets it share the font of the previous one when the file has not
    changed), so all memory is taken then. The MIDI entry points and
    renderBlock() run on the audio thread and allocate nothing; the MIDI-file
    player calls them with channels 1..16 (anything else is ignored). Without
    a loaded font every call does nothing. */
class CVrnSoundFont
{
public:
    static constexpr int numChannels = 16;
    static constexpr int drumChannel = 10;
    static constexpr float masterGainDb = -6.0f;

    explicit CVrnSoundFont (float deviceSampleRate, int voices = 256);
    ~CVrnSoundFont();

    /** Reads the SoundFont file and sets the engine up: false (and silent)
        when it cannot be opened or is not a sound SoundFont 2 file; error
        then says why. */
    bool loadFile (const juce::File& file, std::string* error = nullptr);

    /** Sets the engine up on the font that other has loaded, without reading
        anything again. False when other has none. */
    bool shareFontOf (const CVrnSoundFont& other);

    /** Room to render blocks of up to maxBlockSize samples at once. */
    void prepareToRender (int maxBlockSize);

    bool isLoaded() const noexcept { return synth != nullptr; }

    //==============================================================================
    // MIDI from the MIDI-file player (audio thread)

    /** Velocity 1..127; 0 is a note-off. */
    void NoteOn (int channel, int key, int velocity) noexcept;
    void NoteOff (int channel, int key) noexcept;

    /** Controllers 91 and 93 set the channel's reverb and chorus send levels;
        every other controller goes to the engine's channel. */
    void ControlChange (int channel, int controller, int value) noexcept;

    /** Channel 10 selects from the drum kits, the others from the melodic banks. */
    void ProgramChange (int channel, int program) noexcept;

    /** value 0..16383, 8192 the centre. */
    void PitchBend (int channel, int value) noexcept;

    void AllNotesOff() noexcept;

    /** Note on and off, controllers, program changes and pitch bends as above;
        other messages are ignored. */
    void HandleMidiMessage (const juce::MidiMessage& message) noexcept;

    //==============================================================================
    /** Adds numSamples of every sounding voice into dry, and of the voices of
        each channel by its send levels into chorusSendMix and reverbSendMix.
        Each buffer holds 2 x numSamples floats: the left block, then the right. */
    void renderBlock (float* dry, float* chorusSendMix, float* reverbSendMix, int numSamples) noexcept;

    //==============================================================================
    struct EngineCloser
    {
        void operator() (tsf* f) const noexcept { tsf_close (f); }
    };

    float sampleRate;
    int maxVoices;
    std::unique_ptr<tsf, EngineCloser> synth; // null until a font is loaded
    float reverbSend[numChannels] {};         // controller 91 / 127
    float chorusSend[numChannels] {};         // controller 93 / 127
    std::vector<float> renderBuffer;          // one voice's block: left block, then right block

private:
    bool setUp (tsf* engine);

    JUCE_DECLARE_NON_COPYABLE (CVrnSoundFont)
};
