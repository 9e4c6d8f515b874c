#pragma once

#include <juce_core/juce_core.h>

namespace TV2DataSets
{
/** The text form of the binary blocks stored in XML attributes (dynamics,
    delay and reverb settings): the framework's MemoryBlock Base64 variant,
    "<byte count>.<one character per 6 bits>".

    Decoding is strict because the text comes from files: the count must be a
    plain decimal number no larger than the caller allows, and the characters
    must be exactly the ones the encoder writes for that count.
*/
namespace BlockText
{
    juce::String encode (const void* data, size_t numBytes);

    /** Decodes text into out. Returns false, leaving out empty, when the text
        is malformed or declares more than maxBytes bytes. */
    bool decode (const juce::String& text, juce::MemoryBlock& out, size_t maxBytes);
} // namespace BlockText

/** Little-endian field access for the byte layouts that are file formats. */
namespace BlockBytes
{
    inline void putFloat (juce::uint8* bytes, size_t offset, float value) noexcept
    {
        juce::uint32 bits;
        std::memcpy (&bits, &value, sizeof (bits));
        for (size_t i = 0; i < 4; ++i)
            bytes[offset + i] = (juce::uint8) ((bits >> (8 * i)) & 0xff);
    }

    inline float getFloat (const juce::uint8* bytes, size_t offset) noexcept
    {
        const auto bits = juce::ByteOrder::littleEndianInt (bytes + offset);
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }
} // namespace BlockBytes
} // namespace TV2DataSets
