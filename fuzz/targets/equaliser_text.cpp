// The equaliser's stored text: accepted as a whole or not at all; what is
// accepted lies in range and reads back the same.
#include "FuzzTarget.h"

#include "dsp/VrnEqualizerCore.h"

#include <cmath>

TOVRANA_FUZZ_TARGET (equaliser_text)
{
    VrnEqualizerCore eq (48000.0f);
    for (int i = 0; i < 6; ++i)
        eq.addNewBand();

    const auto before = eq.getEqParametersAsCSVString();
    if (! eq.setEqParametersFromCSVString (tovrana::fuzz::textOf (data, size)))
    {
        TOVRANA_FUZZ_CHECK (eq.getEqParametersAsCSVString() == before);
        return 0;
    }

    for (int i = 0; i < eq.getNumBands(); ++i)
    {
        const auto& band = eq.getBand (i);
        TOVRANA_FUZZ_CHECK (band.frequency >= VrnEqualizerCore::minFrequency && band.frequency <= VrnEqualizerCore::maxFrequency);
        TOVRANA_FUZZ_CHECK (std::abs (band.gainDb) <= VrnEqualizerCore::maxGainDb);
    }

    const auto stored = eq.getEqParametersAsCSVString();
    TOVRANA_FUZZ_CHECK (eq.setEqParametersFromCSVString (stored));
    TOVRANA_FUZZ_CHECK (eq.getEqParametersAsCSVString() == stored);
    return 0;
}
