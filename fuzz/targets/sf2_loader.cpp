// The SoundFont 2 loader: any bytes go through the loader; a font that loads
// must keep every sample position inside its data, and playing notes of its
// presets with controllers and the pitch wheel must give finite samples,
// within 4 times full scale for one voice, without reading outside the data.
#include "FuzzTarget.h"

#include "dsp/SoundFontEngine.h"

#include <cmath>
#include <string>
#include <vector>

TOVRANA_FUZZ_TARGET (sf2_loader)
{
    std::string error;
    tsf* f = tsf_load_memory (data, size, &error);
    if (f == nullptr)
    {
        TOVRANA_FUZZ_CHECK (! error.empty()); // a refused file has a reason
        return 0;
    }

    const auto& font = *f->shareCount;
    for (const auto& r : font.regions)
    {
        TOVRANA_FUZZ_CHECK (r.offset <= r.end && r.end <= font.sampleCount); // region inside the sample data
        TOVRANA_FUZZ_CHECK (r.loopStart <= r.loopEnd
                            && (r.loopStart == r.loopEnd || (r.offset <= r.loopStart && r.loopEnd < r.end))); // loop inside the region
        TOVRANA_FUZZ_CHECK (r.loKey >= 0 && r.hiKey <= 127 && r.loVel >= 0 && r.hiVel <= 127); // ranges within MIDI
    }

    tsf_set_output (f, TSF_STEREO_BLOCKS, 44100, -6.0f);
    tsf_set_max_voices (f, 24);

    // A few notes of the first presets, with the controllers that reach the
    // voices (volume, pan, wheel, bend range, pedal), rendered in blocks.
    constexpr int block = 128;
    std::vector<float> out (2 * block);
    const int presets = f->presetCount < 4 ? f->presetCount : 4;
    for (int p = 0; p < presets; ++p)
    {
        const int channel = p == 3 ? 9 : p;
        tsf_channel_init (f, channel)->presetSlot = (std::uint16_t) p;
        tsf_channel_midi_control (f, channel, 101, 0);
        tsf_channel_midi_control (f, channel, 100, 0);
        tsf_channel_midi_control (f, channel, 6, 24);
        for (int key : { 0, 60, 127 })
            tsf_channel_note_on (f, channel, key, key == 60 ? 1.0f / 127.0f : 1.0f);
    }

    for (int b = 0; b < 6; ++b)
    {
        for (int c = 0; c < 4; ++c)
        {
            tsf_channel_set_pitchwheel (f, c, b % 2 == 0 ? 16383 : 0);
            tsf_channel_midi_control (f, c, 10, b * 25);
            tsf_channel_midi_control (f, c, 64, b == 2 ? 127 : 0);
            if (b == 3)
                tsf_channel_note_off (f, c, 60);
        }
        for (auto& v : f->voiceList)
        {
            if (v.presetInUse < 0)
                continue;
            for (auto& s : out)
                s = 0.0f;
            tsf_voice_render (f, &v, out.data(), block);
            for (auto s : out)
                TOVRANA_FUZZ_CHECK (std::isfinite (s) && std::abs (s) <= 4.0f); // finite, within 4 times full scale
        }
        if (b == 4)
            tsf_note_off_all (f);
    }

    tsf_close (f);
    return 0;
}
