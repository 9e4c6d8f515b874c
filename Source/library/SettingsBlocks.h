#pragma once

#include <juce_core/juce_core.h>

/** The settings records that the library stores as fixed-layout byte blocks,
    in the byte order of their members (see BlockLayout): their sizes and
    block texts are part of the library file format. */
namespace TV2DataSets
{
/** The dynamics snapshot of a track (DynamicsData): 44 bytes. */
struct DynamicsBlock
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

    /** The block text stored in the library ("44.…"). */
    juce::String toText() const;

    /** Replaces this snapshot with the decoded text when it is a valid
        44-byte block; otherwise leaves it unchanged and returns false. */
    bool fromText (const juce::String& text);

    bool operator== (const DynamicsBlock& other) const noexcept;
    bool operator!= (const DynamicsBlock& other) const noexcept { return ! operator== (other); }
};

/** The delay settings of a song (FX1Data): 40 bytes. */
struct DelayBlock
{
    static constexpr size_t numBytes = 40;

    float level = 0.2f;
    float time = 0.3f;          // fraction of 5000 ms
    float feedback = 0.5f;
    float spread = 0.0f;
    float lowPass = 10000.0f;   // Hz
    float highPass = 20.0f;     // Hz
    float drive = 0.0f;
    float modRate = 0.1f;
    float modAmount = 0.0f;
    bool on = false;
    bool sync = false;
    juce::uint8 padding[2] {};

    juce::String toText() const;

    /** Copies a decoded block text over the start of this block: a block of up
        to 40 bytes replaces that many leading bytes, an empty one nothing.
        A malformed or longer text changes nothing and returns false. */
    bool applyText (const juce::String& text);

    bool operator== (const DelayBlock& other) const noexcept;
    bool operator!= (const DelayBlock& other) const noexcept { return ! operator== (other); }
};

/** The reverb settings of a song (FX2Data): 36 bytes. */
struct ReverbBlock
{
    static constexpr size_t numBytes = 36;

    float level = 0.2f;
    float decay = 0.5f;
    float damp = 0.5f;
    float diffusion = 0.5f;
    float preDelay = 0.5f;
    float size = 0.5f;
    float hiShelf = 0.1f;
    float loShelf = 0.9f;
    bool on = false;
    juce::uint8 padding[3] {};

    juce::String toText() const;

    /** As DelayBlock::applyText, for 36 bytes. */
    bool applyText (const juce::String& text);

    bool operator== (const ReverbBlock& other) const noexcept;
    bool operator!= (const ReverbBlock& other) const noexcept { return ! operator== (other); }
};
} // namespace TV2DataSets
