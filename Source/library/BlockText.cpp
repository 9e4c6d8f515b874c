/*
 * Turns bytes into counted Base64 text and back: MemoryBlock does the encoding, while the decoding
 * here checks count, length, characters and spare bits before the caller gets a byte.
 */
#include "BlockText.h"

namespace TV2DataSets::BlockText
{
namespace
{
    // A character's index is its 6-bit value, so reordering these would misread stored texts.
    constexpr const char* alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

    int valueOf (juce::juce_wchar c) noexcept
    {
        for (int i = 0; i < 64; ++i)
            if ((juce::juce_wchar) alphabet[i] == c)
                return i;
        return -1;
    }
} // namespace

juce::String encode (const void* data, size_t numBytes)
{
    return juce::MemoryBlock (data, numBytes).toBase64Encoding();
}

bool decode (const juce::String& text, juce::MemoryBlock& out, size_t maxBytes)
{
    out.reset();

    // The first dot ends the count; later ones are payload characters of value 0.
    const auto dot = text.indexOfChar ('.');
    if (dot <= 0 || dot > 9)
        return false;

    // The count as the encoder writes it: digits, no leading zero.
    const auto countText = text.substring (0, dot);
    if (! countText.containsOnly ("0123456789") || (countText.length() > 1 && countText[0] == '0'))
        return false;

    const auto numBytes = (size_t) countText.getLargeIntValue();
    if (numBytes > maxBytes)
        return false;

    const auto payload = text.substring (dot + 1);
    // Rounds up: 4 bytes are 32 bits, giving 6 characters with 4 spare bits.
    const auto numChars = (numBytes * 8 + 5) / 6;
    if ((size_t) payload.length() != numChars)
        return false;

    // Zero-filled because the loop only sets bits, and local so that a failure leaves out empty.
    juce::MemoryBlock block (numBytes, true);
    auto* bytes = static_cast<juce::uint8*> (block.getData());
    size_t bit = 0;

    for (auto p = payload.getCharPointer(); ! p.isEmpty(); bit += 6)
    {
        const auto value = valueOf (p.getAndAdvance());
        if (value < 0)
            return false;

        for (size_t b = 0; b < 6; ++b)
        {
            // Lowest bit first: bit 2 of the second character is target 8, the lowest bit of byte
            // 1.
            const auto target = bit + b;
            if ((value >> b) & 1)
            {
                if (target / 8 >= numBytes)
                    return false; // bits past the declared size: not something the encoder writes
                bytes[target / 8] = (juce::uint8) (bytes[target / 8] | (1u << (target % 8)));
            }
        }
    }

    out = std::move (block);
    return true;
}
} // namespace TV2DataSets::BlockText
