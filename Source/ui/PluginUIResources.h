#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The named resources that UI-definition documents refer to: the documents
    themselves (nested with Include, or hosted by ComponentWithXMLContent),
    images, fonts, SVG drawings and HTML pages.

    Resources are the files embedded in the program (BinaryData). Resources
    added at run time with addResource are looked up first: tests use them for
    their fixture documents, so a test never needs an embedded file of its own.
    Message thread only.
*/
namespace PluginUIResources
{
/** The bytes of a named resource; data is null when there is none. */
struct Bytes
{
    const char* data = nullptr;
    int size = 0;

    bool isEmpty() const noexcept { return data == nullptr || size <= 0; }
};

/** Looks a resource up by its resource name ("BottomMenu_xml"). */
Bytes find (const juce::String& resourceName);

/** Adds (or replaces) a resource under a name, in front of the embedded ones. */
void addResource (const juce::String& resourceName, const juce::MemoryBlock& bytes);

/** Removes a resource added with addResource. */
void removeResource (const juce::String& resourceName);

/** The resource name of a file named in a document: every "." becomes "_" and
    every "-" is removed ("icon_live_b128.png" gives "icon_live_b128_png"). */
juce::String resourceNameForFile (const juce::String& fileName);

/** The resource name of a nested document: every "." becomes "_", nothing is
    removed ("BottomMenu.xml" gives "BottomMenu_xml"). */
juce::String resourceNameForDocument (const juce::String& fileName);

/** Document text from resource bytes: each byte is one character (bytes
    above 127 are the characters U+0080 to U+00FF), up to the size or the
    first zero byte. */
juce::String documentText (const Bytes& bytes);

/** The text of the document resource of that file name (Include and
    ComponentWithXMLContent naming); empty when there is none. */
juce::String findDocumentText (const juce::String& fileName);

/** The image a document names (decoded through the framework's image cache);
    a null image when the name is empty, names no resource or does not decode. */
juce::Image findImage (const juce::String& fileName);

/** The typeface of a TrueType font resource a document names; null when the
    name is empty or names no resource. */
juce::Typeface::Ptr findTypeface (const juce::String& fileName);
} // namespace PluginUIResources
