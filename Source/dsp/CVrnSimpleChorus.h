#pragma once

#include <array>
#include <vector>

/** The chorus on the SoundFont synthesiser's output: three short delay lines
    (6, 4 and 5 ms) read by taps that a 0.67 Hz triangle sweeps, two taps
    added to each side.

    Audio preparation makes one for the device rate (all memory is taken
    then); process() runs on the audio thread, once per sample. */
class CVrnSimpleChorus
{
public:
    explicit CVrnSimpleChorus (float sampleRate);

    /** Adds the chorus to one stereo sample (nothing while level is below 0.001). */
    void process (float& left, float& right) noexcept;

    struct Line
    {
        std::vector<float> buffer; // length + 1 samples
        int length = 1;
        int writeIndex = 0;
    };

    std::array<Line, 3> lines; // 6 ms, 4 ms, 5 ms
    float samplePeriod;
    float phase = 0.0f;
    float phaseIncrement;
    float depth = 0.7f;
    float centre = 0.15f;
    float level = 0.5f;

private:
    float tap (const Line& line, float triangle) const noexcept;
};
