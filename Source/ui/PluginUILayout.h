#pragma once

#include <juce_graphics/juce_graphics.h>

/** The layout expressions of a UI-definition document.

    A parameter's PosX and PosY are position expressions, its Width and Height
    size expressions: an optional word, an optional sign and a number, such as
    "5", "last+88", "right-80", "center-16", "width-10" or "50%". They are
    evaluated once, while the document is built, against the UI's reference
    rectangle (its position and design size) and the geometry of the
    previously built parameter.

    Position words: bottom, center, last, left, right, top. Size words:
    height, last, width; a size followed by "%" is a percentage of the
    reference width (axis 0) or height (axis 1). Words are matched ignoring
    case; a word that contains several of them takes the later one in the
    order above. A sign without a recognised word applies to 0 ("+8" is 8,
    "-8" is -8). Results are clamped to +-(2^30) so no sum can overflow.
*/
namespace PluginUILayout
{
/** What an expression may refer to. */
struct Context
{
    juce::Rectangle<int> reference; // the UI's position and design size
    int lastX = 0, lastY = 0, lastWidth = 0, lastHeight = 0;
};

/** Axis 0 is horizontal (PosX, Width), 1 vertical (PosY, Height). */
int evalPosition (const Context& context, int axis, const juce::String& expression);
int evalSize (const Context& context, int axis, const juce::String& expression);
} // namespace PluginUILayout
