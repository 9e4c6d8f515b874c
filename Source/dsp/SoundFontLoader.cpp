// Reading a SoundFont 2 file into a font: the RIFF chunks, the preset,
// instrument and sample tables, and the generator model that turns zones
// into regions.
#include "dsp/SoundFontEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
//==============================================================================
// Limits that keep a crafted file from making the loader allocate or work
// without bound. Real General MIDI fonts stay far below them.
constexpr std::size_t maxFileBytes = std::size_t (1) << 30;
constexpr std::size_t maxRegions = std::size_t (1) << 18;
constexpr std::size_t maxZones = std::size_t (1) << 18;
constexpr int guardPoints = 4; // silent points after the data, read by the interpolation

std::uint16_t readU16 (const std::uint8_t* p) noexcept { return (std::uint16_t) (p[0] | (p[1] << 8)); }
std::int16_t readI16 (const std::uint8_t* p) noexcept { return (std::int16_t) readU16 (p); }
std::uint32_t readU32 (const std::uint8_t* p) noexcept
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

struct LoadError
{
    std::string reason;
};

[[noreturn]] void fail (const std::string& reason) { throw LoadError { reason }; }

//==============================================================================
// RIFF chunks

struct Chunk
{
    char id[5] {};
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;

    bool is (const char* fourcc) const noexcept { return std::memcmp (id, fourcc, 4) == 0; }
};

/** The chunks back to back in [begin, end): each header and body must lie
    inside, odd sizes are followed by a pad byte (which a last chunk may lack). */
class ChunkList
{
public:
    ChunkList (const std::uint8_t* b, const std::uint8_t* e, const char* what) : pos (b), end (e), context (what) {}

    bool next (Chunk& chunk)
    {
        if (pos == end)
            return false;
        if (end - pos < 8)
            fail (std::string ("truncated chunk header in '") + context + "'");

        std::memcpy (chunk.id, pos, 4);
        // Identifiers start with a character above the space and below 'z'.
        if (chunk.id[0] <= ' ' || chunk.id[0] >= 'z')
            fail (std::string ("invalid chunk identifier in '") + context + "'");

        chunk.size = readU32 (pos + 4);
        chunk.data = pos + 8;
        if (chunk.size > (std::size_t) (end - chunk.data))
            fail (std::string ("chunk '") + chunk.id + "' runs past the end of '" + context + "'");

        pos = chunk.data + chunk.size;
        if ((chunk.size & 1) != 0 && pos != end)
            ++pos;
        return true;
    }

private:
    const std::uint8_t* pos;
    const std::uint8_t* end;
    const char* context;
};

/** A LIST chunk's type and contents. */
bool listType (const Chunk& chunk, const char* type)
{
    if (! chunk.is ("LIST"))
        return false;
    if (chunk.size < 4)
        fail ("truncated LIST chunk");
    return std::memcmp (chunk.data, type, 4) == 0;
}

//==============================================================================
// The nine tables of "pdta"

struct Table
{
    const std::uint8_t* data = nullptr;
    std::size_t count = 0;
    std::size_t recordSize = 0;

    const std::uint8_t* operator[] (std::size_t i) const noexcept { return data + i * recordSize; }
};

struct Tables
{
    Table phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
};

struct TableLayout
{
    const char* id;
    Table Tables::*table;
    std::size_t recordSize;
    std::size_t minimumCount;
};

constexpr std::array<TableLayout, 9> tableLayouts { {
    { "phdr", &Tables::phdr, 38, 2 }, { "pbag", &Tables::pbag, 4, 1 },  { "pmod", &Tables::pmod, 10, 1 },
    { "pgen", &Tables::pgen, 4, 1 },  { "inst", &Tables::inst, 22, 2 }, { "ibag", &Tables::ibag, 4, 1 },
    { "imod", &Tables::imod, 10, 1 }, { "igen", &Tables::igen, 4, 1 },  { "shdr", &Tables::shdr, 46, 2 },
} };

/** Header i owns bags [index(i), index(i + 1)): the indexes must not fall
    and must stay inside the bag table. */
void checkIndexes (const Table& headers, std::size_t offset, const Table& targets, const char* what)
{
    std::uint16_t previous = 0;
    for (std::size_t i = 0; i < headers.count; ++i)
    {
        const auto index = readU16 (headers[i] + offset);
        if (index < previous || index >= targets.count)
            fail (std::string ("'") + what + "' indexes are out of order or out of range");
        previous = index;
    }
}

//==============================================================================
// Generators

enum Gen
{
    startAddrsOffset = 0, endAddrsOffset = 1, startloopAddrsOffset = 2, endloopAddrsOffset = 3,
    startAddrsCoarseOffset = 4, modLfoToPitch = 5, vibLfoToPitch = 6, modEnvToPitch = 7,
    initialFilterFc = 8, initialFilterQ = 9, modLfoToFilterFc = 10, modEnvToFilterFc = 11,
    endAddrsCoarseOffset = 12, modLfoToVolume = 13, pan = 17,
    delayModLFO = 21, freqModLFO = 22, delayVibLFO = 23, freqVibLFO = 24,
    delayModEnv = 25, attackModEnv = 26, holdModEnv = 27, decayModEnv = 28, sustainModEnv = 29, releaseModEnv = 30,
    keynumToModEnvHold = 31, keynumToModEnvDecay = 32,
    delayVolEnv = 33, attackVolEnv = 34, holdVolEnv = 35, decayVolEnv = 36, sustainVolEnv = 37, releaseVolEnv = 38,
    keynumToVolEnvHold = 39, keynumToVolEnvDecay = 40,
    instrument = 41, keyRange = 43, velRange = 44, startloopAddrsCoarseOffset = 45,
    initialAttenuation = 48, endloopAddrsCoarseOffset = 50, coarseTune = 51, fineTune = 52,
    sampleID = 53, sampleModes = 54, scaleTuning = 56, exclusiveClass = 57, overridingRootKey = 58,
    numGenerators = 61
};

/** Generators that only instruments may set (sample positions, modes and
    substitutions); a preset that sets them is ignored for those. */
bool isInstrumentOnly (int g) noexcept
{
    switch (g)
    {
        case startAddrsOffset: case endAddrsOffset: case startloopAddrsOffset: case endloopAddrsOffset:
        case startAddrsCoarseOffset: case endAddrsCoarseOffset: case startloopAddrsCoarseOffset:
        case endloopAddrsCoarseOffset: case 46: case 47: case sampleModes: case exclusiveClass: case overridingRootKey:
            return true;
        default:
            return false;
    }
}

bool isUnused (int g) noexcept
{
    return g == 14 || (g >= 18 && g <= 20) || g == 42 || g == 49 || g == 55 || g == 59 || g == 60 || g >= numGenerators;
}

/** Values that a preset adds to its instrument's. */
bool isAdditive (int g) noexcept
{
    return ! isUnused (g) && ! isInstrumentOnly (g) && g != instrument && g != keyRange && g != velRange && g != sampleID;
}

struct GenRange
{
    int lo, hi;
};

/** The useful range of each value after the preset's offset is added. */
GenRange usefulRange (int g) noexcept
{
    switch (g)
    {
        case modLfoToPitch: case vibLfoToPitch: case modEnvToPitch: case modLfoToFilterFc: case modEnvToFilterFc:
            return { -12000, 12000 };
        case initialFilterFc: return { 1500, 13500 };
        case initialFilterQ: return { 0, 960 };
        case modLfoToVolume: return { -960, 960 };
        case 15: case 16: return { 0, 1000 };
        case pan: return { -500, 500 };
        case delayModLFO: case delayVibLFO: case delayModEnv: case holdModEnv: case delayVolEnv: case holdVolEnv:
            return { -12000, 5000 };
        case freqModLFO: case freqVibLFO: return { -16000, 4500 };
        case attackModEnv: case decayModEnv: case releaseModEnv: case attackVolEnv: case decayVolEnv: case releaseVolEnv:
            return { -12000, 8000 };
        case sustainModEnv: return { 0, 1000 };
        case sustainVolEnv: case initialAttenuation: return { 0, 1440 };
        case keynumToModEnvHold: case keynumToModEnvDecay: case keynumToVolEnvHold: case keynumToVolEnvDecay:
            return { -1200, 1200 };
        case coarseTune: return { -120, 120 };
        case fineTune: return { -99, 99 };
        case scaleTuning: return { 0, 1200 };
        case exclusiveClass: return { 0, 127 };
        case overridingRootKey: return { -1, 127 };
        default: return { -32768, 65535 };
    }
}

/** The generators of one zone as the file sets them. */
struct Zone
{
    std::array<std::int32_t, numGenerators> amount {};
    std::uint64_t setMask = 0;
    std::uint8_t keyLo = 0, keyHi = 127, velLo = 0, velHi = 127;
    bool hasKeyRange = false, hasVelRange = false;
    int link = -1; // instrument (preset zones) or sample (instrument zones); -1 when the zone has none

    bool isSet (int g) const noexcept { return (setMask >> g) & 1u; }
    std::int32_t operator[] (int g) const noexcept { return amount[(std::size_t) g]; }

    void set (int g, std::int32_t value) noexcept
    {
        amount[(std::size_t) g] = value;
        setMask |= std::uint64_t (1) << g;
    }
};

/** Reads the generators [first, last) of one zone, by the format's order
    rules: the key range only first, the velocity range only after nothing or
    the key range, the instrument or sample last (anything after it ignored). */
Zone readZone (const Table& gens, std::size_t first, std::size_t last, bool presetLevel)
{
    Zone zone;
    const int linkGen = presetLevel ? instrument : sampleID;
    bool lastWasKeyRange = false;

    for (auto k = first; k < last; ++k)
    {
        const auto* record = gens[k];
        const int g = readU16 (record);
        const auto position = k - first;
        const bool afterKeyRange = lastWasKeyRange;
        lastWasKeyRange = false;

        if (g == keyRange || g == velRange)
        {
            const auto lo = record[2], hi = record[3];
            if (g == keyRange && position == 0)
            {
                zone.keyLo = lo, zone.keyHi = hi, zone.hasKeyRange = true;
                lastWasKeyRange = true;
            }
            else if (g == velRange && (position == 0 || (position == 1 && afterKeyRange)))
            {
                zone.velLo = lo, zone.velHi = hi, zone.hasVelRange = true;
            }
            continue;
        }

        if (g == linkGen)
        {
            zone.link = readU16 (record + 2);
            break;
        }

        if (isUnused (g) || g == instrument || g == sampleID || (presetLevel && isInstrumentOnly (g)))
            continue;

        zone.set (g, g == sampleModes ? (std::int32_t) readU16 (record + 2) : (std::int32_t) readI16 (record + 2));
    }
    return zone;
}

/** A preset's or instrument's zones: the global zone (when the first of
    several zones links nothing) and the local zones that link something;
    other zones are ignored. */
struct ZoneSet
{
    Zone global;
    std::vector<Zone> local;
};

ZoneSet readZones (const Table& bags, const Table& gens, std::size_t firstBag, std::size_t lastBag, bool presetLevel)
{
    ZoneSet set;
    for (auto z = firstBag; z < lastBag; ++z)
    {
        auto zone = readZone (gens, readU16 (bags[z]), readU16 (bags[z + 1]), presetLevel);
        if (zone.link >= 0)
            set.local.push_back (zone);
        else if (z == firstBag && lastBag - firstBag > 1)
            set.global = zone;
    }
    return set;
}

/** The instrument-level values: the defaults, replaced by the global zone,
    replaced by the local zone. */
std::array<std::int32_t, numGenerators> instrumentValues (const Zone& global, const Zone& local)
{
    std::array<std::int32_t, numGenerators> v {};
    for (auto g : { delayModLFO, delayVibLFO, delayModEnv, attackModEnv, holdModEnv, decayModEnv, releaseModEnv,
                    delayVolEnv, attackVolEnv, holdVolEnv, decayVolEnv, releaseVolEnv })
        v[(std::size_t) g] = -12000;
    v[initialFilterFc] = 13500;
    v[scaleTuning] = 100;
    v[overridingRootKey] = -1;

    for (int g = 0; g < numGenerators; ++g)
    {
        if (global.isSet (g) && g != sampleModes) // sample modes never come from a global zone
            v[(std::size_t) g] = global[g];
        if (local.isSet (g))
            v[(std::size_t) g] = local[g];
    }
    return v;
}

float timecentsToSeconds (std::int32_t tc) noexcept
{
    return tc < -11950 ? 0.0f : (float) std::pow (2.0, tc / 1200.0);
}

tsf_envelope makeEnvelope (const std::array<std::int32_t, numGenerators>& v, int firstGen, bool amplitude)
{
    // The eight generators of an envelope follow each other: delay, attack,
    // hold, decay, sustain, release, key-to-hold, key-to-decay.
    const auto at = [&] (int offset) { return v[(std::size_t) (firstGen + offset)]; };
    tsf_envelope e;
    e.delay = timecentsToSeconds (at (0));
    e.attack = timecentsToSeconds (at (1));
    e.keynumToHold = (float) at (6);
    e.keynumToDecay = (float) at (7);
    e.hold = e.keynumToHold != 0 ? (float) at (2) : timecentsToSeconds (at (2));
    e.decay = e.keynumToDecay != 0 ? (float) at (3) : timecentsToSeconds (at (3));
    e.release = timecentsToSeconds (at (5));

    const auto sustain = at (4);
    if (amplitude)
        e.sustain = (sustain < 0 || sustain >= 1000) ? 0.0f : (float) std::pow (10.0, -sustain / 200.0);
    else
        e.sustain = sustain < 0 ? 0.0f : std::max (0.0f, 1.0f - (float) sustain / 1000.0f);
    return e;
}

//==============================================================================
struct SampleHeader
{
    std::uint32_t start, end, startLoop, endLoop, sampleRate;
    std::uint8_t originalPitch;
    std::int8_t pitchCorrection;
    std::uint16_t sampleType;
};

SampleHeader readSampleHeader (const std::uint8_t* p) noexcept
{
    return { readU32 (p + 20), readU32 (p + 24), readU32 (p + 28), readU32 (p + 32), readU32 (p + 36),
             p[40], (std::int8_t) p[41], readU16 (p + 44) };
}

/** The region of one instrument zone under one preset zone, or false when
    the pair does not sound (ranges do not meet, no usable sample). */
bool makeRegion (const Zone& presetGlobal, const Zone& presetLocal, const Zone& instGlobal, const Zone& instLocal,
                 const Tables& t, unsigned sampleCount, tsf_region& r)
{
    // Ranges intersect: local, else global, else everything, at each level.
    const auto& pKey = presetLocal.hasKeyRange ? presetLocal : presetGlobal;
    const auto& pVel = presetLocal.hasVelRange ? presetLocal : presetGlobal;
    const auto& iKey = instLocal.hasKeyRange ? instLocal : instGlobal;
    const auto& iVel = instLocal.hasVelRange ? instLocal : instGlobal;
    r.loKey = std::max (pKey.keyLo, iKey.keyLo);
    r.hiKey = std::min<int> ({ pKey.keyHi, iKey.keyHi, 127 });
    r.loVel = std::max (pVel.velLo, iVel.velLo);
    r.hiVel = std::min<int> ({ pVel.velHi, iVel.velHi, 127 });
    if (r.loKey > r.hiKey || r.loVel > r.hiVel)
        return false;

    const auto sampleIndex = (std::size_t) instLocal.link;
    if (sampleIndex + 1 >= t.shdr.count)
        return false;
    const auto header = readSampleHeader (t.shdr[sampleIndex]);
    if ((header.sampleType & 0x8000) != 0) // ROM samples have no points in this file
        return false;

    auto v = instrumentValues (instGlobal, instLocal);
    for (int g = 0; g < numGenerators; ++g)
    {
        if (! isAdditive (g))
            continue;
        auto offset = presetGlobal.isSet (g) ? presetGlobal[g] : 0;
        if (presetLocal.isSet (g))
            offset = presetLocal[g];
        v[(std::size_t) g] += offset;
    }
    for (int g = 0; g < numGenerators; ++g)
    {
        const auto range = usefulRange (g);
        v[(std::size_t) g] = std::clamp (v[(std::size_t) g], range.lo, range.hi);
    }

    // Sample positions: the header's plus the offsets, kept inside the data so
    // that start <= loop start < loop end <= end <= sample count.
    const auto position = [&v] (std::uint32_t base, int fine, int coarse)
    { return (std::int64_t) base + v[(std::size_t) fine] + 32768 * (std::int64_t) v[(std::size_t) coarse]; };
    const auto end = std::clamp<std::int64_t> (position (header.end, endAddrsOffset, endAddrsCoarseOffset), 0, sampleCount);
    const auto start = std::clamp<std::int64_t> (position (header.start, startAddrsOffset, startAddrsCoarseOffset), 0, end);
    const auto loopStart = std::clamp<std::int64_t> (
        position (header.startLoop, startloopAddrsOffset, startloopAddrsCoarseOffset), start, end);
    const auto loopEnd = std::clamp<std::int64_t> (
        position (header.endLoop, endloopAddrsOffset, endloopAddrsCoarseOffset), start, end);

    r.offset = (unsigned) start;
    r.end = (unsigned) end;
    // The engine keeps the loop's last point; a loop of fewer than two points does not loop.
    if (loopEnd - 1 > loopStart)
    {
        r.loopStart = (unsigned) loopStart;
        r.loopEnd = (unsigned) (loopEnd - 1);
    }

    switch (v[sampleModes] & 3)
    {
        case 1: r.loopMode = TSF_LOOP_CONTINUOUS; break;
        case 3: r.loopMode = TSF_LOOP_UNTIL_RELEASE; break;
        default: r.loopMode = TSF_LOOP_NONE; break;
    }

    r.sampleRate = header.sampleRate == 0 ? 44100u : std::clamp<std::uint32_t> (header.sampleRate, 400, 192000);
    r.transpose = v[coarseTune];
    r.tune = v[fineTune] + header.pitchCorrection;
    r.pitchKeyCenter = v[overridingRootKey] >= 0 ? v[overridingRootKey]
                                                  : (header.originalPitch <= 127 ? header.originalPitch : 60);
    r.pitchKeyTrack = v[scaleTuning];
    r.pan = (float) v[pan] / 1000.0f;
    r.attenuation = (float) v[initialAttenuation] / 10.0f;
    r.exclusiveClass = v[exclusiveClass];
    r.ampEnv = makeEnvelope (v, delayVolEnv, true);
    r.modEnv = makeEnvelope (v, delayModEnv, false);
    r.initialFilterFc = v[initialFilterFc];
    r.initialFilterQ = v[initialFilterQ];
    r.modEnvToPitch = v[modEnvToPitch];
    r.modEnvToFilterFc = v[modEnvToFilterFc];
    r.modLfoToPitch = v[modLfoToPitch];
    r.modLfoToFilterFc = v[modLfoToFilterFc];
    r.modLfoToVolume = v[modLfoToVolume];
    r.delayModLfo = timecentsToSeconds (v[delayModLFO]);
    r.freqModLfo = v[freqModLFO];
    r.delayVibLfo = timecentsToSeconds (v[delayVibLFO]);
    r.freqVibLfo = v[freqVibLFO];
    r.vibLfoToPitch = v[vibLfoToPitch];
    return true;
}

//==============================================================================
bool isLittleEndian() noexcept
{
    const std::uint16_t one = 1;
    std::uint8_t first;
    std::memcpy (&first, &one, 1);
    return first == 1;
}

/** Parses the file's bytes. When storage holds them (data points at its
    start, with guardPoints words to spare after them), the font keeps it
    and reads its sample points where they lie, so a load takes no second
    copy of them. */
std::shared_ptr<tsf_font> parse (const std::uint8_t* data, std::size_t size, std::unique_ptr<std::int16_t[]>* storage)
{
    if (size > maxFileBytes)
        fail ("file too large");
    if (size < 12 || std::memcmp (data, "RIFF", 4) != 0 || std::memcmp (data + 8, "sfbk", 4) != 0)
        fail ("not a SoundFont 2 file (no RIFF 'sfbk' form)");
    const auto riffSize = readU32 (data + 4);
    if (riffSize < 4 || riffSize > size - 8)
        fail ("truncated file: the RIFF form runs past the end");

    // The form's chunks: LIST INFO (skipped), LIST sdta with smpl, LIST pdta
    // with the nine tables; anything else is skipped.
    Tables tables;
    std::array<bool, tableLayouts.size()> found {};
    Chunk smpl;
    bool hasSamples = false;

    ChunkList form (data + 12, data + 8 + riffSize, "sfbk");
    for (Chunk chunk; form.next (chunk);)
    {
        if (listType (chunk, "sdta"))
        {
            ChunkList list (chunk.data + 4, chunk.data + chunk.size, "sdta");
            for (Chunk sub; list.next (sub);)
                if (sub.is ("smpl") && ! hasSamples)
                    smpl = sub, hasSamples = true;
        }
        else if (listType (chunk, "pdta"))
        {
            ChunkList list (chunk.data + 4, chunk.data + chunk.size, "pdta");
            for (Chunk sub; list.next (sub);)
            {
                for (std::size_t k = 0; k < tableLayouts.size(); ++k)
                {
                    const auto& layout = tableLayouts[k];
                    if (! sub.is (layout.id) || found[k])
                        continue;
                    if (sub.size % layout.recordSize != 0)
                        fail (std::string ("'") + layout.id + "' is not a whole number of records");
                    auto& table = tables.*(layout.table);
                    table = { sub.data, sub.size / layout.recordSize, layout.recordSize };
                    if (table.count < layout.minimumCount)
                        fail (std::string ("'") + layout.id + "' has too few records");
                    found[k] = true;
                }
            }
        }
    }

    if (! hasSamples)
        fail ("missing chunk 'smpl'");
    for (std::size_t k = 0; k < tableLayouts.size(); ++k)
        if (! found[k])
            fail (std::string ("missing chunk '") + tableLayouts[k].id + "'");

    // Every index into the next table.
    checkIndexes (tables.phdr, 24, tables.pbag, "phdr");
    checkIndexes (tables.pbag, 0, tables.pgen, "pbag");
    checkIndexes (tables.pbag, 2, tables.pmod, "pbag");
    checkIndexes (tables.inst, 20, tables.ibag, "inst");
    checkIndexes (tables.ibag, 0, tables.igen, "ibag");
    checkIndexes (tables.ibag, 2, tables.imod, "ibag");

    if (tables.pbag.count > maxZones || tables.ibag.count > maxZones)
        fail ("too many zones");

    auto font = std::make_shared<tsf_font>();
    font->sampleCount = (unsigned) (smpl.size / 2);

    // Each instrument's zones, read once (the last inst record only ends the list).
    const auto numInstruments = tables.inst.count - 1;
    std::vector<ZoneSet> instruments (numInstruments);
    for (std::size_t i = 0; i < numInstruments; ++i)
        instruments[i] = readZones (tables.ibag, tables.igen, readU16 (tables.inst[i] + 20),
                                    readU16 (tables.inst[i + 1] + 20), false);

    const auto numPresets = tables.phdr.count - 1;
    std::vector<ZoneSet> presets (numPresets);
    std::size_t pairs = 0;
    for (std::size_t p = 0; p < numPresets; ++p)
    {
        presets[p] = readZones (tables.pbag, tables.pgen, readU16 (tables.phdr[p] + 24),
                                readU16 (tables.phdr[p + 1] + 24), true);
        for (const auto& zone : presets[p].local)
            if ((std::size_t) zone.link < numInstruments)
                pairs += instruments[(std::size_t) zone.link].local.size();
        if (pairs > maxRegions)
            fail ("too many regions");
    }

    std::vector<std::pair<std::size_t, int>> regionSpans; // first region and count of each preset
    font->regions.reserve (pairs);
    font->presets.resize (numPresets);
    for (std::size_t p = 0; p < numPresets; ++p)
    {
        const auto* record = tables.phdr[p];
        auto& preset = font->presets[p];
        for (int c = 0; c < 20 && record[c] != 0; ++c)
            preset.name[c] = (char) record[c];
        preset.program = readU16 (record + 20);
        preset.bank = readU16 (record + 22);

        const auto first = font->regions.size();
        for (const auto& presetZone : presets[p].local)
        {
            // An instrument the file does not have: the zone is ignored.
            if ((std::size_t) presetZone.link >= numInstruments)
                continue;
            const auto& inst = instruments[(std::size_t) presetZone.link];
            for (const auto& instZone : inst.local)
            {
                tsf_region region;
                if (makeRegion (presets[p].global, presetZone, inst.global, instZone, tables, font->sampleCount, region))
                    font->regions.push_back (region);
            }
        }
        regionSpans.emplace_back (first, (int) (font->regions.size() - first));
    }

    for (std::size_t p = 0; p < numPresets; ++p)
    {
        font->presets[p].regions = font->regions.data() + regionSpans[p].first;
        font->presets[p].regionCount = regionSpans[p].second;
    }
    std::stable_sort (font->presets.begin(), font->presets.end(), [] (const tsf_preset& a, const tsf_preset& b)
                      { return a.bank != b.bank ? a.bank < b.bank : a.program < b.program; });

    // 16-bit points as floats, followed by silent guard points.
    // The points last: their silent guard points overwrite what follows them.
    const auto count = (std::size_t) font->sampleCount;
    const auto offset = (std::size_t) (smpl.data - data);
    std::int16_t* points = nullptr;
    if (storage != nullptr && *storage != nullptr && offset % 2 == 0 && isLittleEndian())
    {
        font->storage = std::move (*storage);
        points = font->storage.get() + offset / 2;
    }
    else
    {
        // (Not zero-filled first: each point is written once.)
        font->storage.reset (new std::int16_t[count + guardPoints]);
        points = font->storage.get();
        for (std::size_t i = 0; i < count; ++i)
            points[i] = readI16 (smpl.data + 2 * i);
    }
    std::fill (points + count, points + count + guardPoints, std::int16_t (0));
    font->samples = points;

    return font;
}
} // namespace

//==============================================================================
namespace
{
std::shared_ptr<const tsf_font> load (const void* data, std::size_t size, std::unique_ptr<std::int16_t[]>* storage,
                                      std::string* error)
{
    try
    {
        if (data == nullptr)
            fail ("no data");
        return parse (static_cast<const std::uint8_t*> (data), size, storage);
    }
    catch (const LoadError& e)
    {
        if (error != nullptr)
            *error = e.reason;
    }
    catch (const std::bad_alloc&)
    {
        if (error != nullptr)
            *error = "out of memory";
    }
    return nullptr;
}
} // namespace

std::shared_ptr<const tsf_font> tsf_load_font (const void* data, std::size_t size, std::string* error)
{
    return load (data, size, nullptr, error);
}

tsf* tsf_load_memory (const void* data, std::size_t size, std::string* error)
{
    auto font = tsf_load_font (data, size, error);
    return font != nullptr ? tsf_create (std::move (font)) : nullptr;
}

tsf* tsf_load_filename (const char* path, std::string* error)
{
    const auto failWith = [error] (const char* reason) -> tsf*
    {
        if (error != nullptr)
            *error = reason;
        return nullptr;
    };

    if (path == nullptr)
        return failWith ("no file");
    std::FILE* file = std::fopen (path, "rb");
    if (file == nullptr)
        return failWith ("cannot open the file");

    // Read into word storage with room for the guard points, which the font
    // then keeps for its sample points.
    std::unique_ptr<std::int16_t[]> bytes;
    std::size_t size = 0;
    bool readAll = false;
    if (std::fseek (file, 0, SEEK_END) == 0)
    {
        const auto length = std::ftell (file);
        if (length >= 0 && (std::size_t) length <= maxFileBytes && std::fseek (file, 0, SEEK_SET) == 0)
        {
            try
            {
                size = (std::size_t) length;
                bytes.reset (new std::int16_t[size / 2 + 1 + guardPoints]);
                readAll = std::fread (bytes.get(), 1, size, file) == size;
            }
            catch (const std::bad_alloc&)
            {
                readAll = false;
            }
        }
        else if (length >= 0)
        {
            std::fclose (file);
            return failWith ("file too large");
        }
    }
    std::fclose (file);
    if (! readAll)
        return failWith ("cannot read the file");

    const auto* data = bytes.get();
    auto font = load (data, size, &bytes, error);
    return font != nullptr ? tsf_create (std::move (font)) : nullptr;
}

tsf* tsf_create (std::shared_ptr<const tsf_font> font)
{
    if (font == nullptr)
        return nullptr;
    auto* f = new tsf();
    f->presetList = font->presets.data();
    f->presetCount = (int) font->presets.size();
    f->sampleData = font->samples;
    f->shareCount = std::move (font);
    for (int c = 0; c < tsf_channels::maxChannels; ++c)
        tsf_channel_init (f, c);
    return f;
}

tsf* tsf_copy (const tsf* f)
{
    if (f == nullptr)
        return nullptr;
    auto* copy = tsf_create (f->shareCount);
    tsf_set_output (copy, f->outputLayout, (int) f->outputRate, f->masterGainDb);
    if (f->voiceLimit > 0)
        tsf_set_max_voices (copy, f->voiceLimit);
    return copy;
}

void tsf_close (tsf* f)
{
    // The font goes with the last engine that shares it.
    delete f;
}

int tsf_get_presetcount (const tsf* f)
{
    return f != nullptr ? f->presetCount : 0;
}

const char* tsf_get_presetname (const tsf* f, int presetIndex)
{
    return (f != nullptr && presetIndex >= 0 && presetIndex < f->presetCount) ? f->presetList[presetIndex].name : nullptr;
}

int tsf_get_presetindex (const tsf* f, int bank, int program)
{
    if (f == nullptr)
        return -1;
    for (int i = 0; i < f->presetCount; ++i)
        if (f->presetList[i].bank == bank && f->presetList[i].program == program)
            return i;
    return -1;
}
