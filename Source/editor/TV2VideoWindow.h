#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The one window that carries the video or the karaoke view full screen on
    another display: black, no title bar, not resizable; it starts hidden.
    A close request only hides it: the window and its content stay alive.
    Its content is never owned by it. Message thread only. */
class TV2VideoWindow : public juce::DocumentWindow
{
public:
    TV2VideoWindow();
    ~TV2VideoWindow() override;

    void closeButtonPressed() override;

    /** No border: the content covers the whole window. */
    juce::BorderSize<int> getBorderThickness() override { return {}; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TV2VideoWindow)
};
