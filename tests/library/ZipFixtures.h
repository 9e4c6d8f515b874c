#pragma once

// Zip archives built byte by byte, as other tools (or attackers) write them.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zipfixtures
{
struct RawEntry
{
    std::string name;
    std::string data;              // as stored
    std::uint64_t size = ~0ull;    // declared size (default: data's)
    int method = 0;
    std::uint32_t crc = 0;         // 0: the data's own (stored entries)
    std::uint16_t flags = 0;
    std::uint32_t external = 0100644u << 16;
};

inline void put (std::string& s, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        s.push_back ((char) ((v >> (8 * i)) & 0xFF));
}

inline std::string deflated (const std::string& data)
{
    z_stream z {};
    deflateInit2 (&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out (deflateBound (&z, (uLong) data.size()), '\0');
    z.next_in = (Bytef*) data.data();
    z.avail_in = (uInt) data.size();
    z.next_out = (Bytef*) out.data();
    z.avail_out = (uInt) out.size();
    deflate (&z, Z_FINISH);
    out.resize (z.total_out);
    deflateEnd (&z);
    return out;
}

inline std::uint32_t crcOf (const std::string& data)
{
    return (std::uint32_t) crc32 (0, (const Bytef*) data.data(), (uInt) data.size());
}

inline std::string rawZip (const std::vector<RawEntry>& entries)
{
    std::string file, dir;
    for (const auto& e : entries)
    {
        const auto size = e.size == ~0ull ? e.data.size() : e.size;
        const auto crc = e.crc != 0 ? e.crc : crcOf (e.data);
        const auto offset = file.size();
        put (file, 0x04034b50, 4); put (file, 20, 2); put (file, e.flags, 2); put (file, (std::uint64_t) e.method, 2);
        put (file, 0, 4); put (file, crc, 4); put (file, e.data.size(), 4); put (file, size, 4);
        put (file, e.name.size(), 2); put (file, 0, 2);
        file += e.name + e.data;

        put (dir, 0x02014b50, 4); put (dir, (3 << 8) | 20, 2); put (dir, 20, 2); put (dir, e.flags, 2);
        put (dir, (std::uint64_t) e.method, 2); put (dir, 0, 4); put (dir, crc, 4); put (dir, e.data.size(), 4);
        put (dir, size, 4); put (dir, e.name.size(), 2); put (dir, 0, 2); put (dir, 0, 2); put (dir, 0, 2);
        put (dir, 0, 2); put (dir, e.external, 4); put (dir, offset, 4);
        dir += e.name;
    }
    const auto dirOffset = file.size();
    file += dir;
    put (file, 0x06054b50, 4); put (file, 0, 4); put (file, entries.size(), 2); put (file, entries.size(), 2);
    put (file, dir.size(), 4); put (file, dirOffset, 4); put (file, 0, 2);
    return file;
}

/** The pieces of an archive, for archives whose central directory points
    where rawZip's would not: a local header with its stored data, a central
    record of a stored entry at a given offset, and the end record. */
inline std::string localRecord (const std::string& name, const std::string& data)
{
    std::string r;
    put (r, 0x04034b50, 4); put (r, 20, 2); put (r, 0, 2); put (r, 0, 2);
    put (r, 0, 4); put (r, crcOf (data), 4); put (r, data.size(), 4); put (r, data.size(), 4);
    put (r, name.size(), 2); put (r, 0, 2);
    return r + name + data;
}

inline std::string centralRecord (const std::string& name, const std::string& data, std::uint64_t offset)
{
    std::string r;
    put (r, 0x02014b50, 4); put (r, (3 << 8) | 20, 2); put (r, 20, 2); put (r, 0, 2); put (r, 0, 2);
    put (r, 0, 4); put (r, crcOf (data), 4); put (r, data.size(), 4); put (r, data.size(), 4);
    put (r, name.size(), 2); put (r, 0, 2); put (r, 0, 2); put (r, 0, 2); put (r, 0, 2);
    put (r, 0100644u << 16, 4); put (r, offset, 4);
    return r + name;
}

/** The local records, then the central records, then the end record. */
inline std::string assembled (const std::string& locals, const std::vector<std::string>& centrals)
{
    std::string dir;
    for (const auto& c : centrals)
        dir += c;
    auto file = locals + dir;
    put (file, 0x06054b50, 4); put (file, 0, 4); put (file, centrals.size(), 2); put (file, centrals.size(), 2);
    put (file, dir.size(), 4); put (file, locals.size(), 4); put (file, 0, 2);
    return file;
}

} // namespace zipfixtures
