#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/*  The SoundFont 2 engine behind the built-in General MIDI synthesiser.

    A file is read once into an immutable font: its presets, each with the
    regions that the format's generator model gives after combining preset and
    instrument zones (global zones, preset offsets added to instrument values,
    key and velocity ranges intersected), in engine units, and all sample
    points. The points stay 16-bit as in the file (rendering scales them by
    1 / 32767): a load then touches half the memory, which on a machine with
    costly page faults decides how long it takes. Engines made from the same font share it (tsf_copy), so
    a new engine for a new device rate does not read the file again.

    An engine (`tsf`) adds to the font the state of 16 MIDI channels and a
    pool of voices. A note-on starts one voice per matching region; each voice
    plays its sample through a DAHDSR amplitude envelope, a modulation
    envelope, a resonant low-pass and two LFOs, all updated once per control
    block of 64 samples. The caller renders voice by voice (tsf_voice_render)
    and mixes them itself.

    Everything read from the file is checked where it is read: chunk sizes lie
    inside the file, record counts inside their chunks, every index inside the
    table it points into, and every sample position inside the sample data
    (start <= loop start < loop end <= end <= sample count). A file that is not
    structurally sound is refused with a reason; nothing is ever read past the
    data given.

    Threads: loading, tsf_copy, tsf_close and the output settings run while
    no one renders (audio preparation). Everything else (notes, controllers,
    rendering) runs on one thread at a time, the audio thread, and allocates
    nothing once a voice limit is set. */

/** Sample layout of a rendered block. */
enum tsf_output_mode
{
    TSF_STEREO_INTERLEAVED = 0, // L R L R ...
    TSF_STEREO_BLOCKS = 1,      // all left samples, then all right samples
    TSF_MONO = 2
};

enum tsf_loop_mode
{
    TSF_LOOP_NONE = 0,
    TSF_LOOP_CONTINUOUS = 1,
    TSF_LOOP_UNTIL_RELEASE = 2
};

/** One envelope of a region: times in seconds, except hold and decay, which
    stay in timecents while their key-number scaling is set (they are then
    converted at note time). The amplitude envelope's sustain is a gain, the
    modulation envelope's a fraction of its peak. */
struct tsf_envelope
{
    float delay = 0, attack = 0, hold = 0, decay = 0, sustain = 1, release = 0;
    float keynumToHold = 0, keynumToDecay = 0; // timecents per key below 60
};

/** The sound of one key and velocity range: one instrument zone under one
    preset zone. Sample positions index the font's sample data; loopEnd is
    the last point of the loop, end is one past the last point played. */
struct tsf_region
{
    int loKey = 0, hiKey = 127, loVel = 0, hiVel = 127;
    tsf_loop_mode loopMode = TSF_LOOP_NONE;
    unsigned sampleRate = 44100;
    unsigned offset = 0, end = 0, loopStart = 0, loopEnd = 0;
    int transpose = 0;        // semitones
    int tune = 0;             // cents (fine tune plus the sample's correction)
    int pitchKeyCenter = 60;  // key at which the sample sounds at its own rate
    int pitchKeyTrack = 100;  // cents per key
    float pan = 0;            // -0.5 (left) .. 0.5 (right)
    float attenuation = 0;    // dB
    int exclusiveClass = 0;
    tsf_envelope ampEnv, modEnv;
    int initialFilterFc = 13500; // absolute cents
    int initialFilterQ = 0;      // centibels
    int modEnvToPitch = 0, modEnvToFilterFc = 0;             // cents
    int modLfoToPitch = 0, modLfoToFilterFc = 0;             // cents
    int modLfoToVolume = 0;                                   // centibels
    float delayModLfo = 0, delayVibLfo = 0;                   // seconds
    int freqModLfo = 0, freqVibLfo = 0;                       // absolute cents
    int vibLfoToPitch = 0;                                    // cents
};

struct tsf_preset
{
    char name[21] {};
    std::uint16_t program = 0, bank = 0;
    const tsf_region* regions = nullptr;
    int regionCount = 0;
};

/** What a file holds, once read: shared, never changed. */
struct tsf_font
{
    std::vector<tsf_preset> presets;  // sorted by bank, program, file order
    std::vector<tsf_region> regions;  // the presets' regions, back to back
    std::unique_ptr<std::int16_t[]> storage; // holds the points
    const std::int16_t* samples = nullptr;   // sampleCount points, then silent guard points
    unsigned sampleCount = 0;
};

enum tsf_envelope_stage
{
    TSF_STAGE_NONE = 0,
    TSF_STAGE_DELAY,
    TSF_STAGE_ATTACK,
    TSF_STAGE_HOLD,
    TSF_STAGE_DECAY,
    TSF_STAGE_SUSTAIN,
    TSF_STAGE_RELEASE,
    TSF_STAGE_DONE
};

struct tsf_voice_envelope
{
    int stage = TSF_STAGE_NONE;
    std::uint16_t velocity = 0;
    bool exponential = false, isAmpEnv = false;
    float value = 0, step = 0;
    int samplesLeft = 0;
    int stageSamples = 0; // length of the current stage
    tsf_envelope parameters;
};

struct tsf_voice_lowpass
{
    double qInv = 1, a0 = 0, a1 = 0, b1 = 0, b2 = 0, z1 = 0, z2 = 0;
    bool active = false;
};

struct tsf_voice_lfo
{
    int delaySamples = 0;
    float value = 0, increment = 0;
};

struct tsf_voice
{
    int presetInUse = -1; // -1: free
    int noteKey = 0;
    int channelIndex = -1;
    const tsf_region* region = nullptr;
    double pitchCents = 0, rateFactor = 1;
    double readPosition = 0;
    float gainDb = 0, leftGain = 0, rightGain = 0;
    unsigned noteOrder = 0;
    unsigned loopFrom = 0, loopTo = 0;
    tsf_voice_envelope ampEnv, modEnv;
    tsf_voice_lowpass lowpass;
    tsf_voice_lfo modLfo, vibLfo;
    bool heldBySustain = false;
    double pitchRatio = 1; // source points per output sample while the pitch is not modulated
};

struct tsf_channel
{
    std::uint16_t presetSlot = 0, bankNumber = 0, wheel = 8192, panValue = 8192;
    std::uint16_t volumeValue = 16383, expressionValue = 16383, parameterNumber = 0xFFFF;
    std::uint16_t dataAndSustain = 0; // data entry value in bits 0-13, sustain pedal in bit 14
    float panShift = 0, channelGainDb = 0, bendRange = 2, tuningSemitones = 0;
};

/** The MIDI channels: all 16 exist from the engine's creation. */
struct tsf_channels
{
    static constexpr int maxChannels = 16;
    int channelCount = 0;
    int activeChannel = 0;
    tsf_channel channels[maxChannels];
};

struct tsf
{
    const tsf_preset* presetList = nullptr;
    const std::int16_t* sampleData = nullptr; // the file's 16-bit points; rendering scales them by 1 / 32767
    std::vector<tsf_voice> voiceList;
    tsf_channels channelList;
    int presetCount = 0;
    int voiceCount = 0;
    int voiceLimit = 0; // 0: the voice list grows as notes need (never while a limit is set)
    unsigned noteCounter = 0;
    tsf_output_mode outputLayout = TSF_STEREO_INTERLEAVED;
    float outputRate = 44100.0f;
    float masterGainDb = 0.0f;
    std::shared_ptr<const tsf_font> shareCount; // the font, shared by every engine made from it
};

//==============================================================================
// Loading

/** Reads a SoundFont 2 file ("rb"). nullptr when it cannot be opened or is not
    a sound SoundFont 2 file; error then says why. */
tsf* tsf_load_filename (const char* path, std::string* error = nullptr);

/** Reads a SoundFont 2 file held in memory (never past size bytes). */
tsf* tsf_load_memory (const void* data, std::size_t size, std::string* error = nullptr);

/** Parses without making an engine: the font, or nullptr with error set. */
std::shared_ptr<const tsf_font> tsf_load_font (const void* data, std::size_t size, std::string* error = nullptr);

/** A new engine on an already loaded font, with fresh channels and no voices. */
tsf* tsf_create (std::shared_ptr<const tsf_font> font);

/** A new engine sharing f's font (not reading anything again), with f's output
    settings and voice limit, fresh channels and silent voices. */
tsf* tsf_copy (const tsf* f);

/** Frees the engine; the font goes with its last engine. nullptr is allowed. */
void tsf_close (tsf* f);

//==============================================================================
// Output settings (while no one renders)

void tsf_set_output (tsf* f, tsf_output_mode layout, int sampleRate, float globalGainDb);

/** Makes exactly maxVoices voices, all free, and fixes that limit: from then
    on starting notes and rendering allocate nothing. */
bool tsf_set_max_voices (tsf* f, int maxVoices);

//==============================================================================
// Presets

int tsf_get_presetcount (const tsf* f);
const char* tsf_get_presetname (const tsf* f, int presetIndex);

/** Index of the first preset of this bank and program, or -1. */
int tsf_get_presetindex (const tsf* f, int bank, int program);

//==============================================================================
// Channels (channel index 0..15; anything else is ignored)

/** The channel, or nullptr for an index outside 0..15. */
tsf_channel* tsf_channel_init (tsf* f, int channel);

/** velocity 0..1; 0 is a note-off. */
void tsf_channel_note_on (tsf* f, int channel, int key, float velocity);
void tsf_channel_note_off (tsf* f, int channel, int key);

/** Controller number and value 0..127: bank select, volume, expression, pan,
    data entry, RPN/NRPN, sustain, all sound off, reset, all notes off. */
void tsf_channel_midi_control (tsf* f, int channel, int controller, int value);

/** Selects the channel's preset from its bank and the program, with the
    drum fallbacks when drums is set; the channel keeps its preset when
    nothing is found. */
void tsf_channel_set_presetnumber (tsf* f, int channel, int program, bool drums);

/** Pitch wheel 0..16383, 8192 the centre. */
void tsf_channel_set_pitchwheel (tsf* f, int channel, int wheel);
void tsf_channel_set_pitchrange (tsf* f, int channel, float semitones);
void tsf_channel_set_tuning (tsf* f, int channel, float semitones);

/** Releases every sounding voice of every channel. */
void tsf_note_off_all (tsf* f);

//==============================================================================
// Voices

/** Starts a note of a preset on the active channel (channel settings apply). */
void tsf_note_on (tsf* f, int presetIndex, int key, float velocity);

/** Moves a voice into its release. */
void tsf_voice_end (tsf* f, tsf_voice* v);

/** Adds numSamples of the voice into output in the output layout, and frees
    the voice when its sample or its amplitude envelope has ended. */
void tsf_voice_render (tsf* f, tsf_voice* v, float* output, int numSamples);

int tsf_active_voice_count (const tsf* f);
