// The per-frame refresh: its rate limit (with the test's clock), the level
// meters' mapping, the labels, the CPU label's pace, and the karaoke line.
#include "EditorTestSupport.h"

#include "editor/ChannelStrip.h"
#include "editor/FrameRefresh.h"
#include "editor/SubGroup.h"
#include "engine/ChannelStripCore.h"
#include "engine/SubGroupCore.h"
#include "widgets/VrnRealisticLED.h"
#include "widgets/VrnVuMeter2.h"
#include "widgets/VrnVuMeter3.h"

#include <cmath>
#include <limits>

using editortest::EditorTest;

namespace
{
/** Lies over the whole editor, above everything, and notes the area of
    every paint: whatever repaints under it paints it too. */
struct PaintWatcher final : public juce::Component
{
    PaintWatcher()
    {
        setInterceptsMouseClicks (false, false);
        setAlwaysOnTop (true);
    }

    void paint (juce::Graphics& g) override
    {
        painted = painted.getUnion (g.getClipBounds());
        ++paints;
    }

    juce::Rectangle<int> painted;
    int paints = 0;
};

/** The editor shown in a window of its own with a watcher over it, settled
    (its first paints done); refresh runs on the test's clock after the
    display's own runs (a clock far ahead keeps those from working). */
struct ShownEditor
{
    explicit ShownEditor (PluginProjectAudioProcessorEditor& e) : editor (e)
    {
        // Only the test's runs work: the display's own come too soon after them.
        editor.getFrameRefresh().lastRefreshTime = now;
        editor.setBounds (0, 0, 1024, 768);
        editor.addToDesktop (0);
        editor.setVisible (true);
        editor.addAndMakeVisible (watcher);
        watcher.setBounds (editor.getLocalBounds());
        runs (2);
    }

    ~ShownEditor()
    {
        editor.removeChildComponent (&watcher);
        editor.removeFromDesktop();
    }

    /** The area painted over n refresh runs, a frame apart (each waits for
        the paints asked for before it, then for one of its own). */
    juce::Rectangle<int> runs (int n)
    {
        juce::Rectangle<int> painted;
        for (int i = 0; i < n; ++i)
        {
            testkit::actionRepaints ([this] { return watcher.paints; },
                                     [this]
                                     {
                                         watcher.painted = {};
                                         editor.getFrameRefresh().run (now += 40.0);
                                     });
            painted = painted.getUnion (watcher.painted);
        }
        return painted;
    }

    PluginProjectAudioProcessorEditor& editor;
    PaintWatcher watcher;
    double now = 1.0e12;
};
} // namespace

TEST (FrameRefreshRate, RunsAtMostEveryThirtySecondOfASecondWhateverTheDisplaysRate)
{
    constexpr double interval = 1000.0 / 30.0 - 1.0;

    EXPECT_TRUE (FrameRefresh::isDue (1032.4, 1000.0, interval));
    EXPECT_FALSE (FrameRefresh::isDue (1032.3, 1000.0, interval));

    // A 120 Hz display: every fourth refresh works.
    double last = 0.0;
    int runs = 0;
    for (int frame = 1; frame <= 120; ++frame)
    {
        const auto now = 5000.0 + frame * (1000.0 / 120.0);
        if (FrameRefresh::isDue (now, last, interval))
        {
            last = now;
            ++runs;
        }
    }
    EXPECT_EQ (runs, 30);
}

TEST (FrameRefreshText, TheCpuLabelShowsTheLoadInPercentLimitedToAHundred)
{
    EXPECT_EQ (FrameRefresh::cpuText (0.0), "CPU: 0.0%");
    EXPECT_EQ (FrameRefresh::cpuText (0.1234), "CPU: 12.3%");
    EXPECT_EQ (FrameRefresh::cpuText (1.5), "CPU: 100.0%");
    EXPECT_EQ (FrameRefresh::cpuText (-0.2), "CPU: 0.0%");
    EXPECT_EQ (FrameRefresh::cpuText (std::numeric_limits<double>::quiet_NaN()), "CPU: 0.0%");
}

// One editor, its refresh driven by the test's clock: runs within the
// interval are skipped, and what a run writes follows the engine's values.
TEST_F (EditorTest, ARefreshRunWritesMetersAndLabelsFromTheEngine)
{
    open();
    auto& refresh = editor->getFrameRefresh();
    double load = 1.5;
    refresh.cpuLoad = [&load] { return load; };
    double now = 10000.0;
    const auto nextFrame = [&] { now += 40.0; return refresh.run (now); };

    auto* left = dynamic_cast<VrnVuMeter3*> (ui().getChildComponentByID ("vuChannel1"));
    auto* right = dynamic_cast<VrnVuMeter3*> (ui().getChildComponentByID ("vuChannel2"));
    ASSERT_NE (left, nullptr);
    ASSERT_NE (right, nullptr);
    ASSERT_EQ (left->dbMin, -60.0f);
    ASSERT_EQ (left->dbMax, 6.0f);

    // The master meters on a -60 ... 6 dB scale: silence shows the bottom,
    // -6 dB shows 54/66 of the scale, and a broken level never a NaN.
    const struct
    {
        float amplitude;
        float level;
    } meterCases[] = {
        { 0.0f, 0.0f },
        { std::pow (10.0f, -6.0f / 20.0f), 54.0f / 66.0f },
        { 1.0f, 60.0f / 66.0f },
        { 4.0f, 1.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { -1.0f, 0.0f },
    };
    for (const auto& c : meterCases)
    {
        SCOPED_TRACE (c.amplitude);
        processor->selectedTrackLevels[0] = c.amplitude;
        processor->selectedTrackLevels[1] = 0.0f;
        ASSERT_TRUE (nextFrame());
        EXPECT_NEAR (left->level, c.level, 1.0e-5f);
        EXPECT_EQ (right->level, 0.0f);
    }

    // The rate limit: a run 32.3 ms after the last does nothing.
    processor->selectedTrackLevels[0] = 1.0f;
    EXPECT_FALSE (refresh.run (now + 32.3));
    EXPECT_EQ (left->level, 0.0f) << "nothing was written";
    EXPECT_TRUE (refresh.run (now + 32.4));
    now += 32.4;

    // The position and the bar and beat labels.
    processor->playPosition = 62.5 * processor->positionRate.load();
    ASSERT_TRUE (nextFrame());
    EXPECT_EQ (ui().getLabel ("lbl_Main_TimeStamp")->getText(), "00:01:02.50");
    const auto barsAndBeats = processor->metronome->getBarsAndBeatsAsString();
    EXPECT_EQ (ui().getLabel ("lbl_Main_Measures")->getText(), barsAndBeats);
    EXPECT_EQ (ui().getLabel ("lbl_BigTempoDisplay")->getText(), barsAndBeats);
    processor->metronome->setEnabled (false);
    ASSERT_TRUE (nextFrame());
    EXPECT_EQ (ui().getLabel ("lbl_Main_Measures")->getText(), "---.--");

    // The CPU label changes once every thirty runs.
    auto* cpu = ui().getLabel ("lbl_CPU");
    refresh.cpuLabelCounter = 0;
    cpu->setText ("before", juce::dontSendNotification);
    for (int run = 1; run < FrameRefresh::cpuLabelEvery; ++run)
        ASSERT_TRUE (nextFrame());
    EXPECT_EQ (cpu->getText(), "before");
    ASSERT_TRUE (nextFrame());
    EXPECT_EQ (cpu->getText(), "CPU: 100.0%");
}

// The strips' and subgroups' meters, and the dynamics meters of the track
// that the track-edit page shows, only while that page is shown.
TEST_F (EditorTest, StripSubgroupAndDynamicsMetersFollowTheirCores)
{
    open();
    auto& refresh = editor->getFrameRefresh();
    double now = 20000.0;

    // A strip for a track whose file is missing: it still has its meter.
    TV2DataSets::TrackStructure track;
    track.ID = 7;
    auto* core = processor->addChannelStrip (track);
    ASSERT_NE (core, nullptr);
    auto* strip = pages().mixer->channelStrips.add (std::make_unique<TVChannelStrip> (*core));
    auto* stripMeter = dynamic_cast<VrnVuMeter3*> (strip->levelWidget);
    ASSERT_NE (stripMeter, nullptr);

    core->chain.currentLevel = 1.0f;
    processor->groups[2]->bus.currentLevel = 1.0f;

    ASSERT_TRUE (refresh.run (now += 40.0));
    EXPECT_GT (stripMeter->level, 0.5f);
    auto* groupMeter = dynamic_cast<VrnVuMeter3*> (pages().mixer->subGroupStrips[2]->levelWidget);
    ASSERT_NE (groupMeter, nullptr);
    EXPECT_GT (groupMeter->level, 0.5f);
    EXPECT_EQ (dynamic_cast<VrnVuMeter3*> (pages().mixer->subGroupStrips[1]->levelWidget)->level, 0.0f);

    // Dynamics: no reduction (every gain 1) shows empty meters and the idle
    // lamp; a gain of 0.5 lights them.
    auto& trackEdit = *pages().trackEdit;
    trackEdit.selectedStrip = strip;
    auto& dynamics = core->dynamics;
    dynamics.gateGain = 1.0f;
    dynamics.compGain = 1.0f;
    dynamics.limiterGain = 1.0f;
    dynamics.outputLevel = 0.0f;
    trackEdit.limiterLamp->setLevel (1.0);

    ASSERT_TRUE (refresh.run (now += 40.0));
    EXPECT_EQ (trackEdit.limiterLamp->brightness, 1.0f) << "not refreshed while another page shows";

    ui().setCurrentTabByID ("panel_track");
    ASSERT_EQ (editor->getNavigation().currentTab, FrameRefresh::trackEditTab);
    ASSERT_TRUE (refresh.run (now += 40.0));
    EXPECT_EQ (trackEdit.gateMeter->level, 0.0f);
    EXPECT_EQ (trackEdit.reductionMeter->level, 0.0f);
    EXPECT_EQ (trackEdit.limiterLamp->brightness, 0.4f);

    dynamics.compGain = 0.5f;
    dynamics.limiterGain = 0.25f;
    ASSERT_TRUE (refresh.run (now += 40.0));
    EXPECT_GT (trackEdit.reductionMeter->level, 0.5f);
    EXPECT_FLOAT_EQ (trackEdit.limiterLamp->brightness, 0.75f);

    trackEdit.selectedStrip = nullptr;
    pages().mixer->channelStrips.clear();
    processor->deleteChannelStrips();
}

TEST (TrackEditLamp, TheLimiterLampShowsTheReductionBetweenItsIdleGlowAndFull)
{
    EXPECT_DOUBLE_EQ (TrackEditPage::limiterLampLevel (1.0f), 0.4);
    EXPECT_DOUBLE_EQ (TrackEditPage::limiterLampLevel (0.9f), 0.4);
    EXPECT_NEAR (TrackEditPage::limiterLampLevel (0.3f), 0.7, 1.0e-6);
    EXPECT_DOUBLE_EQ (TrackEditPage::limiterLampLevel (0.0f), 1.0);
    EXPECT_DOUBLE_EQ (TrackEditPage::limiterLampLevel (std::numeric_limits<float>::quiet_NaN()), 0.4);
}

// The karaoke line changes half a second early and lights its syllables at
// their own times; the last line stays after its time.
TEST (KaraokeCursor, TheLineAndItsLitCharactersFollowThePosition)
{
    const auto lyrics = [] (std::initializer_list<std::pair<double, const char*>> items)
    {
        juce::Array<KaraokeLyric> list;
        for (const auto& [time, text] : items)
            list.add ({ time, juce::String (juce::CharPointer_UTF8 (text)) });
        return list;
    };
    const auto lines = lyrics ({ { 10.0, "Hello" }, { 14.0, "World wide" } });
    const auto syllables = lyrics ({ { 10.0, "Hel" }, { 10.5, "lo" }, { 14.0, "World " }, { 14.2, "wi" },
                                     { 14.4, "de and more" } });

    const struct
    {
        double t;
        const char* text;
        int lit;
        bool changed;
    } steps[] = {
        { 9.4, "Hello", 0, true },        // before the first line: shown ahead
        { 9.6, "Hello", 0, false },       // within half a second of it
        { 10.2, "Hello", 3, false },
        { 10.6, "Hello", 5, false },
        { 13.6, "World wide", 0, true },  // the next line half a second early
        { 14.3, "World wide", 8, false },
        { 14.5, "World wide", 10, false }, // more syllable text than the line holds
        { 300.0, "World wide", 10, false }, // the last line stays
    };

    KaraokeCursor cursor;
    juce::String viewText;
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.t);
        const auto frame = cursor.step (lines, syllables, s.t, viewText);
        EXPECT_EQ (frame.text, juce::String (s.text));
        EXPECT_EQ (frame.highlightEnd, s.lit);
        EXPECT_EQ (frame.lineChanged, s.changed);
        if (frame.lineChanged)
            viewText = frame.text;
    }

    // A view whose text was cleared gets the line again.
    EXPECT_TRUE (cursor.step (lines, syllables, 300.0, {}).lineChanged);

    // Counting is by characters, not bytes.
    KaraokeCursor other;
    const auto line = lyrics ({ { 0.0, "\xc3\xa9t\xc3\xa9" } });
    EXPECT_EQ (other.step (line, lyrics ({ { 0.0, "\xc3\xa9" } }), 0.1, {}).highlightEnd, 1);
}

// With nothing moving (transport stopped, every level silent, the position
// where it was), a refresh run paints nothing at all: meters showing silence,
// a position that stays and a pendulum at rest need no frame. A level that
// moves repaints its meter, and only that much of the page.
TEST_F (EditorTest, WithNothingMovingTheRefreshPaintsNothing)
{
    open();
    processor->prepareToPlay (48000.0, 512);
    ShownEditor shown (*editor);
    shown.runs (2);

    // The window system may paint the window of its own accord now and then.
    const auto runsPaintNothing = [&shown]
    {
        for (int tries = 0; tries < 3; ++tries)
            if (shown.runs (4).isEmpty())
                return true;
        return false;
    };
    EXPECT_TRUE (runsPaintNothing());

    auto* groupMeter = pages().mixer->subGroupStrips[2]->levelWidget;
    processor->groups[2]->bus.currentLevel = 0.5f;
    const auto painted = shown.runs (1);
    EXPECT_TRUE (painted.contains (editor->getLocalArea (groupMeter, groupMeter->getLocalBounds()))) << painted.toString();
    EXPECT_LT (painted.getWidth() * painted.getHeight(), 1024 * 768 / 4) << painted.toString();
    processor->groups[2]->bus.currentLevel = 0.0f;
}

// While the metronome runs without the beat flash and with its pendulum
// switched off, no run repaints the whole page (the flash covers it) or the
// pendulum; switched on, the pendulum swings and repaints.
TEST_F (EditorTest, WhileTheMetronomeRunsOnlyWhatShowsIsRepainted)
{
    open();
    processor->prepareToPlay (48000.0, 512);
    auto& metronome = const_cast<VrnSimpleMetronome&> (editor->engine().getMetronome());
    metronome.setEnabled (false);
    ShownEditor shown (*editor);

    metronome.setState (true);
    shown.runs (2);
    const auto painted = shown.runs (5);
    EXPECT_LT (painted.getWidth() * painted.getHeight(), 1024 * 768 / 4) << painted.toString();
    metronome.setState (false);
}
