#pragma once

#include "library/BlockText.h"

#include <array>
#include <cstring>
#include <type_traits>

namespace TV2DataSets
{
/** The codec of the settings records stored as fixed-layout byte blocks
    (dynamics, delay, reverb): each record describes its layout once, as a
    table of its members in byte order, and the table turns the record into
    its bytes and its block text and back.

    A float takes 4 little-endian bytes, a bool one byte (written 1 or 0, read
    as true when not 0), an array of bytes its own length, carried unchanged.
*/
namespace BlockLayout
{
template <typename Record>
struct Field
{
    size_t size;
    void (*store) (const Record&, juce::uint8*) noexcept;
    void (*load) (Record&, const juce::uint8*) noexcept;
};

namespace detail
{
    template <typename>
    struct MemberOf;

    template <typename R, typename V>
    struct MemberOf<V R::*>
    {
        using Record = R;
        using Value = V;
    };
} // namespace detail

/** The field of a member: field<&Record::member>(). */
template <auto member>
constexpr auto field() noexcept
{
    using Record = typename detail::MemberOf<decltype (member)>::Record;
    using Value = typename detail::MemberOf<decltype (member)>::Value;

    if constexpr (std::is_same_v<Value, float>)
        return Field<Record> { 4,
                               [] (const Record& r, juce::uint8* b) noexcept { BlockBytes::putFloat (b, 0, r.*member); },
                               [] (Record& r, const juce::uint8* b) noexcept { r.*member = BlockBytes::getFloat (b, 0); } };
    else if constexpr (std::is_same_v<Value, bool>)
        return Field<Record> { 1,
                               [] (const Record& r, juce::uint8* b) noexcept { b[0] = r.*member ? 1 : 0; },
                               [] (Record& r, const juce::uint8* b) noexcept { r.*member = b[0] != 0; } };
    else
    {
        static_assert (std::is_same_v<std::remove_extent_t<Value>, juce::uint8> && std::extent_v<Value> > 0,
                       "a block field is a float, a bool or an array of bytes");
        return Field<Record> { std::extent_v<Value>,
                               [] (const Record& r, juce::uint8* b) noexcept { std::memcpy (b, r.*member, std::extent_v<Value>); },
                               [] (Record& r, const juce::uint8* b) noexcept { std::memcpy (r.*member, b, std::extent_v<Value>); } };
    }
}

/** A record's fields in byte order; Record::numBytes is the block's size. */
template <typename Record, size_t numFields>
struct Layout
{
    static constexpr size_t numBytes = Record::numBytes;
    using Bytes = std::array<juce::uint8, numBytes>;

    std::array<Field<Record>, numFields> fields;

    /** The bytes the fields take together: numBytes for a complete layout. */
    constexpr size_t size() const noexcept
    {
        size_t total = 0;
        for (const auto& f : fields)
            total += f.size;
        return total;
    }

    Bytes toBytes (const Record& record) const noexcept
    {
        Bytes bytes {};
        size_t offset = 0;
        for (const auto& f : fields)
        {
            f.store (record, bytes.data() + offset);
            offset += f.size;
        }
        return bytes;
    }

    void loadBytes (Record& record, const Bytes& bytes) const noexcept
    {
        size_t offset = 0;
        for (const auto& f : fields)
        {
            f.load (record, bytes.data() + offset);
            offset += f.size;
        }
    }

    /** The block text stored in the library ("<numBytes>.…"). */
    juce::String toText (const Record& record) const
    {
        const auto bytes = toBytes (record);
        return BlockText::encode (bytes.data(), numBytes);
    }

    /** Replaces the record with a decoded text of exactly numBytes bytes;
        any other text changes nothing and gives false. */
    bool readWholeText (Record& record, const juce::String& text) const
    {
        juce::MemoryBlock decoded;
        if (! BlockText::decode (text, decoded, numBytes) || decoded.getSize() != numBytes)
            return false;

        Bytes bytes;
        std::memcpy (bytes.data(), decoded.getData(), numBytes);
        loadBytes (record, bytes);
        return true;
    }

    /** Copies a decoded text of up to numBytes bytes over the leading bytes
        of the record (an empty block changes nothing); a malformed or longer
        text changes nothing and gives false. */
    bool readLeadingText (Record& record, const juce::String& text) const
    {
        juce::MemoryBlock decoded;
        if (! BlockText::decode (text, decoded, numBytes))
            return false;

        // An empty block ("0.") has no data: nothing to copy from.
        if (decoded.getSize() == 0)
            return true;

        auto bytes = toBytes (record);
        std::memcpy (bytes.data(), decoded.getData(), decoded.getSize());
        loadBytes (record, bytes);
        return true;
    }

    /** The same bytes. */
    bool same (const Record& a, const Record& b) const noexcept { return toBytes (a) == toBytes (b); }
};

/** The layout of the given fields, all of one record. */
template <typename Record, typename... More>
constexpr auto layout (Field<Record> first, More... more) noexcept
{
    return Layout<Record, 1 + sizeof...(More)> { { first, more... } };
}
} // namespace BlockLayout
} // namespace TV2DataSets
