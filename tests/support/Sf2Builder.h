#pragma once

// Small SoundFont 2 files made by the tests: a few samples, instruments and
// presets with exactly the generators a test needs, written in the format's
// byte layout (RIFF "sfbk", INFO, sdta/smpl, the nine pdta tables with their
// terminal records).

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace testkit
{
struct Sf2Generator
{
    std::uint16_t oper;
    std::uint16_t amount; // the raw 16 bits: a SHORT, a WORD or lo | hi << 8
};

/** A generator with a signed or index amount. */
Sf2Generator sf2Gen (int oper, int amount);
/** keyRange (43) or velRange (44) from lo to hi. */
Sf2Generator sf2Range (int oper, int lo, int hi);

struct Sf2Zone
{
    std::vector<Sf2Generator> generators; // in file order, the link last when there is one
};

struct Sf2Sample
{
    std::string name = "sample";
    std::uint32_t start = 0, end = 0, startLoop = 0, endLoop = 0, sampleRate = 44100;
    std::uint8_t originalPitch = 60;
    std::int8_t pitchCorrection = 0;
    std::uint16_t sampleType = 1;
};

struct Sf2Instrument
{
    std::string name = "instrument";
    std::vector<Sf2Zone> zones;
};

struct Sf2Preset
{
    std::string name = "preset";
    std::uint16_t program = 0, bank = 0;
    std::vector<Sf2Zone> zones;
};

struct Sf2Builder
{
    std::vector<std::int16_t> points;
    std::vector<Sf2Sample> samples;
    std::vector<Sf2Instrument> instruments;
    std::vector<Sf2Preset> presets;

    /** Chunk identifiers ("smpl", "phdr", ...) left out of the file. */
    std::set<std::string> omittedChunks;

    /** Appends a looped sine: periodPoints per cycle, `cycles` cycles, the
        loop over all but the first two, then the 46 silent points every
        sample needs; returns the sample's index. */
    int addSine (double periodPoints, int cycles, std::uint32_t sampleRate, int rootKey, float amplitude = 0.5f);

    /** Appends an instrument of one zone playing the sample with these
        generators before its sampleID; returns the instrument's index. */
    int addInstrument (int sampleIndex, std::vector<Sf2Generator> generators = {});

    /** Appends a preset of one zone playing the instrument. */
    int addPreset (int bank, int program, int instrumentIndex, std::vector<Sf2Generator> generators = {});

    std::vector<std::uint8_t> build() const;
};

/** A one-sine font: bank 0 program 0 playing a 440 Hz sine at key 69,
    looped continuously (sampleModes 1). */
Sf2Builder sineFont();
} // namespace testkit
