/*
 * Writes a stack trace to a file when a fatal signal ends the process. Work that may allocate is
 * done beforehand: install() puts the paths, the system line, the month names and the clock
 * offsets into the fixed buffers of prepared, then registers writeCrashLog(). The handler works
 * from those buffers with low-level calls, and the writing flag lets only one call through. The
 * log is built in a temporary file and renamed at the end, so an earlier log stays until the new
 * one is written.
 */
#include "platform/CrashLog.h"

#include "platform/SystemText.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <execinfo.h>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
 #define TOVRANA_POSIX_CRASH_LOG 1
#endif

#if TOVRANA_POSIX_CRASH_LOG
namespace
{
constexpr int maxPathBytes = 4096;
constexpr int maxFolders = 24;
constexpr int maxFrames = 128;
// The offsets cover about 401 days; with two clock changes a year only a few of these places are
// used.
constexpr int maxOffsets = 16;

/** Everything the writer uses, filled by install(). */
struct Prepared
{
    char folders[maxFolders][maxPathBytes] {}; // outermost first
    int numFolders = 0;
    char target[maxPathBytes] {};
    char temporary[maxPathBytes] {};
    char systemLine[1024] {};
    char months[12][32] {};

    /** The local time's offset from UTC, from each moment on (sorted). */
    struct Offset
    {
        std::time_t from;
        long seconds;
    };
    Offset offsets[maxOffsets] {};
    int numOffsets = 0;
};

// Static storage, so the handler needs neither the heap nor a large stack: the folder paths alone
// take 24 * 4096 = 98304 bytes.
Prepared prepared;
// Set by the first crash and never cleared.
std::atomic<bool> writing { false };

// The symbolised frames, read back from the file before the text replaces them.
char frameText[256 * 1024];

//==============================================================================
// Writing, async-signal-safe: fixed buffers, plain system calls.

/** A small fixed buffer that flushes itself to a file descriptor. */
struct Output
{
    explicit Output (int descriptor) noexcept : fd (descriptor) {}

    void flush() noexcept
    {
        const char* p = buffer;
        auto left = used;
        while (left > 0)
        {
            // write() may take only part of the block, so the loop goes on from where it stopped.
            // An error ends it and the remainder is dropped.
            const auto n = ::write (fd, p, left);
            if (n <= 0)
                break;
            p += n;
            left -= (size_t) n;
        }
        // Reset even after a failed write, since put() counts on an empty buffer to stay within
        // its bounds.
        used = 0;
    }

    void put (char c) noexcept
    {
        if (used == sizeof (buffer))
            flush();
        buffer[used++] = c;
    }

    /** Text whose line feeds become CR LF (a CR LF stays as it is). */
    void text (const char* s, size_t length) noexcept
    {
        for (size_t i = 0; i < length; ++i)
        {
            // Looks back one character within this call's text only; the test for i == 0 prevents
            // a read before its start.
            if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r'))
                put ('\r');
            put (s[i]);
        }
    }

    void text (const char* s) noexcept { text (s, std::strlen (s)); }

    void number (unsigned long value, int minDigits = 1) noexcept
    {
        char digits[24];
        int n = 0;
        // The digits come out lowest first and are printed backwards. The body runs at least once,
        // so 0 prints as "0", and 7 with minDigits 2 prints as "07".
        do
        {
            digits[n++] = (char) ('0' + value % 10);
            value /= 10;
        } while (value > 0 && n < (int) sizeof (digits));

        for (int i = n; i < minDigits; ++i)
            put ('0');
        while (n > 0)
            put (digits[--n]);
    }

    int fd;
    char buffer[4096];
    size_t used = 0;
};

const char* signalName (int signal) noexcept
{
    switch (signal)
    {
        case SIGFPE:  return "SIGFPE";
        case SIGILL:  return "SIGILL";
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS:  return "SIGBUS";
        case SIGABRT: return "SIGABRT";
        case SIGSYS:  return "SIGSYS";
        default:      return "signal";
    }
}

long localOffsetAt (std::time_t t) noexcept
{
    // A time before the second entry takes the first offset, even one earlier than the table
    // begins. As the entries are sorted, the last match is the one in force.
    long offset = prepared.numOffsets > 0 ? prepared.offsets[0].seconds : 0;
    for (int i = 1; i < prepared.numOffsets; ++i)
        if (prepared.offsets[i].from <= t)
            offset = prepared.offsets[i].seconds;
    return offset;
}

/** "5 Mar 2025 9:07:03": the local date and time, from the prepared offsets. */
void writeLocalTime (Output& out) noexcept
{
    // localtime_r() is not async-signal-safe, so the date is computed here from the UTC seconds
    // and the prepared offset.
    struct timespec now {};
    ::clock_gettime (CLOCK_REALTIME, &now);
    const auto local = (long long) now.tv_sec + localOffsetAt (now.tv_sec);

    auto days = local / 86400;
    auto secondsOfDay = local % 86400;
    // Division rounds towards zero, so a time before 1970 needs correcting: -1 gives day 0 and
    // second -1, which become day -1 and second 86399.
    if (secondsOfDay < 0)
    {
        secondsOfDay += 86400;
        --days;
    }

    // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
    const auto z = days + 719468;
    // Days are now counted from 1 March of year 0, which puts the leap day at the end of a year.
    // An era is 400 years, or 146097 days; subtracting 146096 makes the division round down for
    // negative z.
    const auto era = (z >= 0 ? z : z - 146096) / 146097;
    const auto dayOfEra = z - era * 146097;
    // Taking out the leap days first lets a division by 365 give the year. For 5 March 2025, z is
    // 739620, era 5 and dayOfEra 9135, so (9135 - 6) / 365 = 25.
    const auto yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const auto dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0, and any five in a row from there average 153 / 5 days. In the
    // example dayOfYear is 4, giving mp 0, day 5 and month 3.
    const auto mp = (5 * dayOfYear + 2) / 153;
    const auto day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const auto month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, hence the 1. The example gives
    // 25 + 5 * 400 = 2025.
    const auto year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    out.number ((unsigned long) day);
    out.put (' ');
    out.text (prepared.months[month - 1]);
    out.put (' ');
    out.number ((unsigned long) (year > 0 ? year : 0), 4);
    out.put (' ');
    out.number ((unsigned long) (secondsOfDay / 3600));
    out.put (':');
    out.number ((unsigned long) (secondsOfDay / 60 % 60), 2);
    out.put (':');
    out.number ((unsigned long) (secondsOfDay % 60), 2);
}

void writeCrashLog (void* signalArgument)
{
    // A second fatal signal while writing (on this thread or another) only
    // waits for the framework's handler to end the process.
    if (writing.exchange (true))
        return;

    // The framework passes the signal's number in the pointer itself, so it is converted and never
    // dereferenced.
    const auto signal = (int) reinterpret_cast<std::intptr_t> (signalArgument);

    void* frames[maxFrames];
    const auto numFrames = ::backtrace (frames, maxFrames);

    // Parents come before their children, as mkdir() makes one level only. Failures, such as a
    // folder that exists, are ignored because open() shows whether the path is usable.
    for (int i = 0; i < prepared.numFolders; ++i)
        ::mkdir (prepared.folders[i], 0777);

    // Opened for reading too, as the frames are read back below; truncating discards what an
    // interrupted run may have left.
    const auto fd = ::open (prepared.temporary, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return;

    // The system's own symbolisation writes straight to a file without
    // allocating; its lines are read back and written again with CR LF.
    ::backtrace_symbols_fd (frames, numFrames, fd);
    size_t frameBytes = 0;
    if (::lseek (fd, 0, SEEK_SET) == 0)
    {
        // One read may return less than asked, so it repeats until the end of the file or a full
        // buffer; a longer trace is cut there.
        while (frameBytes < sizeof (frameText))
        {
            const auto n = ::read (fd, frameText + frameBytes, sizeof (frameText) - frameBytes);
            if (n <= 0)
                break;
            frameBytes += (size_t) n;
        }
    }

    // The raw frames must go before the text takes their place, or their tail could remain behind
    // a shorter text. If that fails, the temporary file is removed and an earlier log stays.
    if (::ftruncate (fd, 0) != 0 || ::lseek (fd, 0, SEEK_SET) != 0)
    {
        ::close (fd);
        ::unlink (prepared.temporary);
        return;
    }

    Output out (fd);
    out.text ("Stack trace recorded on ");
    writeLocalTime (out);
    out.text ("\n");
    out.text (prepared.systemLine);
    // The length is passed because frameText has no terminating zero when it is full.
    out.text (frameText, frameBytes);
    out.text ("\n\n");
    out.text (signalName (signal));
    out.text (" (signal ");
    out.number ((unsigned long) (signal > 0 ? signal : 0));
    out.text (")\n");
    // Output does not flush on destruction, so the last partial block has to go out before the
    // descriptor is synced and closed.
    out.flush();

    ::fsync (fd);
    ::close (fd);
    ::rename (prepared.temporary, prepared.target);
}

//==============================================================================
// Preparation, on the message thread at start-up.

bool copyInto (char* destination, size_t capacity, const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    const auto length = std::strlen (utf8);
    // The 1 is for the terminating zero. A text that does not fit is refused whole, since a
    // shortened path would name something else.
    if (length + 1 > capacity)
        return false;
    std::memcpy (destination, utf8, length + 1);
    return true;
}

long offsetOf (std::time_t t)
{
    struct tm local {};
    if (::localtime_r (&t, &local) == nullptr)
        return 0;
    return local.tm_gmtoff;
}

/** The offsets of local time from a day ago to a little over a year ahead:
    hourly probes, and the moment of each change found to the second. */
void prepareOffsets()
{
    const auto now = std::time (nullptr);
    auto previous = now - 86400;
    auto previousOffset = offsetOf (previous);
    prepared.offsets[0] = { previous, previousOffset };
    prepared.numOffsets = 1;

    // The probes also stop when the table is full; later times then use the last offset recorded.
    for (auto t = previous + 3600; t <= now + 400L * 86400 && prepared.numOffsets < maxOffsets; t += 3600)
    {
        const auto offset = offsetOf (t);
        if (offset != previousOffset)
        {
            auto before = previous, after = t;
            // The old offset holds at before and no longer at after. Halving an hour takes about
            // 12 steps and leaves after at the first second of the new offset.
            while (after - before > 1)
            {
                const auto middle = before + (after - before) / 2;
                (offsetOf (middle) == previousOffset ? before : after) = middle;
            }
            prepared.offsets[prepared.numOffsets++] = { after, offset };
            previousOffset = offset;
        }
        previous = t;
    }
}
} // namespace
#endif

void CrashLog::install (const juce::File& dataFolder)
{
#if TOVRANA_POSIX_CRASH_LOG
    juce::Array<juce::File> chain;
    // Inserting at the front turns the walk up from the data folder into an outermost-first list;
    // the root is left out, as it needs no creating.
    for (auto f = dataFolder; ! f.isRoot() && f.getFullPathName().isNotEmpty(); f = f.getParentDirectory())
        chain.insert (0, f);
    // A chain that is too deep loses its outermost folders, so the loop below cannot run past the
    // array.
    while (chain.size() > maxFolders)
        chain.remove (0);

    prepared.numFolders = 0;
    // The count rises only when a path was copied, so the place of one that is too long goes to
    // the next.
    for (const auto& folder : chain)
        if (copyInto (prepared.folders[prepared.numFolders], maxPathBytes, folder.getFullPathName()))
            ++prepared.numFolders;

    const auto target = dataFolder.getChildFile (fileName);
    // Both names lie in the same folder, so the final rename() stays within one file system.
    // Without both paths no handler is installed.
    if (! copyInto (prepared.target, maxPathBytes, target.getFullPathName())
        || ! copyInto (prepared.temporary, maxPathBytes,
                       dataFolder.getChildFile ("." + juce::String (fileName) + ".tmp").getFullPathName()))
        return;

    copyInto (prepared.systemLine, sizeof (prepared.systemLine),
              "Operating system: " + SystemText::operatingSystem().substring (0, 900) + "\n\n");

    const char* monthNames[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    // Translated now, as the handler cannot look texts up. A name of more than 31 bytes gives way
    // to the English one.
    for (int m = 0; m < 12; ++m)
        if (! copyInto (prepared.months[m], sizeof (prepared.months[m]), juce::translate (monthNames[m])))
            copyInto (prepared.months[m], sizeof (prepared.months[m]), monthNames[m]);

    prepareOffsets();

    // The first backtrace loads the unwinder, which allocates: do it now.
    void* frames[4];
    juce::ignoreUnused (::backtrace (frames, 4));

    // Registered last, because a crash from here on reads prepared, which must be complete by
    // then.
    juce::SystemStats::setApplicationCrashHandler (writeCrashLog);
#else
    juce::ignoreUnused (dataFolder);
#endif
}
