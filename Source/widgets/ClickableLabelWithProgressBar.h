#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

/** A label that shows how far a long job has got: its text over a bar that
    fills the given fraction of its width. A worker thread reports through
    setTextAndProgress; the label shows the latest report on the message
    thread (reports that arrive faster than the screen refreshes are merged,
    only the last one shows). A click (press and release without a drag)
    calls onClick.

    Used by the audio import's progress overlay; any long job with a worker
    may use it the same way:

        label.setTextAndProgress ("Adding: bass.wav (2/5)", 0.3); // any thread
        label.onClick = [] (const juce::MouseEvent&) { ... };      // message thread

    The owner must stop every thread that reports to the label before the
    label is destroyed. */
class ClickableLabelWithProgressBar : public juce::Label,
                                      private juce::ChangeBroadcaster,
                                      private juce::ChangeListener
{
public:
    ClickableLabelWithProgressBar (const juce::String& name, const juce::String& text);
    ~ClickableLabelWithProgressBar() override;

    /** Any thread. progress is clamped to 0..1 (not a number counts as 0);
        an empty text leaves the shown text as it is. */
    void setTextAndProgress (const juce::String& text, double progress);

    /** The fraction of the width the bar fills (the latest report). */
    double getProgress() const noexcept { return progress.load(); }

    /** Called on the message thread by a click on the label. */
    std::function<void (const juce::MouseEvent&)> onClick;

    static constexpr juce::uint32 barColour = 0x80ADD8E6; // light blue, half covering

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    std::atomic<double> progress { 0.0 };
    juce::CriticalSection textLock;
    juce::String pendingText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClickableLabelWithProgressBar)
};
