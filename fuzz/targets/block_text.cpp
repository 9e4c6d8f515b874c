// Stored byte blocks (dynamics, delay, reverb): only what the encoder writes
// is accepted.
#include "FuzzTarget.h"

#include "dsp/VRD1_DSP.h"
#include "library/BlockText.h"
#include "library/TV2DataSets.h"

TOVRANA_FUZZ_TARGET (block_text)
{
    const auto text = tovrana::fuzz::textOf (data, size);

    juce::MemoryBlock decoded;
    if (TV2DataSets::BlockText::decode (text, decoded, 64))
        TOVRANA_FUZZ_CHECK (TV2DataSets::BlockText::encode (decoded.getData(), decoded.getSize()) == text);

    TV2DataSets::DelayBlock delay;
    delay.applyText (text);
    TV2DataSets::ReverbBlock reverb;
    reverb.applyText (text);
    VRD1_DSP::ParameterStruct dynamics;
    dynamics.fromText (text);
    return 0;
}
