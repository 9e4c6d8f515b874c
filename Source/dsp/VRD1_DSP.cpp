#include "VRD1_DSP.h"

#include "library/BlockText.h"

using TV2DataSets::BlockBytes::getFloat;
using TV2DataSets::BlockBytes::putFloat;

const VRD1_DSP::ParameterStruct VRD1_DSP::DefaultParameters {};

void VRD1_DSP::ParameterStruct::toBytes (juce::uint8 (&bytes)[numBytes]) const noexcept
{
    putFloat (bytes, 0, gateThreshold);
    putFloat (bytes, 4, gateAttack);
    putFloat (bytes, 8, gateRelease);
    putFloat (bytes, 12, threshold);
    putFloat (bytes, 16, ratio);
    putFloat (bytes, 20, attack);
    putFloat (bytes, 24, release);
    putFloat (bytes, 28, makeupGain);
    bytes[32] = compressorOn ? 1 : 0;
    std::memcpy (bytes + 33, reserved1, 3);
    putFloat (bytes, 36, limiterThreshold);
    bytes[40] = dynamicsOn ? 1 : 0;
    std::memcpy (bytes + 41, reserved2, 3);
}

VRD1_DSP::ParameterStruct VRD1_DSP::ParameterStruct::fromBytes (const juce::uint8 (&bytes)[numBytes]) noexcept
{
    ParameterStruct p;
    p.gateThreshold = getFloat (bytes, 0);
    p.gateAttack = getFloat (bytes, 4);
    p.gateRelease = getFloat (bytes, 8);
    p.threshold = getFloat (bytes, 12);
    p.ratio = getFloat (bytes, 16);
    p.attack = getFloat (bytes, 20);
    p.release = getFloat (bytes, 24);
    p.makeupGain = getFloat (bytes, 28);
    p.compressorOn = bytes[32] != 0;
    std::memcpy (p.reserved1, bytes + 33, 3);
    p.limiterThreshold = getFloat (bytes, 36);
    p.dynamicsOn = bytes[40] != 0;
    std::memcpy (p.reserved2, bytes + 41, 3);
    return p;
}

juce::String VRD1_DSP::ParameterStruct::toText() const
{
    juce::uint8 bytes[numBytes];
    toBytes (bytes);
    return TV2DataSets::BlockText::encode (bytes, numBytes);
}

bool VRD1_DSP::ParameterStruct::fromText (const juce::String& text)
{
    juce::MemoryBlock block;
    if (! TV2DataSets::BlockText::decode (text, block, numBytes) || block.getSize() != numBytes)
        return false;

    juce::uint8 bytes[numBytes];
    std::memcpy (bytes, block.getData(), numBytes);
    *this = fromBytes (bytes);
    return true;
}

bool VRD1_DSP::ParameterStruct::operator== (const ParameterStruct& other) const noexcept
{
    juce::uint8 a[numBytes], b[numBytes];
    toBytes (a);
    other.toBytes (b);
    return std::memcmp (a, b, numBytes) == 0;
}
