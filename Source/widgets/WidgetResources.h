#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Small helpers the widgets share: resources named ignoring case, files that
    must stay inside a folder, and fonts from font resources. Resources by
    exact name are PluginUIResources' (which also holds the resources tests
    add). Message thread only. */
namespace WidgetResources
{
/** The bytes of the resource with this name, or else of the first embedded
    resource whose name matches it ignoring case; empty when none. */
juce::MemoryBlock findResourceIgnoringCase (const juce::String& resourceName);

/** The file that relativePath names inside folder, or an invalid File when
    the path is empty, absolute, holds a ".." component, a backslash or a
    control character, or would otherwise lie outside the folder. */
juce::File fileInsideFolder (const juce::File& folder, const juce::String& relativePath);

/** The bytes of fileInsideFolder (folder, relativePath); empty when it is
    refused or is not an existing file. */
juce::MemoryBlock readFileInsideFolder (const juce::File& folder, const juce::String& relativePath);

/** The bytes of the resource with exactly this name; empty when none. */
juce::MemoryBlock getResource (const juce::String& resourceName);

/** A font of that height and style, made from typeface when there is one
    (a font resource) or else the default font. A resource typeface keeps its
    own weight and slant: asking the framework for bold or italic would swap
    it for a system font of its family name; underlining is kept. */
juce::Font makeFont (juce::Typeface::Ptr typeface, float height, int styleFlags);
} // namespace WidgetResources
