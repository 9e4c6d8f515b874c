#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The stage lock: laid over a whole page, it shows the lock picture at its
    own size and swallows every click and touch meant for the page, also
    where the picture does not reach. A triple click (or tap) unlocks at once;
    a press held for one second unlocks while the finger is still down.

    The owner adds it hidden over the page, gives it the page's whole area,
    sets locked, makes it visible and repaints it; it hides itself when
    unlocked. Message thread only. */
class LockUnlockScreen : public juce::Component,
                         private juce::Timer
{
public:
    explicit LockUnlockScreen (const juce::Image& image);
    ~LockUnlockScreen() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    juce::Image image;
    bool locked = false;

    static constexpr int holdToUnlockMilliseconds = 1000;

private:
    void timerCallback() override;
    void unlock();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LockUnlockScreen)
};
