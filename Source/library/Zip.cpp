/*
 * Writes and reads zip archives through streams it borrows, with one state that decides which
 * calls are allowed. Writing only moves forward: addEntry emits header, data and descriptor and
 * keeps a record, and close turns the records into the central directory, so an archive is
 * incomplete until close has run. Opening for reading loads and checks the whole directory first;
 * extract then goes back to an entry's local header and passes its data to a sink block by block.
 * The entries and their offsets share one index, which the name lookup also yields. A stream must
 * outlive its use here, because the destructor still calls close.
 */
#include "library/Zip.h"

#include <zlib.h>

#include <algorithm>
#include <ctime>

namespace minidocx
{
namespace
{
// Numbers are stored low byte first, so 0x04034b50 appears in the file as "PK" followed by the
// bytes 3 and 4.
constexpr std::uint32_t localHeaderSig = 0x04034b50, centralSig = 0x02014b50, descriptorSig = 0x08074b50,
                        endSig = 0x06054b50, end64Sig = 0x06064b50, locator64Sig = 0x07064b50;
// 45 stands for version 4.5 of the format, which brought zip64. The high byte 3 says Unix, which
// makes readers take the upper half of the external attributes as a file mode.
constexpr std::uint16_t versionZip64 = 45, versionMadeByUnix = (3 << 8) | 45;
constexpr std::uint16_t flagDescriptor = 0x0008, flagUtf8 = 0x0800, flagEncrypted = 0x0001;
// In a 32-bit size or offset field this value is also the zip64 marker for "see the extra field".
// A real value equal to it therefore needs zip64 too, hence the tests with >=.
constexpr std::uint32_t max32 = 0xFFFFFFFFu;
constexpr size_t blockSize = 65536;
constexpr std::uint64_t maxEntries = 1u << 20;

// Appends the low byte first whatever the host's byte order, and drops higher bits: put16 of
// 0x1234 adds 0x34, then 0x12.
void put16 (std::vector<char>& b, std::uint32_t v) { for (int i = 0; i < 2; ++i) b.push_back ((char) ((v >> (8 * i)) & 0xFF)); }
void put32 (std::vector<char>& b, std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back ((char) ((v >> (8 * i)) & 0xFF)); }
void put64 (std::vector<char>& b, std::uint64_t v) { for (int i = 0; i < 8; ++i) b.push_back ((char) ((v >> (8 * i)) & 0xFF)); }

// Starts at the highest byte and shifts down, so 0x34 0x12 gives 0x1234. The caller must have made
// sure that the bytes are there.
std::uint64_t get (const unsigned char* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes; --i >= 0;)
        v = (v << 8) | p[i];
    return v;
}

// Packs local time with the date in the upper and the time in the lower 16 bits. Seconds are
// halved to fit five bits, so 10:20:31 is kept as 10:20:30.
std::uint32_t dosTimeOf (std::time_t t)
{
    std::tm local {};
    localtime_r (&t, &local);
    // tm_year counts from 1900 and the format from 1980, so earlier dates are raised to the first
    // one it can hold.
    if (local.tm_year < 80)
        return (1u << 21) | (1u << 16); // 1980-01-01
    return (std::uint32_t) (((local.tm_year - 80) << 25) | ((local.tm_mon + 1) << 21) | (local.tm_mday << 16)
                            | (local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

[[noreturn]] void fail (const std::string& text) { throw exception (text, "miniz"); }

/** Reads exactly size bytes at offset, or throws. */
void readAt (juce::InputStream& in, std::uint64_t offset, void* buffer, size_t size)
{
    in.setPosition ((juce::int64) offset);
    auto* out = static_cast<char*> (buffer);
    size_t got = 0;
    while (got < size)
    {
        // A stream may return less than asked, so the loop goes on until size is reached; the cap
        // also keeps the count within int.
        const auto n = in.read (out + got, (int) std::min<size_t> (size - got, blockSize));
        if (n <= 0)
            fail ("file read failed");
        got += (size_t) n;
    }
}
} // namespace

std::string Zip::lookupKey (const std::string& name)
{
    auto key = name;
    for (auto& c : key)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
    return key;
}

Zip::Zip() = default;

Zip::~Zip() { close(); }

std::string Zip::entryNameOf (const std::filesystem::path& path)
{
    // Resolves dots and drops the root, so "/docs/./a.txt" becomes "docs/a.txt".
    const auto normal = path.lexically_normal().relative_path();
    auto name = normal.generic_string();
    if (name.empty() || name.back() == '/' || normal.filename().empty() || normal.filename() == "." || normal.filename() == "..")
        return {};
    return name;
}

void Zip::checkStop() const
{
    if (shouldStop && shouldStop())
        fail ("stopped");
}

//==============================================================================
void Zip::openForOutputStream (juce::OutputStream* out)
{
    // Finishes an archive that is still open before its state is replaced, even when out turns out
    // to be null.
    close();
    if (out == nullptr)
        throw invalid_parameter();
    output = out;
    // Offsets count the bytes written from here on, not the stream's own position.
    written = 0;
    writtenEntries.clear();
    state = State::writing;
}

// Every byte of an archive passes through here, which keeps written equal to the offset of the
// next record. It grows only after the stream has accepted the data.
void Zip::write (const void* data, size_t size)
{
    if (size > 0 && ! output->write (data, size))
        fail ("file write failed");
    written += size;
}

void Zip::addEntry (const std::filesystem::path& path, juce::InputStream& in,
                    const std::chrono::system_clock::time_point& time)
{
    if (state != State::writing)
        throw invalid_operation();

    const auto name = entryNameOf (path);
    if (name.empty())
        throw invalid_parameter();
    // The name length field has 16 bits. The check comes before the first write, so a refused name
    // leaves no bytes behind.
    if (name.size() >= 65536)
        fail ("invalid filename");

    const auto length = in.getTotalLength();
    if (length < 0)
        throw io_error ("juce::InputStream", "Cannot get total length");

    Written entry;
    entry.name = name;
    entry.offset = written;
    entry.dosTime = dosTimeOf (std::chrono::system_clock::to_time_t (time));
    // Decided before the data is copied, because the header goes out first and the descriptor's
    // field widths must match it. The announced length is an upper bound that the copy loop
    // enforces.
    const bool zip64 = (std::uint64_t) length >= max32 || entry.offset >= max32;

    std::vector<char> header;
    put32 (header, localHeaderSig);
    put16 (header, zip64 ? versionZip64 : 20);
    // The checksum is unknown until the data has passed, and the code does not seek back to fill
    // it in, so the flag sends readers to the descriptor.
    put16 (header, flagDescriptor | flagUtf8);
    put16 (header, 0); // stored
    put32 (header, entry.dosTime);
    put32 (header, 0); // CRC, sizes: in the data descriptor
    put32 (header, zip64 ? max32 : 0);
    put32 (header, zip64 ? max32 : 0);
    put16 (header, (std::uint32_t) name.size());
    put16 (header, zip64 ? 20 : 0);
    header.insert (header.end(), name.begin(), name.end());
    if (zip64)
    {
        // The extra field is a 4-byte head and two 64-bit sizes, 20 bytes in all as announced
        // above. The sizes stay zero because the descriptor carries them.
        put16 (header, 0x0001);
        put16 (header, 16);
        put64 (header, 0);
        put64 (header, 0);
    }
    write (header.data(), header.size());

    std::vector<char> buffer (blockSize);
    uLong crc = crc32 (0L, nullptr, 0);
    std::uint64_t copied = 0;
    // Rewinds so that the entry holds the whole stream, wherever the caller left it.
    in.setPosition (0);
    for (;;)
    {
        checkStop();
        const auto n = in.read (buffer.data(), (int) buffer.size());
        if (n <= 0)
            break;
        copied += (std::uint64_t) n;
        // More bytes than announced could outgrow the 32-bit fields already chosen. A shorter
        // stream is accepted, since the sizes recorded are those of the bytes copied.
        if (copied > (std::uint64_t) length)
            fail ("file read failed");
        crc = crc32 (crc, reinterpret_cast<const Bytef*> (buffer.data()), (uInt) n);
        write (buffer.data(), (size_t) n);
    }

    entry.size = copied;
    entry.crc = (std::uint32_t) crc;

    std::vector<char> descriptor;
    put32 (descriptor, descriptorSig);
    put32 (descriptor, entry.crc);
    // The size is written twice because stored data has equal compressed and uncompressed sizes.
    if (zip64)
    {
        put64 (descriptor, copied);
        put64 (descriptor, copied);
    }
    else
    {
        put32 (descriptor, (std::uint32_t) copied);
        put32 (descriptor, (std::uint32_t) copied);
    }
    write (descriptor.data(), descriptor.size());
    // Recorded only once complete: an entry ended by a stop or a failed read leaves bytes in the
    // stream but never enters the directory. Later offsets stay right because written has counted
    // those bytes.
    writtenEntries.push_back (std::move (entry));
}

void Zip::addFile (const std::string& name, const juce::File& file)
{
    if (state != State::writing)
        throw invalid_operation();
    if (! file.existsAsFile())
        throw io_error (file.getFullPathName().toStdString(), "file does not exist");

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        throw io_error (file.getFullPathName().toStdString(), "cannot open file with JUCE");

    const auto modified = std::chrono::system_clock::time_point (
        std::chrono::milliseconds (file.getLastModificationTime().toMilliseconds()));
    addEntry (name, in, modified);
}

// Also run by the destructor and both open methods. When nothing is being written it only resets
// the state and returns true, so calling it twice does no harm.
bool Zip::close() noexcept
{
    bool ok = true;
    if (state == State::writing)
    {
        try
        {
            std::vector<char> dir;
            for (const auto& e : writtenEntries)
            {
                // A big entry puts the marker in both sizes and the offset, so its extra field
                // carries all three as 64-bit values: 4 + 24 = 28 bytes.
                const bool big = e.size >= max32 || e.offset >= max32;
                put32 (dir, centralSig);
                put16 (dir, versionMadeByUnix);
                put16 (dir, big ? versionZip64 : 20);
                put16 (dir, flagDescriptor | flagUtf8);
                put16 (dir, 0);
                put32 (dir, e.dosTime);
                put32 (dir, e.crc);
                put32 (dir, big ? max32 : (std::uint32_t) e.size);
                put32 (dir, big ? max32 : (std::uint32_t) e.size);
                put16 (dir, (std::uint32_t) e.name.size());
                put16 (dir, big ? 28 : 0);
                put16 (dir, 0); // comment
                put16 (dir, 0); // disk
                put16 (dir, 0); // internal attributes
                // The Unix mode of a regular file with permissions rw-r--r--, placed in the upper
                // 16 bits.
                put32 (dir, 0100644u << 16);
                put32 (dir, big ? max32 : (std::uint32_t) e.offset);
                dir.insert (dir.end(), e.name.begin(), e.name.end());
                if (big)
                {
                    put16 (dir, 0x0001);
                    put16 (dir, 24);
                    put64 (dir, e.size);
                    put64 (dir, e.size);
                    put64 (dir, e.offset);
                }
            }

            // Taken before the write below, which moves written on to the end of the directory.
            const auto dirOffset = written;
            const auto count = (std::uint64_t) writtenEntries.size();
            write (dir.data(), dir.size());
            const auto end64Offset = written;

            std::vector<char> tail;
            put32 (tail, end64Sig);
            // The record's length without its signature and this field: 56 - 12 = 44.
            put64 (tail, 44);
            put16 (tail, versionMadeByUnix);
            put16 (tail, versionZip64);
            put32 (tail, 0);
            put32 (tail, 0);
            put64 (tail, count);
            put64 (tail, count);
            put64 (tail, dir.size());
            put64 (tail, dirOffset);

            put32 (tail, locator64Sig);
            put32 (tail, 0);
            put64 (tail, end64Offset);
            put32 (tail, 1);

            put32 (tail, endSig);
            put16 (tail, 0);
            put16 (tail, 0);
            // The old end record holds at most 65535 here. With 70000 entries it says 65535, and
            // readers find the true count in the zip64 record, which is written for every archive.
            put16 (tail, (std::uint32_t) std::min<std::uint64_t> (count, 0xFFFF));
            put16 (tail, (std::uint32_t) std::min<std::uint64_t> (count, 0xFFFF));
            put32 (tail, (std::uint32_t) std::min<std::uint64_t> (dir.size(), max32));
            put32 (tail, (std::uint32_t) std::min<std::uint64_t> (dirOffset, max32));
            put16 (tail, 0);
            write (tail.data(), tail.size());
        }
        catch (const std::exception&)
        {
            // The method is noexcept, so a failed write or allocation becomes a return value. The
            // reset below happens in either case.
            ok = false;
        }
    }

    // The streams are let go of without being deleted or flushed. Clearing the entries ends the
    // validity of references obtained through getEntries.
    state = State::closed;
    output = nullptr;
    input = nullptr;
    writtenEntries.clear();
    entries.clear();
    entryOffsets.clear();
    entryIndex.clear();
    return ok;
}

//==============================================================================
void Zip::openForInputStream (juce::InputStream* in)
{
    close();
    if (in == nullptr)
        throw invalid_parameter();

    input = in;
    const auto total = in->getTotalLength();
    // An end record without a comment takes 22 bytes, so nothing shorter can be an archive. An
    // unknown, negative length is refused here too.
    if (total < 22)
    {
        input = nullptr;
        fail ("not a ZIP archive");
    }
    archiveLength = (std::uint64_t) total;

    // The input must be set before this, as the directory is read through it, but the state turns
    // to reading only after all checks have passed. A refused archive thus leaves the Zip closed.
    try
    {
        readCentralDirectory();
    }
    catch (...)
    {
        input = nullptr;
        entries.clear();
        entryOffsets.clear();
        entryIndex.clear();
        throw;
    }
    state = State::reading;
}

void Zip::readCentralDirectory()
{
    // The end record: its signature in the last 22 + 65535 bytes, searched backwards.
    const auto tailSize = (size_t) std::min<std::uint64_t> (archiveLength, 22 + 65535);
    std::vector<unsigned char> tail (tailSize);
    readAt (*input, archiveLength - tailSize, tail.data(), tailSize);

    std::int64_t at = -1;
    // Starts where a full record still fits and moves back over a possible comment. In a 1000-byte
    // archive with a 10-byte comment it starts at 978 and finds the record at 968.
    for (auto i = (std::int64_t) tailSize - 22; i >= 0; --i)
        if (get (&tail[(size_t) i], 4) == endSig)
        {
            at = i;
            break;
        }
    if (at < 0)
        fail ("not a ZIP archive");

    const auto* end = &tail[(size_t) at];
    const auto endOffset = archiveLength - tailSize + (std::uint64_t) at;
    if (get (end + 4, 2) != 0 || get (end + 6, 2) != 0)
        fail ("unsupported multidisk archive");

    std::uint64_t count = get (end + 10, 2), dirSize = get (end + 12, 4), dirOffset = get (end + 16, 4);

    // The zip64 records, when the locator sits right before the end record.
    if (endOffset >= 20)
    {
        unsigned char locator[20];
        readAt (*input, endOffset - 20, locator, sizeof (locator));
        if (get (locator, 4) == locator64Sig)
        {
            if (get (locator + 4, 4) != 0 || get (locator + 16, 4) > 1)
                fail ("unsupported multidisk archive");
            const auto end64Offset = get (locator + 8, 8);
            // Comparing first keeps the subtraction from wrapping below zero; 56 is the size of
            // the record read next.
            if (end64Offset > archiveLength || archiveLength - end64Offset < 56)
                fail ("invalid header or archive is corrupted");
            unsigned char end64[56];
            readAt (*input, end64Offset, end64, sizeof (end64));
            if (get (end64, 4) != end64Sig)
                fail ("invalid header or archive is corrupted");
            if (get (end64 + 16, 4) != 0 || get (end64 + 20, 4) != 0)
                fail ("unsupported multidisk archive");
            count = get (end64 + 32, 8);
            dirSize = get (end64 + 40, 8);
            dirOffset = get (end64 + 48, 8);
        }
    }

    // The order matters: the offset is checked before it is subtracted, and the entry limit keeps
    // count * 46 from overflowing. Each directory header takes at least 46 bytes, so 100 entries
    // need 4600. The directory's size is thereby bounded by the stream before memory is reserved
    // for it.
    if (dirOffset > archiveLength || dirSize > archiveLength - dirOffset || count > maxEntries
        || count * 46 > dirSize)
        fail ("invalid header or archive is corrupted");

    std::vector<unsigned char> dir ((size_t) dirSize);
    if (dirSize > 0)
        readAt (*input, dirOffset, dir.data(), dir.size());

    size_t p = 0;
    for (std::uint64_t k = 0; k < count; ++k)
    {
        // p never passes the end of dir, because the length check further down covers each step,
        // so the subtraction cannot wrap.
        if (dir.size() - p < 46 || get (&dir[p], 4) != centralSig)
            fail ("invalid header or archive is corrupted");
        const auto* h = &dir[p];
        const auto madeBy = (std::uint32_t) get (h + 4, 2);
        const auto flags = (std::uint32_t) get (h + 8, 2);
        const auto method = (std::uint32_t) get (h + 10, 2);
        Entry e;
        e.crc = (std::uint32_t) get (h + 16, 4);
        e.compressedSize = get (h + 20, 4);
        e.size = get (h + 24, 4);
        const auto nameLength = (size_t) get (h + 28, 2), extraLength = (size_t) get (h + 30, 2),
                   commentLength = (size_t) get (h + 32, 2);
        const auto external = (std::uint32_t) get (h + 38, 4);
        std::uint64_t offset = get (h + 42, 4);
        if (dir.size() - p - 46 < nameLength + extraLength + commentLength)
            fail ("invalid header or archive is corrupted");

        e.name.assign (reinterpret_cast<const char*> (h + 46), nameLength);
        const auto* extra = h + 46 + nameLength;
        for (size_t x = 0; x + 4 <= extraLength;)
        {
            const auto id = get (extra + x, 2);
            const auto len = (size_t) get (extra + x + 2, 2);
            if (x + 4 + len > extraLength)
                break;
            if (id == 0x0001)
            {
                const auto* f = extra + x + 4;
                size_t used = 0;
                // The extra field holds a 64-bit value only for the fields that carry the marker,
                // packed without gaps. If just the offset is marked, its value is the first 8
                // bytes; if all three are, it starts at byte 16.
                const auto take = [&] (std::uint64_t& field)
                {
                    if (field != max32)
                        return;
                    if (used + 8 > len)
                        fail ("invalid header or archive is corrupted");
                    field = get (f + used, 8);
                    used += 8;
                };
                // The format fixes this order; swapping the calls would assign the values to the
                // wrong fields.
                take (e.size);
                take (e.compressedSize);
                take (offset);
            }
            x += 4 + len;
        }

        if ((flags & flagEncrypted) != 0)
            fail ("encryption is not supported");
        if (method != 0 && method != 8)
            fail ("unsupported method");
        if (offset > archiveLength || e.compressedSize > archiveLength - offset)
            fail ("invalid header or archive is corrupted");
        if (method == 0 && e.compressedSize != e.size)
            fail ("invalid header or archive is corrupted");

        e.isDirectory = ! e.name.empty() && e.name.back() == '/';
        // Only marked here and refused by extract, so an archive holding a link can still be
        // opened and its other entries read.
        e.isSymlink = (madeBy >> 8) == 3 && ((external >> 16) & 0170000u) == 0120000u;
        // Both vectors grow together; extract uses an entry's index to find its offset.
        entries.push_back (std::move (e));
        entryOffsets.push_back (offset);
        p += 46 + nameLength + extraLength + commentLength;
    }

    entryIndex.reserve (entries.size());
    // Names such as "a.txt" and "A.TXT" fold to one key. emplace then reports that nothing was
    // added, and the marker replaces the first index so that neither entry is picked silently.
    for (size_t i = 0; i < entries.size(); ++i)
        if (const auto [it, added] = entryIndex.emplace (Zip::lookupKey (entries[i].name), i); ! added)
            it->second = duplicateName;

    checkEntriesApart();
}

// Finds the data through the local header, whose extra field may differ in length from the
// directory's. A header at 100 with a 5-byte name and 20 extra bytes puts the data at 155. Sizes
// come from the directory, as local ones may be zero when a descriptor follows. The offset must
// already be within the archive.
Zip::EntryData Zip::readLocalHeader (const Entry& entry, std::uint64_t headerOffset) const
{
    if (archiveLength - headerOffset < 30)
        fail ("invalid header or archive is corrupted");

    unsigned char local[30];
    readAt (*input, headerOffset, local, sizeof (local));
    if (get (local, 4) != localHeaderSig)
        fail ("invalid header or archive is corrupted");

    EntryData data;
    data.method = (std::uint32_t) get (local + 8, 2);
    data.offset = headerOffset + 30 + get (local + 26, 2) + get (local + 28, 2);
    if (data.offset > archiveLength || entry.compressedSize > archiveLength - data.offset)
        fail ("invalid header or archive is corrupted");
    return data;
}

/*  Entries that share their bytes (two names for one stored copy, or one
    entry's header inside another's data) let a small archive unpack the same
    data again and again; and many entries that each stay below the limit of
    one can still expand, all together, far beyond it. Both are refused here,
    before anything is extracted. */
void Zip::checkEntriesApart()
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans; // header start, data end
    spans.reserve (entries.size());
    std::uint64_t total = 0;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto data = readLocalHeader (entries[i], entryOffsets[i]);
        spans.emplace_back (entryOffsets[i], data.offset + entries[i].compressedSize);

        // Compares with the room left in 64 bits, since the sum itself could wrap and look small.
        if (entries[i].size > ~(std::uint64_t) 0 - total)
            fail ("archive expands too much");
        total += entries[i].size;
    }

    // Integer division lets a 1000-byte archive declare up to 200999 bytes; 201000 gives 201 and
    // is refused.
    if (total > smallEntryBytes && total / archiveLength > maxExpansionRatio)
        fail ("archive expands too much");

    // Once sorted by start, it is enough to compare neighbours: 0-50 and 40-90 are refused, while
    // 0-50 and 50-90 only touch and pass.
    std::sort (spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second)
            fail ("entries overlap");
}

// Returns null for an unknown name but throws for an ambiguous one. The pointer leads into entries
// and lasts until the archive is closed or another is opened.
const Zip::Entry* Zip::find (const std::string& name) const
{
    const auto it = entryIndex.find (Zip::lookupKey (name));
    if (it == entryIndex.end())
        return nullptr;
    if (it->second == duplicateName)
        fail ("duplicate entry name");
    return &entries[it->second];
}

// Also true for a name shared by two entries, although extracting it throws.
bool Zip::hasEntry (const std::string& name) const
{
    return state == State::reading && entryIndex.count (Zip::lookupKey (name)) != 0;
}

// The sink receives blocks before the size and checksum are confirmed, so after an exception the
// caller must treat what it got as incomplete.
void Zip::extract (const Entry& entry, const std::function<void (const char*, size_t)>& sink)
{
    if (entry.isSymlink)
        fail ("symbolic link entries are not supported");
    // The lower bound of 1 avoids a division by zero when an entry declares no compressed bytes.
    if (entry.size > smallEntryBytes && entry.size / std::max<std::uint64_t> (entry.compressedSize, 1) > maxExpansionRatio)
        fail ("entry expands too much");

    // The index comes from the entry's address, so the argument must be an element of entries and
    // not a copy.
    const auto data = readLocalHeader (entry, entryOffsets[(size_t) (&entry - entries.data())]);
    const auto method = data.method;
    const auto dataOffset = data.offset;

    std::vector<char> in (blockSize), out (blockSize);
    uLong crc = crc32 (0L, nullptr, 0);
    std::uint64_t produced = 0, consumed = 0;

    // Checks the declared size before passing a block on, so the sink never gets more than that,
    // whatever the data unpacks to.
    const auto emit = [&] (const char* data, size_t n)
    {
        if (produced + n > entry.size)
            fail ("decompression failed");
        crc = crc32 (crc, reinterpret_cast<const Bytef*> (data), (uInt) n);
        sink (data, n);
        produced += n;
    };

    if (method == 0)
    {
        while (consumed < entry.compressedSize)
        {
            checkStop();
            const auto n = (size_t) std::min<std::uint64_t> (blockSize, entry.compressedSize - consumed);
            readAt (*input, dataOffset + consumed, in.data(), n);
            consumed += n;
            emit (in.data(), n);
        }
    }
    else if (method == 8)
    {
        z_stream z {};
        // The negative window size selects raw deflate data, as zip entries carry no zlib header
        // or trailer.
        if (inflateInit2 (&z, -MAX_WBITS) != Z_OK)
            fail ("decompression failed");
        // Releases zlib's memory on every way out, including exceptions from the sink or a stop.
        // It is set up only after the initialisation has succeeded.
        struct End { z_stream& z; ~End() { inflateEnd (&z); } } endInflate { z };

        int status = Z_OK;
        while (status != Z_STREAM_END)
        {
            checkStop();
            // Input is refilled only when used up, because inflate may stop at a full output
            // buffer with input left. Running out before the stream's end mark is an error.
            if (z.avail_in == 0)
            {
                if (consumed >= entry.compressedSize)
                    fail ("decompression failed");
                const auto n = (size_t) std::min<std::uint64_t> (blockSize, entry.compressedSize - consumed);
                readAt (*input, dataOffset + consumed, in.data(), n);
                consumed += n;
                z.next_in = reinterpret_cast<Bytef*> (in.data());
                z.avail_in = (uInt) n;
            }
            z.next_out = reinterpret_cast<Bytef*> (out.data());
            z.avail_out = (uInt) out.size();
            status = inflate (&z, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END)
                fail ("decompression failed");
            emit (out.data(), out.size() - z.avail_out);
        }
    }
    else
    {
        fail ("unsupported method");
    }

    // Catches data that ends too early; emit has already ruled out too much.
    if (produced != entry.size)
        fail ("decompression failed");
    if ((std::uint32_t) crc != entry.crc)
        fail ("CRC-32 check failed");
}

std::string Zip::extractFileToString (const std::filesystem::path& path)
{
    if (state != State::reading)
        throw invalid_operation();
    const auto name = entryNameOf (path);
    if (name.empty())
        throw invalid_parameter();

    const auto* entry = find (name);
    if (entry == nullptr)
        fail ("file not found");
    // Checked before the reserve below, so a huge declared size cannot cause a huge allocation.
    if (entry->size > maxStringBytes)
        fail ("buffer too small");

    std::string text;
    text.reserve ((size_t) entry->size);
    extract (*entry, [&] (const char* data, size_t n) { text.append (data, n); });
    return text;
}

void Zip::extractFileToStream (const std::string& name, juce::OutputStream& out)
{
    if (state != State::reading)
        throw invalid_operation();

    // Takes the name as given, without the normalising that extractFileToString does: "a/./b" is
    // not found as "a/b".
    const auto* entry = find (name);
    if (entry == nullptr)
        throw exception ("File not found in archive", "miniz");

    std::uint64_t at = 0;
    extract (*entry, [&] (const char* data, size_t n)
    {
        // Sets the position for each block from its own count, so the output starts at 0 wherever
        // the stream stood before.
        out.setPosition ((juce::int64) at);
        if (! out.write (data, n))
            fail ("file write failed");
        at += n;
    });
}
} // namespace minidocx
