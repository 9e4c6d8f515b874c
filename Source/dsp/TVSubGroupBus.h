#pragma once

#include "dsp/DSF_PitchShifter.h"
#include "dsp/FaderGain.h"
#include "dsp/LevelFollower.h"
#include "dsp/PitchShifter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

/** The audio of one subgroup: the block that the sources mix into, the fader
    and mute, the level meter, and the block it hands to its pair of device
    outputs one engine block later.

    Per engine block: the sources add their samples into inputBuffer from
    index 0 (addBlock() for whole blocks), the engine sets writeIndex to the
    number of samples of the block, adds the output of the previous block to
    the device (addOutputTo()) and then runs processChunk(), which turns the
    input into the next output and clears the input.

    Pitch: with a shift other than 0 semitones and no pitch-shift defeat, an
    audible bus (level above 0.001) is transposed by the phase-vocoder
    shifters before the fader (whole blocks, 2048 samples late) or by the
    delay-line shifters after it (sample by sample), as the pitch-shift
    quality option chose at preparation or setPhaseVocoderPitch() since.

    Threads: prepare() while no block runs (audio preparation); the setters
    on the message thread, as relaxed atomics that the next sample reads;
    everything else on the audio thread or one pool thread at a time.
*/
class TVSubGroupBus
{
public:
    static constexpr float defaultSampleRate = 48000.0f;
    static constexpr int defaultBlockSize = 256;

    TVSubGroupBus();

    /** Sizes both blocks for blockSize samples and clears them, makes a new
        meter and new phase-vocoder shifters for the rate and block size, and
        initialises the delay-line shifters for the rate. The fader and the
        pitch settings stay. */
    void prepare (float sampleRate, int blockSize, bool phaseVocoderPitch);

    //==============================================================================
    // Settings (message thread)

    void setVolume (float position) noexcept { fader.volume.store (position, std::memory_order_relaxed); }
    void setMute (bool muted) noexcept { fader.muteFactor.store (muted ? 0.0f : 1.0f, std::memory_order_relaxed); }

    /** The fader starts again from silence at the next block. */
    void requestFadeIn() noexcept { fadeInRequested.store (true, std::memory_order_release); }

    /** The output block not yet added to the device is silenced: the audio
        thread clears it before it adds it. */
    void requestOutputClear() noexcept { outputClearRequested.store (true, std::memory_order_release); }

    /** What the bus has heard so far is forgotten before its next block: the
        meter starts again from 0, and the shifters, at their next shift,
        from silence, as a new bus's do. A song change asks for it, so that
        shifting the next song does not play the last one's end again. */
    void requestShifterReset() noexcept { shifterResetRequested.store (true, std::memory_order_release); }

    /** The device channels that receive the left and right output. */
    void setOutputChannels (int left, int right) noexcept
    {
        channel1.store (left, std::memory_order_relaxed);
        channel2.store (right, std::memory_order_relaxed);
    }

    void setPitchShiftDefeat (bool defeat) noexcept { pitchShiftDefeat.store (defeat, std::memory_order_relaxed); }

    /** The shift in semitones of both channels (0 for none); the delay-line
        shifters are retuned at once. */
    void setPitchSemitones (float semitones) noexcept;

    /** The phase-vocoder shifters (true) or the delay-line ones, from the
        next block on; preparation sets it too. */
    void setPhaseVocoderPitch (bool phaseVocoder) noexcept { fftPitchMode.store (phaseVocoder, std::memory_order_relaxed); }

    //==============================================================================
    // Audio thread

    /** Adds a source's block into the input from index 0 (at most blockSize samples). */
    void addBlock (const float* left, const float* right, int numSamples) noexcept;

    /** Adds the output of the last processChunk() into the device buffer from
        startSample: the left side into channel1 and the right side into
        channel2 when that channel is below numDeviceOutputs and below the
        buffer's channel count; otherwise into channel 0 (left) or 1 (right)
        when missingOutsTo12, else nowhere. numSamples is limited to the
        samples that block produced; nothing is added before the first one,
        nor after requestOutputClear() until the next processChunk(). */
    void addOutputTo (juce::AudioBuffer<float>& device, int startSample, int numSamples,
                      int numDeviceOutputs, bool missingOutsTo12) noexcept;

    /** The bus shifts its pitch (the costly part of processChunk()). */
    bool shiftsPitch() const noexcept
    {
        return pitchSemitones.load (std::memory_order_relaxed) != 0.0f && ! pitchShiftDefeat.load (std::memory_order_relaxed);
    }

    /** Turns the writeIndex samples of the input into the output, through the
        fader, and measures them; clears the input and returns writeIndex to 0.
        A silent input while the meter shows silence gives a cleared output
        without any work per sample. */
    void processChunk() noexcept;

    /** Levels at or below this (-180 dB) count as silence. */
    static constexpr float silenceFloor = 1.0e-9f;

    //==============================================================================
    float sampleRate = defaultSampleRate;
    int blockSize = defaultBlockSize;

    juce::AudioBuffer<float> inputBuffer, outputBuffer;

    /** The number of samples of the current block that the sources have
        mixed into inputBuffer: set by the engine before processChunk(). */
    int writeIndex = 0;

    FaderGain fader;
    LevelFollower meter { defaultSampleRate };

    /** The meter's last level, for the display. */
    std::atomic<float> currentLevel { 0.0f };

    std::atomic<int> channel1 { 0 }, channel2 { 1 };
    std::atomic<float> pitchSemitones { 0.0f };
    std::atomic<bool> pitchShiftDefeat { false };

    /** The phase-vocoder pitch shifters are used rather than the delay-line
        ones (read once per block). */
    std::atomic<bool> fftPitchMode { false };

    /** Which of the vocoder's frame grids this bus takes (the subgroup's
        index): with blocks shorter than the vocoder's hop, buses of
        neighbouring grids process their frames in different blocks, at the
        same latency. Taken at preparation. */
    int vocoderGrid = 0;

    /** Left and right shifters of each kind. */
    std::array<std::unique_ptr<daisysp::PitchShifter>, 2> delayShifters;
    std::array<std::unique_ptr<DSF_PitchShifter>, 2> fftShifters;

private:
    std::atomic<bool> fadeInRequested { false };
    std::atomic<bool> outputClearRequested { false };
    std::atomic<bool> shifterResetRequested { false };

    /** The shifters still hold sound from before a reset request: cleared
        when the bus next shifts (only a bus that shifts pays for it). */
    bool shiftersHoldOldSound = false;
    int producedSamples = 0;

    JUCE_DECLARE_NON_COPYABLE (TVSubGroupBus)
};
