// The delay's tempo sync: note values from the time knob, and the knob that
// shows a stored time again.
#include <gtest/gtest.h>

#include "dsp/BPMSyncCalculator.h"
#include "dsp/TV2DelayFx.h"

#include <juce_core/juce_core.h>

#include <vector>

using namespace BPMSyncCalculator;

// The knob selects a note value; its length at the tempo is stored as a
// fraction of 5000 ms, and 1 when longer.
TEST (BPMSync, KnobToNoteValueAndStoredTime)
{
    struct Case
    {
        double tempo;
        float knob;
        const char* name;
        float ms, stored;
    };
    for (const auto& c : { Case { 120.0, 0.4f, "1/4", 500.0f, 0.1f }, Case { 40.0, 0.0f, "1 Bar", 6000.0f, 1.0f },
                           Case { 30.0, 0.05f, "1 Bar", 8000.0f, 1.0f }, Case { 120.0, 1.0f, "1/32", 62.5f, 0.0125f },
                           Case { 90.0, 0.14f, "1/1 T", 1777.78f, 0.355556f } })
    {
        SCOPED_TRACE (c.name);
        const auto division = divisionForKnob (c.knob);
        EXPECT_STREQ (TempoDivisions[(size_t) division].name, c.name);
        EXPECT_NEAR (divisionMs (division, c.tempo), c.ms, 0.01f);
        EXPECT_NEAR (delayTimeForKnob (c.knob, true, c.tempo), c.stored, 1e-6f);
        EXPECT_EQ (delayTimeForKnob (c.knob, false, c.tempo), c.knob);
    }

    // A stored time of 1 (6000 ms at 40 BPM) is used as 0.99 of the line.
    TV2DelayFx delay (48000.0f);
    delay.setTime (delayTimeForKnob (0.0f, true, 40.0));
    delay.setFeedback (0.0f);
    delay.setToggle (false);
    delay.setToggle (true);
    int first = -1;
    for (int i = 0; i < 240000 && first < 0; ++i)
    {
        float l, r;
        delay.process (i == 0 ? 1.0f : 0.0f, l, r);
        if (l != 0.0f)
            first = i;
    }
    EXPECT_NEAR (first, 0.99 * 240000 + 1, 1);
}

// Restoring a song shows on the knob the note value that sounds: at every
// tempo each stored note value is found again, also when the stored time
// is a little off (single-precision rounding); a time no note value is near
// shows the first; with sync off the knob shows the stored time.
TEST (BPMSync, KnobShowsTheNoteValueThatSounds)
{
    for (const auto tempo : { 20.0, 40.0, 97.3, 120.0, 133.0, 360.0 })
    {
        for (int k = 0; k < numDivisions; ++k)
        {
            SCOPED_TRACE (juce::String (tempo) + " BPM, " + TempoDivisions[(size_t) k].name);
            const auto stored = delayTimeForDivision (k, tempo);
            for (const auto drift : { 1.0f, 1.0005f, 0.9995f })
            {
                const auto knob = knobForDelayTime (stored * drift, true, tempo);
                EXPECT_EQ (delayTimeForKnob (knob, true, tempo), stored);
            }
        }
    }

    EXPECT_EQ (divisionForDelayTime (0.1f, 120.0), 6);
    EXPECT_EQ (divisionForDelayTime (0.1f * 1.1f, 120.0), -1);
    EXPECT_EQ (knobForDelayTime (0.1f * 1.1f, true, 120.0), 0.0f);
    EXPECT_EQ (knobForDelayTime (0.123f, false, 120.0), 0.123f);
}
