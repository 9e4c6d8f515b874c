#pragma once

#include <juce_core/juce_core.h>

/** The dynamics processor of one channel strip (gate, compressor, limiter).

    The settings of a track are kept in the library as a ParameterStruct, whose
    44-byte little-endian layout is part of the library file format.
*/
class VRD1_DSP
{
public:
    /** The dynamics snapshot of one track. */
    struct ParameterStruct
    {
        static constexpr size_t numBytes = 44;

        float gateThreshold = -96.0f;  // dB; the gate acts only above -96
        float gateAttack = 20.0f;      // ms
        float gateRelease = 250.0f;    // ms
        float threshold = 0.0f;        // dB, compressor
        float ratio = 1.1f;
        float attack = 50.0f;          // ms, compressor detector
        float release = 500.0f;        // ms, compressor detector
        float makeupGain = 0.0f;       // dB
        bool compressorOn = true;
        juce::uint8 reserved1[3] {};   // carried unchanged
        float limiterThreshold = 0.0f; // dB
        bool dynamicsOn = false;
        juce::uint8 reserved2[3] {};   // carried unchanged

        /** The stored byte layout. */
        void toBytes (juce::uint8 (&bytes)[numBytes]) const noexcept;
        static ParameterStruct fromBytes (const juce::uint8 (&bytes)[numBytes]) noexcept;

        /** The block text stored in the library ("44.…"). */
        juce::String toText() const;

        /** Replaces this snapshot with the decoded text when it is a valid
            44-byte block; otherwise leaves it unchanged and returns false. */
        bool fromText (const juce::String& text);

        bool operator== (const ParameterStruct& other) const noexcept;
        bool operator!= (const ParameterStruct& other) const noexcept { return ! operator== (other); }
    };

    static const ParameterStruct DefaultParameters;
};
