#pragma once

// How the benchmarks set a channel strip's signal chain working as hard as
// it can: the gate open, the compressor and the limiter acting on a loud
// signal, every equaliser band boosting or cutting.

#include "dsp/TVStripChain.h"

namespace bench
{
inline VRD1_DSP::ParameterStruct busyDynamics()
{
    auto settings = VRD1_DSP::DefaultParameters;
    settings.gateThreshold = -60.0f;
    settings.threshold = -20.0f;
    settings.ratio = 4.0f;
    settings.makeupGain = 6.0f;
    settings.limiterThreshold = -3.0f;
    settings.dynamicsOn = true;
    return settings;
}

/** Dynamics as above and every band at +6 or -6 dB, moved up by 0.1 dB per strip index. */
inline void makeChainBusy (TVStripChain& chain, int index)
{
    chain.dynamics.setSnapshot (busyDynamics());
    for (int b = 0; b < chain.equalizer.getNumBands(); ++b)
        chain.equalizer.setBandGain (b, (b % 2 == 0 ? 6.0f : -6.0f) + 0.1f * (float) index);
}
} // namespace bench
