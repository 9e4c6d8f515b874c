#pragma once

// One parser's fuzz entry: a file in fuzz/targets/ that starts with
//
//     TOVRANA_FUZZ_TARGET (name)
//     {
//         ... use data and size ...
//         return 0;
//     }
//
// Built with TOVRANA_FUZZ the file becomes the libFuzzer executable
// tovrana_fuzz_<name>; in the ordinary build the same function is compiled
// into the tests, where the corpus replay runs every file of
// fuzz/corpus/<name>/ through it.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace tovrana::fuzz
{
using Entry = int (*) (const std::uint8_t* data, std::size_t size);

/** Every entry compiled into this program, by name. */
const std::map<std::string, Entry>& entries();

struct Registration
{
    Registration (const char* name, Entry entry);
};

/** The input as a file's text is read: UTF-8 or UTF-16 with its mark, else Latin-1. */
juce::String textOf (const std::uint8_t* data, std::size_t size);

/** A folder of this process's own, emptied on each call. */
juce::File emptyScratchFolder();

/** Values taken from the front of the input, one after another; zeros once it
    is used up. */
class ByteReader
{
public:
    ByteReader (const std::uint8_t* d, std::size_t n) noexcept : data (d), size (n) {}

    std::uint8_t byte() noexcept { return pos < size ? data[pos++] : 0; }
    std::uint32_t word() noexcept;
    int integer() noexcept { return (int) word(); }
    float real() noexcept;                                  // any bit pattern, NaN and infinities included
    double realNumber() noexcept { return (double) real(); }
    bool flag() noexcept { return (byte() & 1) != 0; }

    /** The rest of the input as text. */
    juce::String restAsText();

private:
    const std::uint8_t* data;
    std::size_t size, pos = 0;
};

/** Stops the run (a finding) when a property of the result does not hold. */
[[noreturn]] void fail (const char* what);
} // namespace tovrana::fuzz

#define TOVRANA_FUZZ_CHECK(condition) \
    do { if (! (condition)) ::tovrana::fuzz::fail (#condition); } while (false)

#if defined(TOVRANA_LIBFUZZER)
 #define TOVRANA_FUZZ_TARGET(name)                                                            \
     static int tovranaFuzz_##name (const std::uint8_t*, std::size_t);                        \
     extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)       \
     {                                                                                        \
         return tovranaFuzz_##name (data, size);                                              \
     }                                                                                        \
     static int tovranaFuzz_##name (const std::uint8_t* data, std::size_t size)
#else
 #define TOVRANA_FUZZ_TARGET(name)                                                            \
     static int tovranaFuzz_##name (const std::uint8_t*, std::size_t);                        \
     static const ::tovrana::fuzz::Registration tovranaFuzzRegistration_##name { #name,      \
                                                                                 tovranaFuzz_##name }; \
     static int tovranaFuzz_##name (const std::uint8_t* data, std::size_t size)
#endif
