#pragma once

// Checks that a dialog's text can be read whole and that nothing lies over
// its title: the in-app dialog box (VrnDialogWindow) and the platform-style
// message boxes (juce::AlertWindow). Each returns what is wrong, one line per
// fault; empty when the dialog is fine. They measure the text as the box
// draws it (TextFit), so they work on any version of the boxes.

#include "widgets/VrnDialogWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace dialogfit
{
/** The box is 400 wide, inside its window; the text stands between the title
    bar and the buttons (or the pendulum), whole or in a view that scrolls;
    no child lies over the title bar; the buttons shown lie inside the box
    with no other child over them. */
juce::StringArray inAppProblems (VrnDialogWindow& dialog);

/** Painted, the title's first line shows only its own ink on the box's
    background (no icon or anything else under or over it); and for the
    program's own alert windows, the text ends above the buttons and left of
    the box's right edge. */
juce::StringArray alertProblems (juce::AlertWindow& alert);

/** The alert window shown as the modal component now, if any. */
juce::AlertWindow* modalAlert();
} // namespace dialogfit
