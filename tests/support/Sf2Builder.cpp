/*
 * Lays samples, instruments and presets out in memory as the bytes of a SoundFont 2 file. Each add
 * function appends one record and returns its index, which the next level takes as its link, so a
 * sample comes before its instrument and an instrument before its preset. build() leaves the
 * builder unchanged: it writes each table into a Writer of its own, wraps the tables as chunks,
 * and nests those in three lists inside one RIFF chunk.
 */
#include "support/Sf2Builder.h"

#include <cmath>
#include <cstring>

namespace testkit
{
namespace
{
    struct Writer
    {
        std::vector<std::uint8_t> bytes;

        // Low byte first, whatever the host's order: u32 (44000), which is 0xABE0, gives E0 AB 00
        // 00.
        void u8 (unsigned v) { bytes.push_back ((std::uint8_t) v); }
        void u16 (unsigned v) { u8 (v & 0xFF), u8 ((v >> 8) & 0xFF); }
        void u32 (std::uint32_t v) { u16 (v & 0xFFFF), u16 (v >> 16); }
        void id (const char* fourcc) { bytes.insert (bytes.end(), fourcc, fourcc + 4); }
        void name (const std::string& text)
        {
            // Records have a fixed size, so a name takes 20 bytes: a shorter one is filled up with
            // zeros, a longer one is cut and then has no closing zero.
            char field[20] {};
            std::memcpy (field, text.data(), std::min<size_t> (text.size(), 20));
            bytes.insert (bytes.end(), field, field + 20);
        }
        void append (const std::vector<std::uint8_t>& other) { bytes.insert (bytes.end(), other.begin(), other.end()); }
    };

    std::vector<std::uint8_t> chunk (const char* fourcc, const std::vector<std::uint8_t>& body)
    {
        Writer w;
        w.id (fourcc);
        w.u32 ((std::uint32_t) body.size());
        w.append (body);
        // The pad byte keeps the next chunk at an even offset and is not counted in the size: a
        // body of 5 bytes is written with size 5 and takes 14 bytes in all.
        if (body.size() % 2 != 0)
            w.u8 (0);
        return w.bytes;
    }

    std::vector<std::uint8_t> list (const char* type, const std::vector<std::uint8_t>& chunks)
    {
        Writer w;
        w.id (type);
        w.append (chunks);
        return chunk ("LIST", w.bytes);
    }

    /** The bag, modulator and generator tables of a list of zone lists. */
    template <typename Owner>
    void writeZones (const std::vector<Owner>& owners, Writer& bags, Writer& mods, Writer& gens)
    {
        // A bag stores only the index of its first generator; its end is where the next bag
        // starts. The count therefore runs on across all owners: zones of 2 and 1 generators give
        // bags 0 and 2, and the terminal bag 3.
        unsigned generatorCount = 0;
        for (const auto& owner : owners)
        {
            for (const auto& zone : owner.zones)
            {
                bags.u16 (generatorCount), bags.u16 (0);
                for (const auto& g : zone.generators)
                    gens.u16 (g.oper), gens.u16 (g.amount), ++generatorCount;
            }
        }
        bags.u16 (generatorCount), bags.u16 (0);
        // One empty generator and one empty modulator record of 10 bytes close their tables. No
        // zone writes modulators, which is why every bag's second index is 0.
        gens.u16 (0), gens.u16 (0);
        for (int k = 0; k < 10; ++k)
            mods.u8 (0);
    }
} // namespace

Sf2Generator sf2Gen (int oper, int amount)
{
    // The mask keeps a negative amount's low 16 bits: -100 becomes 0xFF9C.
    return { (std::uint16_t) oper, (std::uint16_t) (amount & 0xFFFF) };
}

Sf2Generator sf2Range (int oper, int lo, int hi)
{
    // The low key ends up first in the file: 36 to 60 gives 0x3C24, written as 24 3C.
    return { (std::uint16_t) oper, (std::uint16_t) ((lo & 0xFF) | ((hi & 0xFF) << 8)) };
}

int Sf2Builder::addSine (double periodPoints, int cycles, std::uint32_t sampleRate, int rootKey, float amplitude)
{
    Sf2Sample s;
    s.name = "sine";
    s.start = (std::uint32_t) points.size();
    const auto length = (int) std::lround (periodPoints * cycles);
    for (int i = 0; i < length; ++i)
        points.push_back ((std::int16_t) std::lround (32767.0 * amplitude * std::sin (2.0 * M_PI * i / periodPoints)));
    s.end = (std::uint32_t) points.size();
    // Positions count points from the start of the whole pool, and the ends are exclusive. With
    // 100 points per cycle and 40 cycles, the first sample spans 0 to 4000 and loops from 200,
    // over 38 whole cycles, so the wave joins itself in phase.
    s.startLoop = s.start + (std::uint32_t) std::lround (2 * periodPoints);
    s.endLoop = s.end;
    s.sampleRate = sampleRate;
    s.originalPitch = (std::uint8_t) rootKey;
    points.insert (points.end(), 46, 0);
    samples.push_back (s);
    return (int) samples.size() - 1;
}

int Sf2Builder::addInstrument (int sampleIndex, std::vector<Sf2Generator> generators)
{
    Sf2Instrument inst;
    // The link goes in after the caller's generators because the format wants it last in its zone.
    generators.push_back (sf2Gen (53, sampleIndex));
    inst.zones.push_back ({ generators });
    instruments.push_back (inst);
    return (int) instruments.size() - 1;
}

int Sf2Builder::addPreset (int bank, int program, int instrumentIndex, std::vector<Sf2Generator> generators)
{
    Sf2Preset preset;
    preset.bank = (std::uint16_t) bank;
    preset.program = (std::uint16_t) program;
    generators.push_back (sf2Gen (41, instrumentIndex));
    preset.zones.push_back ({ generators });
    presets.push_back (preset);
    return (int) presets.size() - 1;
}

std::vector<std::uint8_t> Sf2Builder::build() const
{
    // Only the chunks passed through add can be left out; the three lists are written even when
    // empty.
    const auto keep = [this] (const char* id) { return omittedChunks.count (id) == 0; };
    const auto add = [&keep] (Writer& out, const char* id, const std::vector<std::uint8_t>& body)
    {
        if (keep (id))
            out.append (chunk (id, body));
    };

    Writer info;
    {
        Writer ifil;
        ifil.u16 (2), ifil.u16 (1);
        add (info, "ifil", ifil.bytes);
        // Both texts bring their own zeros up to an even length, so chunk() pads neither.
        add (info, "isng", { 'E', 'M', 'U', '8', '0', '0', '0', 0 });
        add (info, "INAM", { 'T', 'e', 's', 't', 0, 0 });
    }

    Writer sdta;
    {
        Writer smpl;
        for (auto p : points)
            smpl.u16 ((std::uint16_t) p);
        add (sdta, "smpl", smpl.bytes);
    }

    Writer phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
    // As with the bags, a header holds just its first zone's index, and the terminal header marks
    // the last one's end. This counter must follow the same order as writeZones().
    unsigned bagIndex = 0;
    for (const auto& p : presets)
    {
        phdr.name (p.name), phdr.u16 (p.program), phdr.u16 (p.bank), phdr.u16 (bagIndex);
        phdr.u32 (0), phdr.u32 (0), phdr.u32 (0);
        bagIndex += (unsigned) p.zones.size();
    }
    phdr.name ("EOP"), phdr.u16 (0), phdr.u16 (0), phdr.u16 (bagIndex), phdr.u32 (0), phdr.u32 (0), phdr.u32 (0);
    writeZones (presets, pbag, pmod, pgen);

    // Instruments have bag tables of their own, so their indices start again at 0.
    bagIndex = 0;
    for (const auto& i : instruments)
    {
        inst.name (i.name), inst.u16 (bagIndex);
        bagIndex += (unsigned) i.zones.size();
    }
    inst.name ("EOI"), inst.u16 (bagIndex);
    writeZones (instruments, ibag, imod, igen);

    for (const auto& s : samples)
    {
        shdr.name (s.name), shdr.u32 (s.start), shdr.u32 (s.end), shdr.u32 (s.startLoop), shdr.u32 (s.endLoop);
        shdr.u32 (s.sampleRate), shdr.u8 (s.originalPitch), shdr.u8 ((std::uint8_t) s.pitchCorrection);
        shdr.u16 (0), shdr.u16 (s.sampleType);
    }
    shdr.name ("EOS");
    // With the 20 bytes of the name, these zeros make up the 46 bytes of a sample record.
    for (int k = 0; k < 26; ++k)
        shdr.u8 (0);

    Writer pdta;
    add (pdta, "phdr", phdr.bytes), add (pdta, "pbag", pbag.bytes), add (pdta, "pmod", pmod.bytes);
    add (pdta, "pgen", pgen.bytes), add (pdta, "inst", inst.bytes), add (pdta, "ibag", ibag.bytes);
    add (pdta, "imod", imod.bytes), add (pdta, "igen", igen.bytes), add (pdta, "shdr", shdr.bytes);

    Writer form;
    form.id ("sfbk");
    form.append (list ("INFO", info.bytes));
    form.append (list ("sdta", sdta.bytes));
    form.append (list ("pdta", pdta.bytes));
    return chunk ("RIFF", form.bytes);
}

Sf2Builder sineFont()
{
    Sf2Builder font;
    // 100 points per cycle at 44000 Hz: 440 Hz at the root key 69.
    const auto sine = font.addSine (100.0, 40, 44000, 69);
    // addSine() only stores the loop's bounds; this generator (sampleModes 1) is what asks a
    // player to use them.
    const auto inst = font.addInstrument (sine, { sf2Gen (54, 1) });
    font.addPreset (0, 0, inst);
    return font;
}
} // namespace testkit
