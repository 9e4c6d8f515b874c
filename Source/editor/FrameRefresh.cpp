/*
 * Redraws the moving parts of the editor once per frame and works out which karaoke line and how
 * much of it to highlight. FrameRefresh::run drops calls that come too early, then reads the play
 * position once and hands it to the pages and labels; attach has to look up the labels and master
 * meters before they can show anything. KaraokeCursor::step is separate: it remembers the current
 * line and its first syllable between calls, so that most work is done when the line changes.
 */
#include "editor/FrameRefresh.h"

#include "editor/AllPages.h"
#include "editor/ChannelStrip.h"
#include "editor/PluginEditor.h"
#include "editor/SubGroup.h"
#include "engine/TV2EngineControl.h"
#include "library/TimeText.h"
#include "shell/Vrn_StandalonePluginHolder.h"
#include "ui/PluginUI.h"
#include "widgets/VrnDialogWindow.h"
#include "widgets/VrnVuMeter2.h"
#include "widgets/VrnVuMeter3.h"

#include <cmath>

namespace
{
/** A level meter of either kind takes a linear amplitude (the meter rule
    maps it onto its scale; silence shows the bottom, never a NaN). */
void showLevel (juce::Component* meter, double amplitude)
{
    // A null meter fails both casts and is skipped, so callers need no test of their own.
    if (auto* m3 = dynamic_cast<VrnVuMeter3*> (meter))
        m3->setLevelFromAmplitude (amplitude);
    else if (auto* m2 = dynamic_cast<VrnVuMeter2*> (meter))
        m2->setLevelFromAmplitude (amplitude);
}
} // namespace

//==============================================================================
FrameRefresh::FrameRefresh (PluginProjectAudioProcessorEditor& owner) : editor (owner)
{
    // The settings component is looked up on each call, so the reading follows whatever component
    // exists at that moment.
    cpuLoad = [this]
    {
        // The load of the device the settings page shows; none without it.
        auto* settings = dynamic_cast<VrnStandalone::StandalonePluginHolder::SettingsComponent*> (
            editor.getMainUI().getSettingsComponent());
        return settings != nullptr ? settings->getSelector().deviceManager.getCpuUsage() : 0.0;
    };
}

void FrameRefresh::attach()
{
    // Looked up once and kept, which saves a search by ID on each frame.
    auto& widgets = editor.getWidgets();
    timeStamp = widgets.find<juce::Label> ("lbl_Main_TimeStamp");
    measures = widgets.find<juce::Label> ("lbl_Main_Measures");
    bigTempo = widgets.find<juce::Label> ("lbl_BigTempoDisplay");
    cpuLabel = widgets.find<juce::Label> ("lbl_CPU");
    masterLeft = widgets.find<VrnVuMeter3> ("vuChannel1");
    masterRight = widgets.find<VrnVuMeter3> ("vuChannel2");
}

juce::String FrameRefresh::cpuText (double load)
{
    // A load of 0.237 gives "CPU: 23.7%" and 1.5 gives 100.0. NaN needs its own test because
    // jlimit would let it through.
    const auto percent = std::isfinite (load) ? juce::jlimit (0.0, 100.0, load * 100.0) : 0.0;
    return juce::String::formatted ("CPU: %3.1f%%", percent);
}

bool FrameRefresh::run (double nowMs)
{
    // A call turned away leaves lastRefreshTime alone, so the interval counts from the last frame
    // that ran.
    if (! isDue (nowMs, lastRefreshTime, minRefreshInterval))
        return false;

    lastRefreshTime = nowMs;

    auto& pages = editor.pages();
    editor.getDialog().advanceAnimation();

    pages.setList->refreshFrame();

    if (editor.getNavigation().currentTab == trackEditTab)
        pages.trackEdit->refreshFrame();

    refreshStripsAndGroups();

    // Read once, so that the timeline, the time label and the MIDI file page show the same moment.
    const auto position = editor.engine().getPlayPositionSeconds();
    pages.timeline->setCursorPositionInSeconds ((float) position);
    pages.metronome->refreshFrame();

    refreshLabelsAndMeters (position);

    pages.midiFile->refreshFrame (position);
    return true;
}

void FrameRefresh::refreshStripsAndGroups()
{
    auto& mixer = *editor.pages().mixer;

    for (auto* strip : mixer.channelStrips)
    {
        if (strip->reorderMode)
        {
            strip->wobblePhase += strip->wobbleStep;
            // The phase counts in turns, so taking off a whole one leaves the sine unchanged: 0.55
            // becomes -0.45. The strip swings 3 units up and down.
            if (strip->wobblePhase > 0.5f)
                strip->wobblePhase -= 1.0f;
            strip->setTransform (juce::AffineTransform::translation (
                0.0f, 3.0f * std::sin (juce::MathConstants<float>::twoPi * strip->wobblePhase)));
        }

        // A relaxed load is enough, as each meter shows one number on its own.
        showLevel (strip->levelWidget, strip->core.currentLevel.load (std::memory_order_relaxed));
    }

    for (auto* group : mixer.subGroupStrips)
        showLevel (group->levelWidget, group->core.currentLevel.load (std::memory_order_relaxed));
}

void FrameRefresh::refreshLabelsAndMeters (double position)
{
    const auto barsAndBeats = editor.pages().metronome->getBarsAndBeatsAsString();

    if (timeStamp != nullptr)
        timeStamp->setText (TimeText::secondsToTimecode (position), juce::dontSendNotification);
    if (measures != nullptr)
        measures->setText (barsAndBeats, juce::dontSendNotification);
    if (bigTempo != nullptr)
        bigTempo->setText (barsAndBeats, juce::dontSendNotification);

    // These meters show the selected track's two channels, whatever their names suggest.
    showLevel (masterLeft, editor.engine().getSelectedTrackLevel (0));
    showLevel (masterRight, editor.engine().getSelectedTrackLevel (1));

    // Compares before counting up: with cpuLabelEvery at 10, counts 0 to 8 pass and the tenth
    // frame writes the label.
    if (cpuLabelCounter++ >= cpuLabelEvery - 1)
    {
        cpuLabelCounter = 0;
        if (cpuLabel != nullptr)
            cpuLabel->setText (cpuText (cpuLoad ? cpuLoad() : 0.0), juce::dontSendNotification);
    }
}
//==============================================================================
KaraokeCursor::Frame KaraokeCursor::step (const juce::Array<KaraokeLyric>& lines,
                                          const juce::Array<KaraokeLyric>& syllables, double t,
                                          const juce::String& viewText)
{
    jassert (! lines.isEmpty());
    const auto lead = t + lineLead;

    int line = -1;
    for (int i = 0; i < lines.size() && line < 0; ++i)
    {
        // With lines at 10 and 14, a lead of 13.9 picks the first and 14 the second. Of two lines
        // with equal times the later one wins.
        const auto next = i + 1 < lines.size() ? lines.getReference (i + 1).time : afterLastLine;
        if (lines.getReference (i).time <= lead && lead < next)
            line = i;
    }

    // Before the first line, the first line shows ahead of time.
    if (line < 0 && lines.getReference (0).time > lead)
        line = 0;

    Frame frame;

    if (line < 0)
    {
        // Past the end the index is reset, so any line found later counts as changed.
        karaokeLineIndex = -1;
        frame.lineChanged = true;
        return frame;
    }

    const auto& shown = lines.getReference (line);
    frame.text = shown.text;

    // The view's text is compared too, so a view that was overwritten gets its line back even when
    // the index is the same.
    if (line != karaokeLineIndex || viewText != shown.text)
    {
        karaokeLineIndex = line;
        frame.lineChanged = true;

        // The first syllable not before the line's start (less its lead).
        const auto from = shown.time - syllableLead;
        // Binary search, so the syllables must be sorted by time. With times 9, 10 and 10.5 and
        // from at 9.95 it ends at index 1; if all are earlier, it ends at size() and nothing is
        // lit.
        int low = 0, high = syllables.size();
        while (low < high)
        {
            const auto mid = (low + high) / 2;
            if (syllables.getReference (mid).time < from)
                low = mid + 1;
            else
                high = mid;
        }
        karaokeFirstSyllable = low;
    }

    const auto length = shown.text.length(); // code points
    int lit = 0;
    // Counted afresh on each call, so jumping back works. It compares with t, not lead: a line
    // shown early stays unlit until sung. "Hel" and "lo " light 6 characters.
    for (int s = karaokeFirstSyllable; s < syllables.size() && lit < length; ++s)
    {
        const auto& syllable = syllables.getReference (s);
        if (syllable.time > t)
            break;

        lit += syllable.text.length();
        if (lit > length)
        {
            lit = length;
            break;
        }
    }

    frame.highlightEnd = juce::jmin (lit, frame.text.length());
    return frame;
}
