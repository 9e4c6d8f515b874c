#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Small helpers the widgets share: embedded resources by name, files that
    must stay inside a folder, resource fonts and the contrasting text colour.
    Message thread only (the typeface cache is not locked). */
namespace WidgetResources
{
/** The resource name of a file name: every "." becomes "_", every "-" goes. */
juce::String resourceKeyFor (const juce::String& fileName);

/** The bytes of the embedded resource with this exact name (or, with
    ignoreCase, the first whose name matches ignoring case); empty when none. */
juce::MemoryBlock getResource (const juce::String& resourceName, bool ignoreCase = false);

/** The file that relativePath names inside folder, or an invalid File when
    the path is empty, absolute, holds a ".." component, a backslash or a
    control character, or would otherwise lie outside the folder. */
juce::File fileInsideFolder (const juce::File& folder, const juce::String& relativePath);

/** The bytes of fileInsideFolder (folder, relativePath); empty when it is
    refused or is not an existing file. */
juce::MemoryBlock readFileInsideFolder (const juce::File& folder, const juce::String& relativePath);

/** The typeface made from the embedded resource named like fontFileName
    (resourceKeyFor), cached; nullptr when there is no such resource or it is
    not a font. */
juce::Typeface::Ptr getResourceTypeface (const juce::String& fontFileName);

/** Black over a colour whose perceived brightness is 0.5 or more, else white
    (transparent colours count as dark). */
inline juce::Colour contrastingColour (juce::Colour background) noexcept
{
    return background.getPerceivedBrightness() >= 0.5f ? juce::Colours::black : juce::Colours::white;
}
} // namespace WidgetResources
