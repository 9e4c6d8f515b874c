// Reading SoundFont 2 files: the packaged General MIDI font, damaged and
// truncated files, sample positions kept inside the data, and the generator
// model that turns preset and instrument zones into regions.
#include "support/Sf2Builder.h"

#include "library/EmbeddedSoundFont.h"
#include "dsp/SoundFontEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>

using namespace testkit;

namespace
{
// The deleter lets Engine own a tsf. A refused load gives a null pointer, for which unique_ptr
// never runs its deleter, so tsf_close is not called on null here.
struct EngineDeleter
{
    void operator() (tsf* f) const { tsf_close (f); }
};
using Engine = std::unique_ptr<tsf, EngineDeleter>;

// Gives an empty Engine when the bytes are refused, which is how the tests recognise a refusal.
// Several tests pass a temporary vector and go on using the engine after it is destroyed, so the
// result must not depend on the bytes once this returns.
Engine load (const std::vector<std::uint8_t>& bytes, std::string* error = nullptr)
{
    return Engine (tsf_load_memory (bytes.data(), bytes.size(), error));
}

/** Offset of a chunk's identifier in a built file. */
size_t findChunk (const std::vector<std::uint8_t>& bytes, const char* id)
{
    // A plain byte search that ignores the chunk structure and takes the first match, so the same
    // four bytes earlier in the file would win. Adding to i instead of subtracting from size()
    // keeps the test correct for inputs shorter than four bytes. From the offset returned, the
    // chunk's size field is at +4 and its body at +8.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp (bytes.data() + i, id, 4) == 0)
            return i;
    // Marks the test as failed without stopping it. The caller then patches near offset 0, but the
    // failure is already recorded.
    ADD_FAILURE() << "no chunk " << id;
    return 0;
}

// Writes little-endian, as RIFF files store numbers: 99 becomes the bytes 63 00 in hex. Bits above
// the sixteenth are dropped by the cast. The index is not checked, so at + 1 must lie inside the
// vector.
void putU16 (std::vector<std::uint8_t>& bytes, size_t at, unsigned value)
{
    bytes[at] = (std::uint8_t) (value & 0xFF);
    bytes[at + 1] = (std::uint8_t) (value >> 8);
}

// The low half goes first, so 0x7FFFFFF0 is stored as F0 FF FF 7F.
void putU32 (std::vector<std::uint8_t>& bytes, size_t at, std::uint32_t value)
{
    putU16 (bytes, at, value & 0xFFFF);
    putU16 (bytes, at + 2, value >> 16);
}

/** Every sample position of every region lies inside the font's data. */
void expectPositionsInside (const tsf& f)
{
    // Positions count sample points, not bytes. A region's end is exclusive and may equal this
    // count.
    const auto count = f.shareCount->sampleCount;
    for (const auto& r : f.shareCount->regions)
    {
        // Equality is allowed: a region whose start was pushed up to its end is empty but still
        // valid.
        EXPECT_LE (r.offset, r.end);
        EXPECT_LE (r.end, count);
        // A region that does not loop holds 0, 0 here, which would fail the check against a
        // non-zero offset, so loop bounds are compared only when there is a loop.
        if (r.loopStart < r.loopEnd)
        {
            EXPECT_LE (r.offset, r.loopStart);
            // Strict, unlike the check on end, because loopEnd is the last point inside the loop
            // while end is one past the last point.
            EXPECT_LT (r.loopEnd, r.end);
        }
    }
}
} // namespace

TEST (SoundFontLoader, PackagedFontHoldsTheGeneralMidiSet)
{
    size_t size = 0;
    const auto* data = EmbeddedSoundFont::getData (size);
    // Stops the test before loading if the embedded data is absent or implausibly small.
    ASSERT_GT (size, 1000000u);

    std::string error;
    const Engine f (tsf_load_memory (data, size, &error));
    ASSERT_NE (f, nullptr) << error;

    // 128 melodic presets in bank 0 plus 8 drum kits in bank 128.
    ASSERT_EQ (tsf_get_presetcount (f.get()), 136);
    std::set<int> melodic, kits;
    for (int i = 0; i < f->presetCount; ++i)
    {
        // Whatever is not in bank 0 goes into kits; the bank check that follows is what limits
        // those presets to bank 128.
        const auto& p = f->presetList[i];
        (p.bank == 0 ? melodic : kits).insert (p.program);
        EXPECT_TRUE (p.bank == 0 || p.bank == 128) << p.name;
        EXPECT_GT (p.regionCount, 0) << p.name;
        if (i > 0)
        {
            const auto& before = f->presetList[i - 1];
            // The strict order by bank, then program, also rules out two presets with the same
            // bank and program.
            EXPECT_TRUE (before.bank < p.bank || (before.bank == p.bank && before.program < p.program));
        }
    }
    // Sets drop repeated programs, so these sizes count distinct ones.
    EXPECT_EQ (melodic.size(), 128u);
    EXPECT_EQ (kits.size(), 8u);
    EXPECT_EQ (tsf_get_presetindex (f.get(), 0, 0), 0);
    // Follows from the sort order: the 128 presets of bank 0 take indexes 0 to 127, so the first
    // kit comes next.
    EXPECT_EQ (tsf_get_presetindex (f.get(), 128, 0), 128);
    expectPositionsInside (*f);
}

TEST (SoundFontLoader, EachRequiredChunkMissingIsRefused)
{
    for (const char* id : { "smpl", "phdr", "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen", "shdr" })
    {
        SCOPED_TRACE (id);
        // Built anew in each pass, since omittedChunks would otherwise gather the earlier
        // identifiers and the error could name a different chunk.
        auto font = sineFont();
        font.omittedChunks.insert (id);
        std::string error;
        EXPECT_EQ (load (font.build(), &error), nullptr);
        // The message must name the missing chunk, so a refusal for some other reason does not
        // pass.
        EXPECT_NE (error.find (id), std::string::npos) << error;
    }

    // The INFO list's chunks are not needed.
    auto font = sineFont();
    font.omittedChunks = { "ifil", "isng", "INAM" };
    EXPECT_NE (load (font.build()), nullptr);
}

TEST (SoundFontLoader, EveryTruncationIsRefusedWithoutReadingPastTheData)
{
    const auto bytes = sineFont().build();
    // The whole file must load first; otherwise the refusals below would prove nothing about the
    // cut.
    ASSERT_NE (load (bytes), nullptr);

    for (size_t length = 0; length < bytes.size(); ++length)
    {
        // Exactly the bytes given, on the heap, so that any read past them is caught.
        const std::unique_ptr<std::uint8_t[]> prefix (new std::uint8_t[length + 1]);
        std::memcpy (prefix.get(), bytes.data(), length);
        std::string error;
        const Engine f (tsf_load_memory (prefix.get(), length, &error));
        // ASSERT rather than EXPECT ends the test at the first bad length instead of repeating the
        // failure for thousands of prefixes.
        ASSERT_EQ (f, nullptr) << "prefix of " << length << " bytes";
        ASSERT_FALSE (error.empty());
    }
}

TEST (SoundFontLoader, StructuralDamageIsRefused)
{
    struct Case
    {
        const char* what;
        std::function<void (std::vector<std::uint8_t>&)> damage;
    };

    // Patches count from a chunk's identifier: 8 bytes of header, then the records. A phdr record
    // has 38 bytes with its bag index at 24, so 8 + 38 + 24 reaches the second record's index. An
    // inst record has 22 bytes with the index at 20. Bag records have 4 bytes, generator index
    // then modulator index, so a size of 6 for ibag is one and a half records. The RIFF size
    // excludes its own 8-byte header, so storing b.size() claims 8 bytes too many.
    const Case cases[] = {
        { "not a RIFF form", [] (auto& b) { b[0] = 'X'; } },
        { "another form type", [] (auto& b) { b[8] = 'X'; } },
        { "RIFF size past the end", [] (auto& b) { putU32 (b, 4, (std::uint32_t) b.size()); } },
        { "chunk size past its list", [] (auto& b) { putU32 (b, findChunk (b, "pgen") + 4, 0x7FFFFFF0u); } },
        { "identifier starting below '!'", [] (auto& b) { b[findChunk (b, "pmod")] = 0x01; } },
        { "record size not whole", [] (auto& b) { putU32 (b, findChunk (b, "ibag") + 4, 6); } },
        { "preset bag index past the bags", [] (auto& b) { putU16 (b, findChunk (b, "phdr") + 8 + 38 + 24, 99); } },
        { "instrument bag indexes falling", [] (auto& b) { putU16 (b, findChunk (b, "inst") + 8 + 20, 1), putU16 (b, findChunk (b, "inst") + 8 + 22 + 20, 0); } },
        { "generator index past the generators", [] (auto& b) { putU16 (b, findChunk (b, "ibag") + 8 + 4, 50); } },
        { "modulator index past the modulators", [] (auto& b) { putU16 (b, findChunk (b, "pbag") + 8 + 2, 3); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh file for every case, so the damage does not add up.
        auto bytes = sineFont().build();
        c.damage (bytes);
        std::string error;
        EXPECT_EQ (load (bytes, &error), nullptr);
        EXPECT_FALSE (error.empty());
    }

    // A file without a preset has only the terminal record.
    Sf2Builder empty;
    empty.addSine (100.0, 4, 44100, 60);
    empty.addInstrument (0);
    // No error string is passed, so refusing must also work when the caller does not ask for the
    // reason.
    EXPECT_EQ (load (empty.build()), nullptr);
}

TEST (SoundFontLoader, SamplePositionsAreKeptInsideTheData)
{
    // The sine has 4000 points (at 0), its loop 200..4000; 46 silent points follow.
    constexpr unsigned count = 4046;
    struct Case
    {
        const char* what;
        // Edits the sample's header record, while offsets below holds generators for the
        // instrument zone; the two ways of moving a position are tested apart.
        std::function<void (Sf2Sample&)> header;
        std::vector<Sf2Generator> offsets;
        unsigned start, end, loopStart, loopEnd; // loopEnd inclusive; 0, 0 when it does not loop
    };

    // Header loop ends are exclusive, so 4000 becomes 3999. Generators 4, 12 and 45 move positions
    // in steps of 32768 points: an end of 4000 + 100 * 32768 is cut to 4046, and a loop start of
    // 200 - 32768 is raised to the region's start, 500. A loop of 1000 to 1001 shrinks to 1000,
    // 1000 and is dropped as 0, 0. The last case would wrap round in 32-bit arithmetic if offsets
    // were added carelessly.
    const Case cases[] = {
        { "as the header says", [] (Sf2Sample&) {}, {}, 0, 4000, 200, 3999 },
        { "end past the data", [] (Sf2Sample& s) { s.end = 1000000; }, {}, 0, count, 200, 3999 },
        { "loop end past the end", [] (Sf2Sample& s) { s.endLoop = 5000; }, {}, 0, 4000, 200, 3999 },
        { "loop reversed", [] (Sf2Sample& s) { s.startLoop = 3000, s.endLoop = 1000; }, {}, 0, 4000, 0, 0 },
        { "loop of one point", [] (Sf2Sample& s) { s.startLoop = 1000, s.endLoop = 1001; }, {}, 0, 4000, 0, 0 },
        { "start past the end", [] (Sf2Sample& s) { s.start = 4500; }, {}, 4000, 4000, 0, 0 },
        { "start moved before the data", [] (Sf2Sample&) {}, { sf2Gen (4, -8) }, 0, 4000, 200, 3999 },
        { "end moved far past the data", [] (Sf2Sample&) {}, { sf2Gen (12, 100) }, 0, count, 200, 3999 },
        { "loop moved before the start", [] (Sf2Sample&) {}, { sf2Gen (0, 500), sf2Gen (45, -1) }, 500, 4000, 500, 3999 },
        { "header offsets near 2^32", [] (Sf2Sample& s) { s.start = s.startLoop = 0xFFFFFFF0u; s.end = s.endLoop = 0xFFFFFFFFu; }, {}, count, count, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Sf2Builder font;
        const auto sine = font.addSine (100.0, 40, 44100, 60);
        c.header (font.samples[(size_t) sine]);
        auto offsets = c.offsets;
        // Generator 54 with value 1 turns continuous looping on; a zone without it does not loop.
        offsets.push_back (sf2Gen (54, 1));
        font.addPreset (0, 0, font.addInstrument (sine, offsets));
        const auto f = load (font.build());
        ASSERT_NE (f, nullptr);
        // Must hold before regions[0] is read below.
        ASSERT_EQ (f->presetList[0].regionCount, 1);
        const auto& r = f->presetList[0].regions[0];
        EXPECT_EQ (r.offset, c.start);
        EXPECT_EQ (r.end, c.end);
        EXPECT_EQ (r.loopStart, c.loopStart);
        EXPECT_EQ (r.loopEnd, c.loopEnd);

        // And it plays without reading outside the data.
        tsf_set_output (f.get(), TSF_MONO, 44100, 0.0f);
        // Key 127 on a sample rooted at 60 steps about 2^(67/12), or 48, points per output sample.
        // The 4096 samples rendered below therefore cover far more than the 4000 points and force
        // the render to meet the end or go round the loop many times. The output itself is not
        // compared.
        tsf_channel_note_on (f.get(), 0, 127, 1.0f);
        std::vector<float> out (4096);
        for (auto& v : f->voiceList)
            if (v.presetInUse >= 0)
                tsf_voice_render (f.get(), &v, out.data(), (int) out.size());
    }
}

/*  One preset zone over one instrument zone, each with a global zone, and
    the region they make. */
TEST (SoundFontLoader, ZonesCombineByTheGeneratorModel)
{
    struct Case
    {
        const char* what;
        std::vector<Sf2Generator> presetGlobal, presetLocal, instGlobal, instLocal;
        std::function<void (const tsf_region&)> check;
        // False when the zones must give no region; check is then null and must not be called.
        bool sounds = true;
        std::uint8_t originalPitch = 60;
        std::int8_t pitchCorrection = 0;
    };

    // Timecents to seconds: 0 is 1 s, 1200 is 2 s, and -9600 is 2^-8, about 0.004 s.
    const auto seconds = [] (double tc) { return (float) std::pow (2.0, tc / 1200.0); };
    // Within one level a local value replaces the global one; between levels the preset's value is
    // added to the instrument's. So attack 1200 + 2400 = 3600 timecents is 8 s, and with no
    // instrument value the default -12000 + 2400 gives -9600. Ranges intersect instead of adding.
    // A transpose of 100 + 100 is clamped to 120. Volume sustain is an attenuation, 200 centibels
    // = 20 dB = gain 0.1, while modulation sustain is a decrease in tenths of a percent, 600
    // leaving 0.4.
    const Case cases[] = {
        { "preset offset over the instrument default", {}, { sf2Gen (34, 2400) }, {}, {},
          [&] (const tsf_region& r) { EXPECT_NEAR (r.ampEnv.attack, seconds (-9600), 1e-6); } },
        { "preset offset over an instrument value", {}, { sf2Gen (34, 2400) }, {}, { sf2Gen (34, 1200) },
          [&] (const tsf_region& r) { EXPECT_NEAR (r.ampEnv.attack, 8.0f, 1e-4); } },
        { "instrument global value under a local zone without it", {}, {}, { sf2Gen (38, 0) }, {},
          [] (const tsf_region& r) { EXPECT_NEAR (r.ampEnv.release, 1.0f, 1e-6); } },
        { "instrument local replaces its global", {}, {}, { sf2Gen (38, 0) }, { sf2Gen (38, 1200) },
          [] (const tsf_region& r) { EXPECT_NEAR (r.ampEnv.release, 2.0f, 1e-6); } },
        { "preset local replaces the preset global", { sf2Gen (51, 12) }, { sf2Gen (51, 2) }, {}, {},
          [] (const tsf_region& r) { EXPECT_EQ (r.transpose, 2); } },
        { "preset global offset applies", { sf2Gen (51, 12) }, {}, {}, { sf2Gen (51, 1) },
          [] (const tsf_region& r) { EXPECT_EQ (r.transpose, 13); } },
        { "sums clamped to the useful range", {}, { sf2Gen (51, 100) }, {}, { sf2Gen (51, 100) },
          [] (const tsf_region& r) { EXPECT_EQ (r.transpose, 120); } },
        { "key ranges intersect", {}, { sf2Range (43, 60, 72) }, {}, { sf2Range (43, 0, 64) },
          [] (const tsf_region& r) { EXPECT_EQ (r.loKey, 60); EXPECT_EQ (r.hiKey, 64); } },
        { "a global key range applies", { sf2Range (43, 10, 20) }, {}, {}, {},
          [] (const tsf_region& r) { EXPECT_EQ (r.loKey, 10); EXPECT_EQ (r.hiKey, 20); } },
        { "velocity ranges intersect after a key range", {}, { sf2Range (43, 0, 127), sf2Range (44, 50, 100) }, {}, { sf2Range (44, 90, 127) },
          [] (const tsf_region& r) { EXPECT_EQ (r.loVel, 90); EXPECT_EQ (r.hiVel, 100); } },
        { "disjoint key ranges make no region", {}, { sf2Range (43, 60, 72) }, {}, { sf2Range (43, 0, 59) }, nullptr, false },
        { "a key range after another generator is ignored", {}, {}, {}, { sf2Gen (51, 1), sf2Range (43, 60, 61) },
          [] (const tsf_region& r) { EXPECT_EQ (r.loKey, 0); EXPECT_EQ (r.hiKey, 127); } },
        { "instrument-only generators are ignored in presets", {}, { sf2Gen (58, 40), sf2Gen (54, 1), sf2Gen (0, 10) }, {}, {},
          [] (const tsf_region& r) { EXPECT_EQ (r.pitchKeyCenter, 60); EXPECT_EQ (r.loopMode, TSF_LOOP_NONE); EXPECT_EQ (r.offset, 0u); } },
        { "overriding root key and the sample's correction", {}, {}, {}, { sf2Gen (58, 72), sf2Gen (52, 10) },
          [] (const tsf_region& r) { EXPECT_EQ (r.pitchKeyCenter, 72); EXPECT_EQ (r.tune, 10 - 4); }, true, 60, -4 },
        { "an unpitched sample plays at key 60", {}, {}, {}, {},
          [] (const tsf_region& r) { EXPECT_EQ (r.pitchKeyCenter, 60); }, true, 255 },
        { "sample mode 3 loops until release", {}, {}, {}, { sf2Gen (54, 3) },
          [] (const tsf_region& r) { EXPECT_EQ (r.loopMode, TSF_LOOP_UNTIL_RELEASE); } },
        { "sustain in centibels becomes a gain", {}, {}, {}, { sf2Gen (37, 200), sf2Gen (29, 600) },
          [] (const tsf_region& r) { EXPECT_NEAR (r.ampEnv.sustain, 0.1f, 1e-6); EXPECT_NEAR (r.modEnv.sustain, 0.4f, 1e-6); } },
        { "1000 centibels of sustain is silence", {}, {}, {}, { sf2Gen (37, 1000) },
          [] (const tsf_region& r) { EXPECT_EQ (r.ampEnv.sustain, 0.0f); } },
        { "times below -11950 timecents are zero", {}, {}, {}, { sf2Gen (33, -32768), sf2Gen (26, -12000) },
          [] (const tsf_region& r) { EXPECT_EQ (r.ampEnv.delay, 0.0f); EXPECT_EQ (r.modEnv.attack, 0.0f); } },
        { "hold stays in timecents while key-scaled", {}, {}, {}, { sf2Gen (35, -7973), sf2Gen (39, 50) },
          [] (const tsf_region& r) { EXPECT_EQ (r.ampEnv.hold, -7973.0f); EXPECT_EQ (r.ampEnv.keynumToHold, 50.0f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Sf2Builder font;
        const auto sine = font.addSine (100.0, 40, 44100, c.originalPitch);
        font.samples[(size_t) sine].pitchCorrection = c.pitchCorrection;

        Sf2Instrument inst;
        // The global zone has to come first and carry no sample link; that is what makes it
        // global. It is added even when the case leaves it empty.
        inst.zones.push_back ({ c.instGlobal });
        auto local = c.instLocal;
        // The sample link (generator 53) closes the zone, because the format ignores generators
        // that follow it.
        local.push_back (sf2Gen (53, sine));
        inst.zones.push_back ({ local });
        font.instruments.push_back (inst);

        Sf2Preset preset;
        preset.zones.push_back ({ c.presetGlobal });
        auto presetLocal = c.presetLocal;
        // Generator 41 links the instrument and must likewise come last; 0 is the one instrument
        // pushed above.
        presetLocal.push_back (sf2Gen (41, 0));
        preset.zones.push_back ({ presetLocal });
        font.presets.push_back (preset);

        const auto f = load (font.build());
        ASSERT_NE (f, nullptr);
        // Disjoint ranges still leave a loadable file whose preset has zero regions, rather than a
        // refusal.
        ASSERT_EQ (f->presetList[0].regionCount, c.sounds ? 1 : 0);
        if (c.sounds)
            c.check (f->presetList[0].regions[0]);
    }
}

TEST (SoundFontLoader, ZonesLinkingNothingValidAreIgnored)
{
    Sf2Builder font;
    const auto sine = font.addSine (100.0, 40, 44100, 60);
    Sf2Instrument inst;
    inst.zones.push_back ({ { sf2Gen (53, sine) } });
    inst.zones.push_back ({ { sf2Gen (51, 5) } });          // no sample: ignored (not first, so not global)
    inst.zones.push_back ({ { sf2Gen (53, 7) } });          // a sample the file lacks
    font.instruments.push_back (inst);

    Sf2Preset preset;
    preset.zones.push_back ({ { sf2Gen (41, 0) } });
    // Uses an index that is out of range, so the loader must check the link before following it.
    preset.zones.push_back ({ { sf2Gen (41, 9) } });        // an instrument the file lacks
    font.presets.push_back (preset);

    // The copy becomes sample 1 with valid positions, so its type is the only reason to skip it.
    font.samples.push_back (font.samples[0]);
    font.samples.back().sampleType = 0x8001;                // a ROM sample: no points in the file
    // Added through font.instruments because inst was copied in above; changing inst now would
    // have no effect.
    font.instruments[0].zones.push_back ({ { sf2Gen (53, 1) } });

    const auto f = load (font.build());
    ASSERT_NE (f, nullptr);
    // Of four instrument zones and two preset zones, just the first pair links to something
    // usable.
    ASSERT_EQ (f->presetList[0].regionCount, 1);
    // The 5 semitones of the zone without a sample must not leak into the region that remains.
    EXPECT_EQ (f->presetList[0].regions[0].transpose, 0);
}
