// The two pitch shifters of the subgroups: the phase vocoder (its FFT, its
// latency, level and shift, and its phases over a long run) and the
// delay-line shifter (its sweep and the pitch it gives).
#include "ToneProbe.h"

#include "dsp/DSF_PitchShifter.h"
#include "dsp/FastTrig.h"
#include "dsp/PitchShifter.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int latency = DSF_PitchShifter::latencySamples;

// The phase vocoder's bin spacing at 48 kHz: 48000 / 2048.
constexpr double binHz = rate / 2048.0;

/** Runs a signal (whole blocks) through a new phase vocoder, in place. */
std::vector<float> shiftWithPhaseVocoder (std::vector<float> signal, float semitones, int frameOffset = 0)
{
    auto shifter = std::make_unique<DSF_PitchShifter> ((float) rate, blockSize, frameOffset);
    const auto ratio = std::pow (2.0f, semitones / 12.0f);
    for (size_t start = 0; start + blockSize <= signal.size(); start += blockSize)
        shifter->kroPitchShift (ratio, signal.data() + start, signal.data() + start);
    return signal;
}

// Tones from low bass to 5 kHz and the shifts used most, up to an octave
// either way, for the level tests of both shifters.
constexpr double levelTestFrequencies[] { 100.0, 150.0, 220.0, 350.0, 500.0, 700.0, 950.0, 1300.0, 1800.0, 2500.0, 3500.0, 5000.0 };
constexpr float levelTestShifts[] { -12.0f, -7.0f, -2.0f, -1.0f, 1.0f, 2.0f, 7.0f, 12.0f };
constexpr float levelTestAmplitude = 0.5f;
const double levelTestRms = levelTestAmplitude / std::sqrt (2.0);
constexpr auto levelWindow = (size_t) (0.02 * rate);

std::vector<std::complex<double>> naiveDft (const std::vector<std::complex<double>>& x, int sign)
{
    const auto n = x.size();
    std::vector<std::complex<double>> out (n);
    for (size_t k = 0; k < n; ++k)
        for (size_t t = 0; t < n; ++t)
            out[k] += x[t] * std::polar (1.0, (double) sign * juce::MathConstants<double>::twoPi * (double) (k * t % n) / (double) n);
    return out;
}
} // namespace

//==============================================================================
// The shifters' own atan2, sine and cosine agree with the library's in every
// quadrant, on the axes and at the ends of their ranges.
TEST (FastTrig, AgreesWithTheLibraryEverywhere)
{
    float worstAngle = 0.0f, worstSinCos = 0.0f;
    for (int i = -4000; i <= 4000; ++i)
    {
        const auto angle = (float) i / 4000.0f * 6.28f; // (-2 pi, 2 pi)
        for (const auto radius : { 1.0e-3f, 1.0f, 1.0e4f })
        {
            const auto x = radius * std::cos (angle), y = radius * std::sin (angle);
            worstAngle = std::max (worstAngle, std::abs (FastTrig::atan2 (y, x) - std::atan2 (y, x)));
        }

        float sine, cosine;
        FastTrig::sinCos (angle, sine, cosine);
        worstSinCos = std::max ({ worstSinCos, std::abs (sine - std::sin (angle)), std::abs (cosine - std::cos (angle)) });
    }
    EXPECT_LT (worstAngle, 1e-6f);
    EXPECT_LT (worstSinCos, 1e-6f);

    EXPECT_EQ (FastTrig::atan2 (0.0f, 0.0f), 0.0f);
    EXPECT_NEAR (FastTrig::atan2 (0.0f, -1.0f), juce::MathConstants<float>::pi, 1e-6f);
    EXPECT_NEAR (FastTrig::atan2 (-1.0f, 0.0f), -juce::MathConstants<float>::halfPi, 1e-6f);
}

// The FFT gives what the definition gives, forward and inverse (unnormalised),
// for every size the shifter may use.
TEST (PhaseVocoderFft, MatchesANaiveTransformBothWays)
{
    juce::Random random (7);
    for (const long size : { 2L, 8L, 64L, 2048L })
    {
        SCOPED_TRACE (size);
        std::vector<std::complex<double>> input ((size_t) size);
        std::vector<float> buffer ((size_t) (2 * size));
        for (size_t i = 0; i < input.size(); ++i)
        {
            input[i] = { random.nextDouble() * 2.0 - 1.0, random.nextDouble() * 2.0 - 1.0 };
            buffer[2 * i] = (float) input[i].real();
            buffer[2 * i + 1] = (float) input[i].imag();
        }

        const auto expected = naiveDft (input, -1);
        DSF_PitchShifter::kroFft (buffer.data(), size, -1);
        const auto tolerance = 1e-5 * (double) size;
        for (size_t k = 0; k < input.size(); ++k)
        {
            ASSERT_NEAR (buffer[2 * k], expected[k].real(), tolerance) << "bin " << k;
            ASSERT_NEAR (buffer[2 * k + 1], expected[k].imag(), tolerance) << "bin " << k;
        }

        DSF_PitchShifter::kroFft (buffer.data(), size, 1);
        for (size_t i = 0; i < input.size(); ++i)
        {
            ASSERT_NEAR (buffer[2 * i] / (double) size, input[i].real(), 1e-5) << "sample " << i;
            ASSERT_NEAR (buffer[2 * i + 1] / (double) size, input[i].imag(), 1e-5) << "sample " << i;
        }
    }
}

// The shifter transforms its real frames through half-size FFTs: the bins
// and the resynthesised frame are those of the full complex transforms.
TEST (PhaseVocoderFft, RealFrameTransformsMatchTheComplexOnes)
{
    constexpr long n = 2048;
    juce::Random random (11);

    std::vector<float> frame (n), full (2 * n, 0.0f), bins (n + 2);
    for (long i = 0; i < n; ++i)
        full[(size_t) (2 * i)] = frame[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;

    DSF_PitchShifter::realForward (frame.data(), bins.data(), n);
    DSF_PitchShifter::kroFft (full.data(), n, -1);
    for (long k = 0; k <= n / 2; ++k)
    {
        ASSERT_NEAR (bins[(size_t) (2 * k)], full[(size_t) (2 * k)], 2e-3) << "bin " << k;
        ASSERT_NEAR (bins[(size_t) (2 * k + 1)], full[(size_t) (2 * k + 1)], 2e-3) << "bin " << k;
    }

    // Any half spectrum: the real part of the inverse with the upper bins empty.
    std::fill (full.begin(), full.end(), 0.0f);
    for (long k = 0; k <= n / 2; ++k)
    {
        bins[(size_t) (2 * k)] = full[(size_t) (2 * k)] = random.nextFloat() * 2.0f - 1.0f;
        bins[(size_t) (2 * k + 1)] = full[(size_t) (2 * k + 1)] = random.nextFloat() * 2.0f - 1.0f;
    }
    std::vector<float> resynthesised (n);
    DSF_PitchShifter::realInverseOfHalfSpectrum (bins.data(), resynthesised.data(), n);
    DSF_PitchShifter::kroFft (full.data(), n, 1);
    for (long i = 0; i < n; ++i)
        ASSERT_NEAR (resynthesised[(size_t) i], full[(size_t) (2 * i)], 2e-3) << "sample " << i;
}

//==============================================================================
// Unshifted, the phase vocoder returns its input a frame (2048 samples) late
// and at the same level (not 1.5 times louder), and nothing before that;
// moving its frames within the hop (to spread the work of several
// shifters over blocks) leaves that as it is.
TEST (PhaseVocoder, RatioOneReturnsTheInputAFrameLateAtUnityGain)
{
    const auto input = toneprobe::sine (1000.0, rate, 192 * blockSize);
    for (const auto frameOffset : { 0, 256, 511 })
    {
        SCOPED_TRACE (frameOffset);
        const auto output = shiftWithPhaseVocoder (input, 0.0f, frameOffset);

        // Nothing before the latency: silence until the first frame, then
        // only the faint smear of frames that hold the input's first samples.
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (output[(size_t) i], 0.0f) << "sample " << i;
        EXPECT_LT (toneprobe::rms (output.data(), latency), 0.01);

        // From the first whole frame on, the output is the delayed input.
        float worst = 0.0f;
        static_assert (latency == 2048);
        for (size_t i = 2 * latency; i < output.size(); ++i)
            worst = std::max (worst, std::abs (output[i] - input[i - latency]));
        EXPECT_LT (worst, 1e-3f);
    }
}

// An octave up moves a sine at f to 2f at its own level and leaves nothing
// at f. An octave down leaves the upper half of the spectrum empty.
TEST (PhaseVocoder, OctaveShiftsMoveTheSpectrum)
{
    const auto f = 20.0 * binHz; // 468.75 Hz, on a bin centre
    const auto up = shiftWithPhaseVocoder (toneprobe::sine (f, rate, 192 * blockSize, 0.5f), 12.0f);
    const std::vector<float> settled (up.begin() + 8192, up.end());

    EXPECT_NEAR (toneprobe::amplitudeAt (settled, rate, 2.0 * f), 0.5, 0.01);
    EXPECT_LT (toneprobe::amplitudeAt (settled, rate, f), 0.005);
    EXPECT_NEAR (toneprobe::peakFrequency (settled, rate, 100.0, 4000.0), 2.0 * f, 0.5);

    // White noise an octave down: nothing above a quarter of the rate
    // (12 kHz) but the windows' leakage.
    juce::Random random (3);
    std::vector<float> noise (384 * blockSize);
    for (auto& x : noise)
        x = 0.5f * (random.nextFloat() * 2.0f - 1.0f);
    const auto down = shiftWithPhaseVocoder (noise, -12.0f);

    juce::dsp::FFT fft (15);
    std::vector<float> spectrum (2 * 32768, 0.0f);
    std::copy (down.begin() + 16384, down.begin() + 16384 + 32768, spectrum.begin());
    juce::dsp::WindowingFunction<float> (32768, juce::dsp::WindowingFunction<float>::hann).multiplyWithWindowingTable (spectrum.data(), 32768);
    fft.performFrequencyOnlyForwardTransform (spectrum.data());

    const auto bandEnergy = [&] (double lo, double hi)
    {
        double sum = 0.0;
        for (auto k = (size_t) (lo / rate * 32768); k < (size_t) (hi / rate * 32768); ++k)
            sum += (double) spectrum[k] * spectrum[k];
        return sum;
    };
    EXPECT_LT (bandEnergy (13000.0, 24000.0), bandEnergy (1000.0, 11000.0) * 1e-4);
}

// Shifted sines keep their level: over the second after the latency, the
// whole second and each 20 ms of it stay within 1 dB of the input. A
// vocoder that moves every bin on its own loses the phases between the bins
// of one tone, and with them up to 8 dB, depending on the tone.
TEST (PhaseVocoder, ShiftedSinesKeepTheirLevel)
{
    const auto settled = (size_t) (2 * latency);
    for (const auto hz : levelTestFrequencies)
        for (const auto semitones : levelTestShifts)
        {
            const auto input = toneprobe::sine (hz, rate, settled + (size_t) rate + blockSize, levelTestAmplitude);
            const auto output = shiftWithPhaseVocoder (input, semitones);
            const auto level = toneprobe::levels (output.data() + settled, (size_t) rate, levelWindow, levelTestRms);
            EXPECT_NEAR (level.whole, 0.0, 1.0) << hz << " Hz, " << semitones << " semitones";
            EXPECT_GT (level.lowest, -1.0) << hz << " Hz, " << semitones << " semitones";
            EXPECT_LT (level.highest, 1.0) << hz << " Hz, " << semitones << " semitones";
        }
}

// The harmonics of a low bass note lie closer than the vocoder can tell
// apart (55 Hz is 2.3 bins), so several share one peak's bins: they still
// come out at their own shifted frequencies, not moved along with the
// peak's, which would turn a fifth of the note into inharmonic roughness.
TEST (PhaseVocoder, CloseHarmonicsKeepTheirOwnFrequencies)
{
    constexpr double f0 = 55.0;
    constexpr int harmonics = 40; // up to 2.2 kHz
    const auto settled = (size_t) (2 * latency);
    std::vector<float> note (settled + (size_t) rate + blockSize);
    for (size_t i = 0; i < note.size(); ++i)
    {
        double v = 0.0;
        for (int h = 1; h <= harmonics; ++h)
            v += 0.3 / h * std::sin (juce::MathConstants<double>::twoPi * f0 * h * (double) i / rate + 0.7 * h * h);
        note[i] = (float) v;
    }

    for (const auto semitones : { -7.0f, -2.0f, 2.0f, 7.0f })
    {
        const auto output = shiftWithPhaseVocoder (note, semitones);
        const std::vector<float> second (output.begin() + (std::ptrdiff_t) settled, output.begin() + (std::ptrdiff_t) settled + (std::ptrdiff_t) rate);
        const auto ratio = std::pow (2.0, semitones / 12.0);
        double harmonicPower = 0.0;
        for (int h = 1; h <= harmonics; ++h)
            harmonicPower += std::pow (toneprobe::amplitudeAt (second, rate, f0 * h * ratio), 2.0) / 2.0;
        const auto totalPower = std::pow (toneprobe::rms (second.data(), second.size()), 2.0);
        EXPECT_GT (harmonicPower / totalPower, 0.95) << semitones << " semitones";
    }
}

// Each bin's resynthesis phase grows by up to hundreds of radians per frame:
// kept as a bare sum it would lose its precision within a minute and turn
// high tones into noise. After three minutes a shifted 4.7 kHz sine is as
// clean as at the start.
TEST (PhaseVocoder, HighTonesStayCleanAfterMinutesOfPlaying)
{
    const auto f = 200.0 * binHz; // 4687.5 Hz
    auto shifter = std::make_unique<DSF_PitchShifter> ((float) rate, blockSize);
    std::vector<float> block (blockSize);
    std::vector<float> recent;
    const auto totalBlocks = (int) (180.0 * rate) / blockSize;
    double phase = 0.0;

    for (int b = 0; b < totalBlocks; ++b)
    {
        for (auto& x : block)
        {
            x = 0.5f * (float) std::sin (phase);
            phase = std::fmod (phase + juce::MathConstants<double>::twoPi * f / rate, juce::MathConstants<double>::twoPi);
        }
        shifter->kroPitchShift (2.0f, block.data(), block.data());
        if (b >= totalBlocks - 64)
            recent.insert (recent.end(), block.begin(), block.end());
    }

    const auto amplitude = toneprobe::amplitudeAt (recent, rate, 2.0 * f);
    const auto tonePower = amplitude * amplitude / 2.0;
    const auto totalPower = std::pow (toneprobe::rms (recent.data(), recent.size()), 2.0);
    EXPECT_GT (amplitude, 0.3);
    EXPECT_GT (tonePower / totalPower, 0.95) << "the shifted tone is most of what comes out";
}

//==============================================================================
// The sweep length follows the rate (50 ms, at most 16384 samples) and the
// sweep frequency the shift: |2^(s/12) - 1| x rate / length.
TEST (DelayLineShifter, SweepFollowsTheRateAndTheShift)
{
    struct Case
    {
        float rate, semitones;
        unsigned expectedLength;
        float expectedHz;
    };
    for (const auto& c : { Case { 44100.0f, 0.0f, 2205, 0.0f }, Case { 48000.0f, 12.0f, 2400, 20.0f },
                           Case { 48000.0f, -12.0f, 2400, 10.0f }, Case { 384000.0f, 12.0f, 16384, 384000.0f / 16384.0f } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.semitones) + " semitones");
        auto shifter = std::make_unique<daisysp::PitchShifter>();
        shifter->SetTransposition (c.semitones);
        shifter->Init (c.rate); // preparation keeps the shift
        EXPECT_EQ (shifter->delayLength, c.expectedLength);
        EXPECT_NEAR (shifter->modulationFrequency.load(), c.expectedHz, 1e-3);
        EXPECT_EQ (shifter->shiftUp.load(), c.semitones > 0.0f);
    }
}

// A sine comes out transposed within a few cents, up and down, across many
// laps of the delay line. The taps' jumps make the output a comb of lines
// f + m x sweep frequency around the shifted pitch; 440 Hz is a multiple of
// rate / sweep length (20 Hz), so one line falls on 440 x 2^(s/12) exactly
// and the pitch can be read to the cent.
TEST (DelayLineShifter, TransposesASineWithinAFewCents)
{
    for (const auto semitones : { 7.0f, -5.0f, 12.0f })
    {
        SCOPED_TRACE (semitones);
        auto shifter = std::make_unique<daisysp::PitchShifter>();
        shifter->Init ((float) rate);
        shifter->SetTransposition (semitones);

        auto signal = toneprobe::sine (440.0, rate, (size_t) (3 * rate));
        for (auto& x : signal)
            x = shifter->Process (x);

        const std::vector<float> last (signal.end() - (std::ptrdiff_t) rate * 2, signal.end());
        const auto expected = 440.0 * std::pow (2.0, semitones / 12.0);
        const auto measured = toneprobe::peakFrequency (last, rate, expected * 0.9, expected * 1.1);
        EXPECT_NEAR (toneprobe::cents (measured, expected), 0.0, 3.0) << measured << " Hz";
    }
}

// The two taps sound together only while they crossfade, half a sweep
// length (25 ms) apart: a tone whose period fits that distance an odd number
// of half times (100 Hz, 220 Hz, 500 Hz ...) cancels there and one that fits
// it whole doubles. A crossfade over the whole sweep made such tones pulse by
// up to 30 dB and moved their level by -5 to +2 dB; a short one keeps the
// level of every 20 ms within a few dB and that of the second within 1.5 dB.
TEST (DelayLineShifter, CrossfadesKeepTheLevelOfShiftedSines)
{
    const auto settled = (size_t) (0.1 * rate); // past the first sweep length
    double worstSwing = 0.0, worstWhole = 0.0;
    for (const auto hz : levelTestFrequencies)
        for (const auto semitones : levelTestShifts)
        {
            auto shifter = std::make_unique<daisysp::PitchShifter>();
            shifter->Init ((float) rate);
            shifter->SetTransposition (semitones);

            auto signal = toneprobe::sine (hz, rate, settled + (size_t) rate, levelTestAmplitude);
            for (auto& x : signal)
                x = shifter->Process (x);

            const auto level = toneprobe::levels (signal.data() + settled, (size_t) rate, levelWindow, levelTestRms);
            EXPECT_NEAR (level.whole, 0.0, 1.5) << hz << " Hz, " << semitones << " semitones";
            EXPECT_LT (level.swing(), 3.5) << hz << " Hz, " << semitones << " semitones";
            worstSwing = std::max (worstSwing, level.swing());
            worstWhole = std::max (worstWhole, std::abs (level.whole));
        }
    RecordProperty ("worst_swing_db", juce::String (worstSwing, 2).toStdString());
    RecordProperty ("worst_level_db", juce::String (worstWhole, 2).toStdString());
}
