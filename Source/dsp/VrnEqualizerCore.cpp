#include "VrnEqualizerCore.h"

#include "dsp/Wavefront.h"
#include "library/SafeFiles.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace
{
struct BandSetting
{
    float frequency, gainDb;
};

/** A decimal number with optional sign, fraction and exponent, surrounded by
    nothing but white space; anything else, and any value that is not finite,
    is not a number here. */
std::optional<double> readStrictNumber (const juce::String& text)
{
    const auto t = text.trim();
    const auto isDigit = [&t] (int i) { return i < t.length() && juce::CharacterFunctions::isDigit (t[i]); };
    const auto isOneOf = [&t] (int i, const char* chars) { return i < t.length() && juce::String (chars).containsChar (t[i]); };

    int i = 0, digits = 0;
    if (isOneOf (i, "+-"))
        ++i;
    for (; isDigit (i); ++i)
        ++digits;
    if (isOneOf (i, "."))
        for (++i; isDigit (i); ++i)
            ++digits;
    if (digits == 0)
        return std::nullopt;

    if (isOneOf (i, "eE"))
    {
        ++i;
        if (isOneOf (i, "+-"))
            ++i;
        if (! isDigit (i))
            return std::nullopt;
        while (isDigit (i))
            ++i;
    }

    if (i != t.length())
        return std::nullopt;

    // The framework's number reader overflows on a huge exponent.
    const auto value = SafeFiles::parseDoubleOr (t, std::numeric_limits<double>::quiet_NaN());
    if (! std::isfinite (value))
        return std::nullopt;
    return value;
}

/** Checks a band read from a file or a preset and brings it into the range the
    equaliser can show and set. */
std::optional<BandSetting> readBand (const juce::String& frequencyText, const juce::String& gainText)
{
    const auto frequency = readStrictNumber (frequencyText);
    const auto gain = readStrictNumber (gainText);
    if (! frequency || ! gain)
        return std::nullopt;

    return BandSetting { (float) juce::jlimit ((double) VrnEqualizerCore::minFrequency,
                                               (double) VrnEqualizerCore::maxFrequency, *frequency),
                         (float) juce::jlimit ((double) -VrnEqualizerCore::maxGainDb,
                                               (double) VrnEqualizerCore::maxGainDb, *gain) };
}
} // namespace

//==============================================================================
VrnEqualizerCore::VrnEqualizerCore (float rate) noexcept : sampleRate (rate)
{
}

bool VrnEqualizerCore::addNewBand() noexcept
{
    const auto n = numBands.load (std::memory_order_relaxed);
    if (n >= maxBands)
    {
        jassertfalse;
        return false;
    }

    auto& band = bands[(size_t) n];
    band.sampleRate = sampleRate;
    band.frequency = 1000.0f;
    band.gainDb = 0.0f;
    for (auto* filter : { &band.left, &band.right })
    {
        filter->maxFrequency = maxFrequency;
        filter->gainFactor.store (0.0f, std::memory_order_relaxed);
        filter->clearState();
    }
    updateCoefficient (band);

    numBands.store (n + 1, std::memory_order_release);
    return true;
}

void VrnEqualizerCore::setBandFrequency (int index, float hz) noexcept
{
    if (! juce::isPositiveAndBelow (index, getNumBands()) || ! std::isfinite (hz))
        return;

    auto& band = bands[(size_t) index];
    band.frequency = hz;
    updateCoefficient (band);
}

void VrnEqualizerCore::setBandGain (int index, float dB) noexcept
{
    if (! juce::isPositiveAndBelow (index, getNumBands()) || ! std::isfinite (dB))
        return;

    auto& band = bands[(size_t) index];
    band.gainDb = dB;
    const auto G = std::pow (10.0f, dB / 20.0f) - 1.0f;
    band.left.gainFactor.store (G, std::memory_order_relaxed);
    band.right.gainFactor.store (G, std::memory_order_relaxed);

    // Where the peak of a boost or the dip of a cut falls depends a little on
    // its depth, so the coefficient follows the gain too.
    updateCoefficient (band);
}

void VrnEqualizerCore::updateCoefficient (EqBand& band) noexcept
{
    auto lastFrequency = -1.0f, g = 0.0f;
    for (auto* filter : { &band.left, &band.right })
    {
        const auto frequency = juce::jmin (filter->maxFrequency, band.frequency);
        if (frequency != lastFrequency) // both channels normally share one
            g = bandCoefficient (frequency, filter->gainFactor.load (std::memory_order_relaxed), sampleRate);

        lastFrequency = frequency;
        filter->g.store (g, std::memory_order_relaxed);
    }
}

void VrnEqualizerCore::clearState() noexcept
{
    for (auto& band : bands)
    {
        band.left.clearState();
        band.right.clearState();
    }
}

//==============================================================================
VrnEqualizerCore::Run VrnEqualizerCore::begin() noexcept
{
    serviceClearRequest();

    constexpr auto relaxed = std::memory_order_relaxed;
    Run run;
    run.on = ! bypass.load (relaxed);
    run.numBands = getNumBands();
    for (size_t k = 0; k < bands.size(); ++k)
    {
        const EqBandFilter* filters[] { &bands[k].left, &bands[k].right };
        for (size_t c = 0; c < 2; ++c)
        {
            const auto& f = *filters[c];
            run.bands[k][c] = { f.g.load (relaxed), f.gainFactor.load (relaxed), f.s1, f.s2, f.hp };
        }
    }
    return run;
}

void VrnEqualizerCore::end (const Run& run) noexcept
{
    if (! run.on)
        return;

    for (size_t k = 0; k < (size_t) run.numBands; ++k)
    {
        EqBandFilter* filters[] { &bands[k].left, &bands[k].right };
        for (size_t c = 0; c < 2; ++c)
        {
            const auto& f = run.bands[k][c];
            filters[c]->s1 = f.s1;
            filters[c]->s2 = f.s2;
            filters[c]->hp = f.hp;
        }
    }
}

void VrnEqualizerCore::processBlock (float* left, float* right, int numSamples) noexcept
{
    serviceClearRequest();

    if (bypass.load (std::memory_order_relaxed) || numSamples <= 0)
        return;

    switch (getNumBands())
    {
        case 1: processBands<1> (left, right, numSamples); break;
        case 2: processBands<2> (left, right, numSamples); break;
        case 3: processBands<3> (left, right, numSamples); break;
        case 4: processBands<4> (left, right, numSamples); break;
        case 5: processBands<5> (left, right, numSamples); break;
        case 6: processBands<6> (left, right, numSamples); break;
        default: break;
    }
}

// A block runs the bands as a wavefront (see Wavefront.h), both channels side by
// side in one vector register: the same operations on each channel as process(),
// so the same samples to the bit.
template <int numBandsInUse>
void VrnEqualizerCore::processBands (float* left, float* right, int numSamples) noexcept
{
    static_assert (numBandsInUse >= 1 && numBandsInUse <= maxBands);
    using Pair = float __attribute__ ((vector_size (16))); // left, right, two idle lanes
    using Mask = juce::int32 __attribute__ ((vector_size (16)));

    struct BandState
    {
        Pair g, G, s1, s2, hp;
        Mask flat; // all bits set in a lane whose band is at 0 dB
    };

    constexpr auto relaxed = std::memory_order_relaxed;
    BandState state[(size_t) numBandsInUse];
    for (int k = 0; k < numBandsInUse; ++k)
    {
        const auto& l = bands[(size_t) k].left;
        const auto& r = bands[(size_t) k].right;
        auto& b = state[k];
        b.g = Pair { l.g.load (relaxed), r.g.load (relaxed), 0.0f, 0.0f };
        b.G = Pair { l.gainFactor.load (relaxed), r.gainFactor.load (relaxed), 0.0f, 0.0f };
        b.s1 = Pair { l.s1, r.s1, 0.0f, 0.0f };
        b.s2 = Pair { l.s2, r.s2, 0.0f, 0.0f };
        b.hp = Pair { l.hp, r.hp, 0.0f, 0.0f };
        b.flat = b.G == Pair {};
    }

    runAsWavefront<numBandsInUse> (numSamples,
                                   [&] (auto band, int i)
                                   {
                                       auto& b = state[band];
                                       const Pair x { left[i], right[i], 0.0f, 0.0f };
                                       const auto boosted = x + b.G * EqBandFilter::advance (x, b.g, b.s1, b.s2, b.hp);
                                       const auto y = (Pair) (((Mask) x & b.flat) | ((Mask) boosted & ~b.flat));
                                       left[i] = y[0];
                                       right[i] = y[1];
                                   });

    for (int k = 0; k < numBandsInUse; ++k)
    {
        auto& l = bands[(size_t) k].left;
        auto& r = bands[(size_t) k].right;
        const auto& b = state[k];
        l.s1 = b.s1[0], l.s2 = b.s2[0], l.hp = b.hp[0];
        r.s1 = b.s1[1], r.s2 = b.s2[1], r.hp = b.hp[1];
    }
}

//==============================================================================
void VrnEqualizerCore::setSnapshot (const std::map<juce::String, juce::String>& values, bool)
{
    const auto n = getNumBands();
    if (values.empty() || n == 0 || (int) (values.size() / 2) > n)
        return;

    std::vector<std::optional<BandSetting>> settings;
    for (int i = 0; i < n; ++i)
    {
        const auto gain = values.find ("Gain" + juce::String (i));
        const auto freq = values.find ("Freq" + juce::String (i));
        if (gain == values.end() || freq == values.end())
        {
            settings.emplace_back();
            continue;
        }

        const auto band = readBand (freq->second, gain->second);
        if (! band)
            return;
        settings.push_back (band);
    }

    for (int i = 0; i < n; ++i)
    {
        if (! settings[(size_t) i])
            continue;

        setBandFrequency (i, settings[(size_t) i]->frequency);
        setBandGain (i, settings[(size_t) i]->gainDb);
        if (onEqBandChanged)
            onEqBandChanged (i, settings[(size_t) i]->frequency, settings[(size_t) i]->gainDb);
    }
}

bool VrnEqualizerCore::setEqParametersFromCSVString (const juce::String& text)
{
    std::vector<BandSetting> settings;
    for (int start = 0; start < text.length();)
    {
        auto end = text.indexOfChar (start, ';');
        if (end < 0)
            end = text.length();

        const auto token = text.substring (start, end);
        const auto comma = token.indexOfChar (',');
        if (comma < 0 || token.indexOfChar (comma + 1, ',') >= 0)
            return false;

        const auto band = readBand (token.substring (0, comma), token.substring (comma + 1));
        if (! band)
            return false;

        settings.push_back (*band);
        start = end + 1;
    }

    const auto n = juce::jmin ((int) settings.size(), getNumBands());
    for (int i = 0; i < n; ++i)
    {
        setBandFrequency (i, settings[(size_t) i].frequency);
        setBandGain (i, settings[(size_t) i].gainDb);
    }
    return true;
}

juce::String VrnEqualizerCore::getEqParametersAsCSVString() const
{
    juce::String text;
    for (int i = 0; i < getNumBands(); ++i)
        text << juce::String (bands[(size_t) i].frequency) << "," << juce::String (bands[(size_t) i].gainDb) << ";";
    return text;
}

//==============================================================================
float VrnEqualizerCore::frequencyToX (float frequencyHz, float width) noexcept
{
    return width * std::log2 (frequencyHz / 20.0f) / 10.0f;
}

float VrnEqualizerCore::xToFrequency (float x, float width) noexcept
{
    return 20.0f * std::exp2 (10.0f * x / width);
}

float VrnEqualizerCore::gainToY (float gainDb, float height) noexcept
{
    return (maxGainDb - gainDb) * height / (2.0f * maxGainDb);
}

float VrnEqualizerCore::yToGain (float y, float height) noexcept
{
    return maxGainDb - 2.0f * maxGainDb * y / height;
}

//==============================================================================
// The band filter's response is H(z) = p (1 - 1/z) / (1 + a1/z + a2/z^2) with
// p = g (1 - g)(2 + g), a2 = (1 - g)^2: a band-pass with unit peak, but not
// symmetric, so the band's boost or cut |1 + G H| peaks a little away from the
// peak of H, and by an amount that grows with the depth. Writing u = 1 - cos w,
// the peak of |1 + G H|^2 solves a quadratic in u, which after dividing out the
// common factors reads
//     alpha v^2 - beta v - gamma = 0,   u = g^2 v,
// with the terms below. The centre rises steadily with g from 0 to half the
// sample rate, which g reaches below 0.75 for every gain, so the coefficient
// for a frequency is found by bisection.
double VrnEqualizerCore::bandCentre (double g, double G) noexcept
{
    const auto h = 1.0 - g;
    const auto k = 4.0 - 2.0 * g - g * g;
    const auto t = g * g * g + 2.0 * g * g - 6.0 * g + 4.0 + G * h * (2.0 + g);
    const auto l = h * (g * g * g + g * g - 4.0 * g + 4.0);
    const auto alpha = 4.0 * h * h * (g * l + t);
    const auto beta = 4.0 * g * k * k * h * h;
    const auto gamma = k * k * t;
    const auto v = (beta + std::sqrt (beta * beta + 4.0 * alpha * gamma)) / (2.0 * alpha);
    const auto u = g * g * v;
    return u >= 2.0 ? juce::MathConstants<double>::pi : 2.0 * std::asin (std::sqrt (u * 0.5));
}

float VrnEqualizerCore::bandCoefficient (float frequencyHz, float gainFactor, float rate) noexcept
{
    // The response cannot centre at or above half the sample rate.
    const auto hz = juce::jlimit ((double) minFrequency, juce::jmax ((double) minFrequency, 0.49 * rate),
                                  (double) frequencyHz);
    const auto target = juce::MathConstants<double>::twoPi * hz / rate;
    const auto G = juce::jmax (-1.0, (double) gainFactor);

    double lo = 0.0, hi = 0.75;
    for (int i = 0; i < 40; ++i) // well below a float's resolution of g, also at 20 Hz
    {
        const auto mid = 0.5 * (lo + hi);
        (bandCentre (mid, G) < target ? lo : hi) = mid;
    }
    return (float) (0.5 * (lo + hi));
}
