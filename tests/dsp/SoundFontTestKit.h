#pragma once

// Helpers for the SoundFont engine's tests: an engine on a generated or the
// packaged font, rendered block by block, and measurements of its output.

#include "support/Sf2Builder.h"

#include "dsp/SoundFontEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace sf2test
{
/** An engine rendering stereo blocks at 48 kHz, 0 dB master gain. */
struct TestEngine
{
    static constexpr int rate = 48000;

    explicit TestEngine (const testkit::Sf2Builder& font, int voices = 32);
    ~TestEngine();

    tsf* operator->() const noexcept { return engine; }
    tsf* get() const noexcept { return engine; }

    /** Renders every sounding voice for the next numSamples, added together. */
    juce::AudioBuffer<float> render (int numSamples);
    juce::AudioBuffer<float> renderSeconds (double seconds) { return render ((int) (seconds * rate)); }

    tsf* engine = nullptr;
};

/** Writes the packaged General MIDI font into file, as the program's start
    writes "TV2.sf2" (a test's own file: a juce::TemporaryFile or one in its
    scratch folder). Returns whether it was written. */
bool writePackagedFont (const juce::File& file);

/** The frequency of a steady tone, from its rising zero crossings placed
    between samples by linear interpolation (accurate to a fraction of a
    cent over a few hundred cycles). 0 when there are fewer than two. */
double toneFrequency (const float* samples, int numSamples, double sampleRate);

/** RMS level of a section in dB (-200 for silence). */
double rmsDb (const float* samples, int numSamples);

/** The difference between two frequencies in cents. */
double cents (double frequency, double reference);
} // namespace sf2test
