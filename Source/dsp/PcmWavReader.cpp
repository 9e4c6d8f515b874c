// The conversion kernel is built by Highway once for each instruction set it
// knows (this file includes itself through foreach_target.h); the reader calls
// the best one the processor runs.
#include "dsp/PcmWavReader.h"

#include "dsp/StemLimits.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/PcmWavReader.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>
#include <hwy/cache_control.h>

HWY_BEFORE_NAMESPACE();
namespace PcmWavKernel
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// The encodings, as PcmWavReader numbers them.
constexpr int int16 = 0, int24 = 1, float32 = 2;

/** One little-endian sample as the framework's WAV reader turns it into a
    float: the integer as a 32-bit one (exact in a float), times 2^-31. */
HWY_INLINE float sampleAt (const std::uint8_t* p, int encoding) noexcept
{
    if (encoding == int16)
    {
        std::int16_t v;
        std::memcpy (&v, p, sizeof (v));
        return (float) v * (1.0f / 32768.0f);
    }

    if (encoding == int24)
    {
        const auto v = (std::int32_t) ((std::uint32_t) p[0] << 8 | (std::uint32_t) p[1] << 16 | (std::uint32_t) p[2] << 24);
        return (float) v * (1.0f / 2147483648.0f);
    }

    float v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

/** Frames from first on, one sample at a time: channel 0 into left and
    channel 1 into right (either may be null). */
HWY_INLINE void convertScalar (const std::uint8_t* src, int encoding, int bytesPerFrame, int bytesPerSample,
                               float* left, float* right, int first, int numFrames) noexcept
{
    for (int f = first; f < numFrames; ++f)
    {
        const auto* frame = src + (size_t) f * (size_t) bytesPerFrame;
        if (left != nullptr)
            left[f] = sampleAt (frame, encoding);
        if (right != nullptr)
            right[f] = sampleAt (frame + bytesPerSample, encoding);
    }
}

#if HWY_TARGET != HWY_SCALAR
/** Four 24-bit samples from the 12 bytes at p (16 are read) as floats. */
HWY_INLINE hn::Vec<hn::Full128<float>> fourInt24 (const std::uint8_t* p) noexcept
{
    const hn::Full128<std::uint8_t> d8;
    const hn::Full128<std::int32_t> d32;
    const hn::Full128<float> df;

    // Each sample into the top three bytes of a 32-bit lane.
    constexpr std::uint8_t z = 0x80;
    alignas (16) constexpr std::uint8_t spread[16] = { z, 0, 1, 2, z, 3, 4, 5, z, 6, 7, 8, z, 9, 10, 11 };
    const auto lanes = hn::BitCast (d32, hn::TableLookupBytesOr0 (hn::LoadU (d8, p), hn::Load (d8, spread)));
    return hn::Mul (hn::ConvertTo (df, lanes), hn::Set (df, 1.0f / 2147483648.0f));
}

/** Streaming stores need each vector's address aligned (64 bytes is the
    widest vector): the frames before the first such address go one at a
    time, and both channels (either may be null) must reach it at the same
    frame. Those frames, or -1 when the channels do not allow it. */
HWY_INLINE int framesBeforeAlignment (const float* left, const float* right, int numFrames) noexcept
{
    constexpr auto alignment = (std::uintptr_t) PcmWavReader::streamingStoreAlignment;
    const auto l = (std::uintptr_t) left, r = (std::uintptr_t) right;
    const auto first = left != nullptr ? l : r;
    if ((left != nullptr && right != nullptr && (l - r) % alignment != 0) || first % sizeof (float) != 0)
        return -1;
    return std::min (numFrames, (int) (((alignment - first % alignment) % alignment) / sizeof (float)));
}

/** Stores v at p: past the caches (p aligned for it) or as usual. */
template <bool past, class D>
HWY_INLINE void put (D d, hn::Vec<D> v, float* HWY_RESTRICT p) noexcept
{
    if constexpr (past)
        hn::Stream (v, d, p);
    else
        hn::StoreU (v, d, p);
}

/** The whole vectors of frames from f on, as ConvertFrames; returns the
    first frame left for convertScalar. */
template <bool past>
HWY_INLINE int convertVectors (const std::uint8_t* HWY_RESTRICT src, int encoding, int numChannels,
                               float* HWY_RESTRICT left, float* HWY_RESTRICT right, int f, int numFrames) noexcept
{
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype (df)> di;
    const auto n = (int) hn::Lanes (df);

    if (encoding == int16 && numChannels == 2)
    {
        // A frame is one 32-bit lane: left in its low half, right in its high.
        const auto scale = hn::Set (df, 1.0f / 32768.0f);
        const auto* frames = reinterpret_cast<const std::int32_t*> (src);
        for (; f + n <= numFrames; f += n)
        {
            const auto v = hn::LoadU (di, frames + f);
            if (left != nullptr)
                put<past> (df, hn::Mul (hn::ConvertTo (df, hn::ShiftRight<16> (hn::ShiftLeft<16> (v))), scale), left + f);
            if (right != nullptr)
                put<past> (df, hn::Mul (hn::ConvertTo (df, hn::ShiftRight<16> (v)), scale), right + f);
        }
    }
    else if (encoding == int16 && numChannels == 1 && left != nullptr)
    {
        const hn::Rebind<std::int16_t, decltype (df)> d16;
        const auto scale = hn::Set (df, 1.0f / 32768.0f);
        const auto* samples = reinterpret_cast<const std::int16_t*> (src);
        for (; f + n <= numFrames; f += n)
            put<past> (df, hn::Mul (hn::ConvertTo (df, hn::PromoteTo (di, hn::LoadU (d16, samples + f))), scale), left + f);
    }
    else if (encoding == float32 && numChannels == 2)
    {
        const auto* samples = reinterpret_cast<const float*> (src);
        for (; f + n <= numFrames; f += n)
        {
            hn::Vec<decltype (df)> l, r;
            hn::LoadInterleaved2 (df, samples + 2 * f, l, r);
            if (left != nullptr)
                put<past> (df, l, left + f);
            if (right != nullptr)
                put<past> (df, r, right + f);
        }
    }
    else if (encoding == float32 && numChannels == 1 && left != nullptr)
    {
        const auto* samples = reinterpret_cast<const float*> (src);
        for (; f + n <= numFrames; f += n)
            put<past> (df, hn::LoadU (df, samples + f), left + f);
    }
    else if (encoding == int24 && numChannels == 2)
    {
        const hn::Full128<float> d4;
        for (; f + 4 <= numFrames; f += 4)
        {
            const auto* p = src + (size_t) f * 6;
            const auto a = fourInt24 (p);      // L0 R0 L1 R1
            const auto b = fourInt24 (p + 12); // L2 R2 L3 R3
            if (left != nullptr)
                put<past> (d4, hn::ConcatEven (d4, b, a), left + f);
            if (right != nullptr)
                put<past> (d4, hn::ConcatOdd (d4, b, a), right + f);
        }
    }
    else if (encoding == int24 && numChannels == 1 && left != nullptr)
    {
        const hn::Full128<float> d4;
        for (; f + 4 <= numFrames; f += 4)
            put<past> (d4, fourInt24 (src + (size_t) f * 3), left + f);
    }

    return f;
}
#endif

/** numFrames frames of numChannels channels at src (16 readable bytes
    after them) into left and right, as convertScalar does. src is aligned
    for the samples' type. Where left and right allow it, the floats are
    stored past the processor's caches (the caller makes them visible to
    other threads with FlushStream): whoever reads them, a second of song
    later, finds them in memory anyway, and the caches keep what the other
    threads use. */
void ConvertFrames (const std::uint8_t* HWY_RESTRICT src, int encoding, int numChannels, float* HWY_RESTRICT left,
                    float* HWY_RESTRICT right, int numFrames)
{
    const auto bytesPerSample = encoding == int16 ? 2 : (encoding == int24 ? 3 : 4);
    const auto bytesPerFrame = bytesPerSample * numChannels;
    if (left == nullptr && right == nullptr)
        return;
    if (numChannels == 1)
        right = nullptr;

    int f = 0;

#if HWY_TARGET != HWY_SCALAR
    const auto head = framesBeforeAlignment (left, right, numFrames);
    if (head >= 0)
    {
        convertScalar (src, encoding, bytesPerFrame, bytesPerSample, left, right, 0, head);
        f = convertVectors<true> (src, encoding, numChannels, left, right, head, numFrames);
    }
    else
    {
        f = convertVectors<false> (src, encoding, numChannels, left, right, 0, numFrames);
    }
#endif

    convertScalar (src, encoding, bytesPerFrame, bytesPerSample, left, right, f, numFrames);
}
} // namespace HWY_NAMESPACE
} // namespace PcmWavKernel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace PcmWavKernel
{
HWY_EXPORT (ConvertFrames);

void convertFrames (const std::uint8_t* src, int encoding, int numChannels, float* left, float* right, int numFrames)
{
    HWY_DYNAMIC_DISPATCH (ConvertFrames) (src, encoding, numChannels, left, right, numFrames);
}
} // namespace PcmWavKernel

namespace
{
/** Where the framework's WAV reader found the sample data and how long a
    frame is: fields the memory-mapped reader keeps for its subclasses, read
    through pointers to them (never an object of this class). */
struct WavLayout : juce::MemoryMappedAudioFormatReader
{
    static juce::int64 dataStartOf (const juce::MemoryMappedAudioFormatReader& r) noexcept
    {
        return r.*(&WavLayout::dataChunkStart);
    }

    static int bytesPerFrameOf (const juce::MemoryMappedAudioFormatReader& r) noexcept
    {
        return r.*(&WavLayout::bytesPerFrame);
    }
};

// Bytes read from the file at a time: they are converted while they are
// still in the core's cache. A call of the system costs about 2 us on the
// development machine, a sixth of a second's conversion: 64 KB makes three
// calls for a second of 16-bit stereo, where 32 KB made six. The scratch
// holds 16 bytes more, as the kernel may read past the last frame.
constexpr int bytesPerRead = 65536;
constexpr int scratchPadding = 16;
} // namespace

std::unique_ptr<PcmWavReader> PcmWavReader::open (const juce::File& file, const juce::AudioFormatReader& checked)
{
   #if JUCE_LITTLE_ENDIAN
    juce::WavAudioFormat wav;
    if (checked.getFormatName() != wav.getFormatName())
        return {};

    const auto bits = checked.bitsPerSample;
    const auto isFloat = checked.usesFloatingPointData;
    Encoding encoding;
    if (bits == 16 && ! isFloat)
        encoding = Encoding::int16;
    else if (bits == 24 && ! isFloat)
        encoding = Encoding::int24;
    else if (bits == 32 && isFloat)
        encoding = Encoding::float32;
    else
        return {};

    // Where the sample data starts, from the framework's WAV reader itself
    // (its memory-mapped reader tells, without mapping anything), on a
    // header checked again: the file may have changed since.
    auto headerStream = file.createInputStream();
    if (headerStream == nullptr || ! StemLimits::headerIsReadable (*headerStream))
        return {};

    const std::unique_ptr<juce::MemoryMappedAudioFormatReader> layout (wav.createMemoryMappedReader (headerStream.release()));
    if (layout == nullptr || ! StemLimits::readerIsReadable (*layout) || layout->numChannels != checked.numChannels
        || layout->bitsPerSample != bits || layout->usesFloatingPointData != isFloat
        || layout->sampleRate != checked.sampleRate || layout->lengthInSamples != checked.lengthInSamples)
        return {};

    const auto dataStart = WavLayout::dataStartOf (*layout);
    if (dataStart < 0 || WavLayout::bytesPerFrameOf (*layout) != (int) (bits / 8 * checked.numChannels))
        return {};

    auto stream = file.createInputStream();
    if (stream == nullptr)
        return {};

    return std::unique_ptr<PcmWavReader> (new PcmWavReader (std::move (stream), checked, encoding, dataStart));
   #else
    juce::ignoreUnused (file, checked);
    return {};
   #endif
}

PcmWavReader::PcmWavReader (std::unique_ptr<juce::FileInputStream> stream, const juce::AudioFormatReader& facts,
                            Encoding encodingToRead, juce::int64 dataStartInFile)
    : juce::AudioFormatReader (stream.release(), facts.getFormatName()),
      encoding (encodingToRead),
      dataStart (dataStartInFile),
      bytesPerFrame ((int) (facts.bitsPerSample / 8 * facts.numChannels)),
      framesPerRead (juce::jmax (1, bytesPerRead / bytesPerFrame))
{
    sampleRate = facts.sampleRate;
    bitsPerSample = facts.bitsPerSample;
    lengthInSamples = facts.lengthInSamples;
    numChannels = facts.numChannels;
    usesFloatingPointData = true; // what readSamples delivers

    scratch.resize ((size_t) framesPerRead * (size_t) bytesPerFrame + scratchPadding);
}

bool PcmWavReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                juce::int64 startSampleInFile, int numSamples)
{
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                       numSamples, lengthInSamples);
    if (numSamples <= 0)
        return true;

    const auto destination = [&] (int channel)
    {
        return channel < numDestChannels && destChannels[channel] != nullptr
                 ? reinterpret_cast<float*> (destChannels[channel]) + startOffsetInDestBuffer
                 : nullptr;
    };
    auto* left = destination (0);
    auto* right = destination (1);

    const auto clearFrom = [&] (int frame)
    {
        for (int c = 0; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr)
                juce::zeromem (destChannels[c] + startOffsetInDestBuffer + frame, (size_t) (numSamples - frame) * sizeof (int));
    };

    if (! input->setPosition (dataStart + startSampleInFile * bytesPerFrame))
    {
        clearFrom (0);
        return true;
    }

    for (int done = 0; done < numSamples;)
    {
        const auto wanted = juce::jmin (framesPerRead, numSamples - done) * bytesPerFrame;

        int got = 0;
        while (got < wanted)
        {
            const auto n = input->read (scratch.data() + got, wanted - got);
            if (n <= 0)
                break;
            got += n;
        }

        // A file cut short reads as silence from there, as with the
        // framework's reader, which also takes a frame cut in two with zeros
        // for its missing bytes.
        const auto frames = (got + bytesPerFrame - 1) / bytesPerFrame;
        std::fill (scratch.begin() + got, scratch.begin() + frames * bytesPerFrame, (juce::uint8) 0);
        PcmWavKernel::convertFrames (scratch.data(), (int) encoding, (int) numChannels, left == nullptr ? nullptr : left + done,
                                     right == nullptr ? nullptr : right + done, frames);
        done += frames;

        if (got < wanted)
        {
            clearFrom (done);
            break;
        }
    }

    // The floats stored past the caches reach memory before the caller
    // tells another thread they are there.
    hwy::FlushStream();
    return true;
}
#endif
