#pragma once

#include <array>

/** The delay's tempo sync: the note values the time knob offers when sync is
    on, and the conversions between the knob, the note value and the stored
    delay time (a fraction of the delay's 5000 ms).

    The effect page, its value bubble and the restoring of a song's delay all
    use these, so the knob always names the note value that sounds. Pure
    functions; any thread.
*/
namespace BPMSyncCalculator
{
struct TempoDivision
{
    const char* name;
    float factor; // how many such notes fill a 4/4 bar
};

inline constexpr std::array<TempoDivision, 16> TempoDivisions { {
    { "1 Bar", 1.0f },
    { "1/2 D", 1.333f },
    { "1/1 T", 1.5f },
    { "Half Bar", 2.0f },
    { "1/4 D", 2.666f },
    { "1/2 T", 3.0f },
    { "1/4", 4.0f },
    { "1/8 D", 5.333f },
    { "1/4 T", 6.0f },
    { "1/8", 8.0f },
    { "1/16 D", 10.666f },
    { "1/8 T", 12.0f },
    { "1/16", 16.0f },
    { "1/32 D", 21.333f },
    { "1/16 T", 24.0f },
    { "1/32", 32.0f },
} };

inline constexpr int numDivisions = (int) TempoDivisions.size();
inline constexpr float maxDelayMs = 5000.0f;

/** The division a knob position (0 to 1, limited) selects: the integer part of 15 x v. */
int divisionForKnob (float knob) noexcept;

/** The length of division index at a tempo, in milliseconds: 240 / (tempo x factor) x 1000. */
float divisionMs (int index, double tempo) noexcept;

/** The stored delay time of a division: its length / 5000 ms, or 1 when longer. */
float delayTimeForDivision (int index, double tempo) noexcept;

/** The stored delay time the time knob sets: with sync, that of the division
    the knob selects at the tempo; without, the knob position itself. */
float delayTimeForKnob (float knob, bool sync, double tempo) noexcept;

/** The division whose stored time is nearest storedTime, within 1 %; the
    first of several equally near (divisions longer than 5000 ms all store
    1). -1 when none is that near (the tempo changed since, for example). */
int divisionForDelayTime (float storedTime, double tempo) noexcept;

/** The knob position that shows a stored delay time: with sync, the matching
    division / 15 (0 when none matches); without, the stored time. */
float knobForDelayTime (float storedTime, bool sync, double tempo) noexcept;
} // namespace BPMSyncCalculator
