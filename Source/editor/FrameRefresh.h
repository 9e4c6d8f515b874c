#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PluginProjectAudioProcessorEditor;

/** One lyric line or syllable: its time in seconds and its text. */
struct KaraokeLyric
{
    double time = 0.0;
    juce::String text;
};

/** Which lyric line the karaoke view shows and how much of it is lit, at a
    song position (the karaoke step of the frame refresh). Lines change half a
    second early; syllables light up at their own time. */
class KaraokeCursor
{
public:
    struct Frame
    {
        bool lineChanged = false; // the view's text is to become text
        juce::String text;        // the line shown ("" for none)
        int highlightEnd = 0;     // characters lit from the start
    };

    /** The frame at position t (seconds) for a view that shows viewText.
        lines and syllables are in time order; lines must not be empty. */
    Frame step (const juce::Array<KaraokeLyric>& lines, const juce::Array<KaraokeLyric>& syllables, double t,
                const juce::String& viewText);

    int karaokeLineIndex = -1;    // the line shown last; -1 none
    int karaokeFirstSyllable = 0; // the first syllable of that line

    static constexpr double lineLead = 0.5;         // lines change this early
    static constexpr double syllableLead = 0.1;     // a line's syllables start this much before it
    static constexpr double afterLastLine = 999999; // the "next line" time of the last line
};

/** The editor's per-frame display refresh (refreshDisplays): everything on
    screen that moves with the audio is updated here, from the levels,
    positions and flags the engine leaves in atomics. The engine never
    touches a component.

    The display's refresh (a VBlankAttachment on the editor) calls run() on
    every frame; a run that comes within minRefreshInterval of the last one
    that worked returns at once, so at most about 30 runs happen per second
    whatever the display's rate. In one run, in this order: the dialog's
    animation, the wobble of song cards being reordered, the track-edit
    page's analyzer and dynamics meters, every channel strip's bob and meter,
    every subgroup meter, the timeline cursor, the metronome, the position,
    bar and tempo labels, the selected track's meters, the CPU label (every
    30 runs), the MIDI-file play bar and the karaoke line. What a run writes
    repaints only where it changes something on screen, so a run while
    nothing moves paints nothing.

    Owned by the editor; message thread only. */
class FrameRefresh
{
public:
    explicit FrameRefresh (PluginProjectAudioProcessorEditor& editor);

    /** Looks up the labels and meters of the main UI it writes (MakeUI). */
    void attach();

    /** One refresh at the time now (milliseconds); false when the rate limit
        skipped it. */
    bool run (double nowMs);

    /** run() at the clock's time: what the refresh attachment calls. */
    void runNow() { run (clock()); }

    /** Whether a run at nowMs works, after the last one at lastRunMs. */
    static bool isDue (double nowMs, double lastRunMs, double minInterval) noexcept
    {
        return ! (minInterval > nowMs - lastRunMs);
    }

    /** "CPU: %3.1f%%" of a load 0..1, limited to 0..100 %. */
    static juce::String cpuText (double load);

    /** The clock (milliseconds); tests set their own. */
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    /** The audio device's load 0..1; 0 without a device. Tests set their own. */
    std::function<double()> cpuLoad;

    double minRefreshInterval = 1000.0 / 30.0 - 1.0;
    double lastRefreshTime = 0.0;
    int cpuLabelCounter = 0;

    static constexpr int cpuLabelEvery = 30;

    /** The tab index of the track-edit page, whose meters are refreshed only
        while it is shown. */
    static constexpr int trackEditTab = 3;

private:
    void refreshStripsAndGroups();
    void refreshLabelsAndMeters (double position);

    PluginProjectAudioProcessorEditor& editor;

    juce::Label* timeStamp = nullptr;
    juce::Label* measures = nullptr;
    juce::Label* bigTempo = nullptr;
    juce::Label* cpuLabel = nullptr;
    juce::Component* masterLeft = nullptr;
    juce::Component* masterRight = nullptr;

    JUCE_DECLARE_NON_COPYABLE (FrameRefresh)
};
