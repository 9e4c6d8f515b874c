/*
 * Sets up a fixed-size window that detaches its content before it dies and survives a close
 * request.
 */
#include "editor/TV2VideoWindow.h"

TV2VideoWindow::TV2VideoWindow()
    : juce::DocumentWindow ("Video", juce::Colours::black, juce::DocumentWindow::allButtons)
{
    setResizable (false, false);
    setTitleBarHeight (0);
}

TV2VideoWindow::~TV2VideoWindow()
{
    clearContentComponent();
}

void TV2VideoWindow::closeButtonPressed()
{
    setVisible (false);
}
