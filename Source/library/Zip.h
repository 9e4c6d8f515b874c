#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

/** Zip archives over the framework's streams: the only code of the program
    that reads or writes the zip format.

    Written archives store their entries uncompressed, with UTF-8 names, a data
    descriptor after each entry and the zip64 end records, so they open in the
    usual zip tools. Read archives may hold stored or deflated entries (zlib
    inflates them); every entry's CRC-32 is checked.

    Archives from outside are not trusted: the central directory is checked
    against the stream's length, an entry never yields more bytes than its
    declared size, entries that expand beyond maxExpansionRatio, encrypted or
    multi-disk archives, symbolic-link entries, entries whose bytes overlap
    and archives whose entries together expand beyond the same limit are
    refused, and a name held by two entries (ignoring letter case) cannot be
    extracted.

    Failures are thrown as exceptions of the family below; the callers catch
    std::exception and end their operation with their own message. A Zip and
    its stream belong to one thread at a time.
*/
namespace minidocx
{
class exception : public std::runtime_error
{
public:
    exception (const std::string& message, const std::string& category)
        : std::runtime_error (category + ": " + message) {}
};

class invalid_parameter : public exception
{
public:
    invalid_parameter() : exception ("invalid parameter", "minidocx") {}
};

class invalid_operation : public exception
{
public:
    invalid_operation() : exception ("invalid operation", "minidocx") {}
};

class io_error : public exception
{
public:
    io_error (const std::string& subject, const std::string& message)
        : exception (message + ": '" + subject + "'", "minidocx") {}
};

class Zip
{
public:
    /** An entry of an archive opened for reading. */
    struct Entry
    {
        std::string name;
        std::uint64_t size = 0;            // uncompressed bytes
        std::uint64_t compressedSize = 0;
        std::uint32_t crc = 0;
        bool isDirectory = false;          // the name ends with "/"
        bool isSymlink = false;            // made on Unix with a symbolic link's mode
    };

    /** An entry expanding more than this many times is refused as a zip bomb
        (small entries up to smallEntryBytes excepted); so is an archive whose
        entries together expand more than this many times its own size. */
    static constexpr std::uint64_t maxExpansionRatio = 200, smallEntryBytes = 65536;

    Zip();
    ~Zip();

    void openForOutputStream (juce::OutputStream* out);
    void openForInputStream (juce::InputStream* in);

    /** Appends an entry holding every byte of in, stored. */
    void addEntry (const std::filesystem::path& path, juce::InputStream& in,
                   const std::chrono::system_clock::time_point& time);

    /** Appends a file's contents with its modification time. */
    void addFile (const std::string& name, const juce::File& file);

    /** The contents of the entry the (normalised) path names; at most
        maxStringBytes bytes. */
    std::string extractFileToString (const std::filesystem::path& path);

    /** Writes the contents of the entry name (letter case ignored) into out,
        from out's position 0 on. */
    void extractFileToStream (const std::string& name, juce::OutputStream& out);

    /** True when an entry has this name (letter case ignored). Reading only. */
    bool hasEntry (const std::string& name) const;

    /** The entries of the archive opened for reading, in stored order. */
    const std::vector<Entry>& getEntries() const noexcept { return entries; }

    /** Finishes the open archive. Returns false when a written archive could
        not be finished (its central directory was not written); never throws. */
    bool close() noexcept;

    /** Asked between blocks of a copy; returning true ends the copy with an
        exception ("stopped"). */
    std::function<bool()> shouldStop;

    /** The entry name a path gives: normalised, relative, "/" separators;
        empty when unusable (empty, or ending with a separator). */
    static std::string entryNameOf (const std::filesystem::path& path);

    /** A name as the lookup compares it: ASCII letters in lower case. */
    static std::string lookupKey (const std::string& name);

    static constexpr std::uint64_t maxStringBytes = 64u * 1024u * 1024u;

private:
    enum class State { closed, reading, writing };

    struct Written
    {
        std::string name;
        std::uint64_t size = 0, offset = 0;
        std::uint32_t crc = 0, dosTime = 0;
    };

    const Entry* find (const std::string& name) const;
    void write (const void* data, size_t size);
    /** Where an entry's data starts (after its local header) and how it is stored. */
    struct EntryData
    {
        std::uint64_t offset = 0;
        std::uint32_t method = 0;
    };

    void readCentralDirectory();
    void checkEntriesApart();
    EntryData readLocalHeader (const Entry& entry, std::uint64_t headerOffset) const;
    void extract (const Entry& entry, const std::function<void (const char*, size_t)>& sink);
    void checkStop() const;

    State state = State::closed;
    juce::OutputStream* output = nullptr;
    juce::InputStream* input = nullptr;
    std::uint64_t written = 0;
    std::vector<Written> writtenEntries;
    std::vector<Entry> entries;
    std::vector<std::uint64_t> entryOffsets;

    // The entries by name with ASCII letters folded to lower case, made once
    // when the archive is opened: a lookup never walks the directory. A name
    // that two entries share maps to duplicateName.
    std::unordered_map<std::string, size_t> entryIndex;
    static constexpr size_t duplicateName = ~(size_t) 0;
    std::uint64_t archiveLength = 0;

    JUCE_DECLARE_NON_COPYABLE (Zip)
};
} // namespace minidocx
