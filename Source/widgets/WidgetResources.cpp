/*
 * Fetches embedded resources as memory blocks, resolves and reads files confined to a folder, and
 * builds fonts. Failure travels as an empty value, a MemoryBlock without bytes or an invalid File,
 * so a caller cannot tell a missing resource or file from an empty one.
 */
#include "widgets/WidgetResources.h"

#include "BinaryData.h"
#include "ui/PluginUIResources.h"

namespace WidgetResources
{
juce::MemoryBlock getResource (const juce::String& resourceName)
{
    const auto bytes = PluginUIResources::find (resourceName);
    return bytes.isEmpty() ? juce::MemoryBlock() : juce::MemoryBlock (bytes.data, (size_t) bytes.size);
}

juce::MemoryBlock findResourceIgnoringCase (const juce::String& resourceName)
{
    if (auto exact = getResource (resourceName); ! exact.isEmpty())
        return exact;

    // Only the spelling comes from this list; the bytes are fetched through getResource again.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (resourceName.equalsIgnoreCase (BinaryData::namedResourceList[i]))
            return getResource (BinaryData::namedResourceList[i]);

    return {};
}

juce::Font makeFont (juce::Typeface::Ptr typeface, float height, int styleFlags)
{
    if (typeface == nullptr)
        return juce::Font (height, styleFlags);

    auto font = juce::Font (typeface).withHeight (height);
    font.setUnderline ((styleFlags & juce::Font::underlined) != 0);
    return font;
}

juce::File fileInsideFolder (const juce::File& folder, const juce::String& relativePath)
{
    if (folder == juce::File() || relativePath.isEmpty() || relativePath.startsWithChar ('/')
        || relativePath.startsWithChar ('~') || relativePath.containsChar ('\\'))
        return {};

    for (auto p = relativePath.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); c < 0x20 || c == 0x7f)
            return {};

    // Whole components are compared: "a..b/c" passes, while "a/../b" is refused although it would
    // end up inside the folder.
    for (const auto& part : juce::StringArray::fromTokens (relativePath, "/", {}))
        if (part == "..")
            return {};

    // A folder is not its own child, so "." yields an invalid File.
    const auto file = folder.getChildFile (relativePath);
    return file.isAChildOf (folder) ? file : juce::File();
}

juce::MemoryBlock readFileInsideFolder (const juce::File& folder, const juce::String& relativePath)
{
    juce::MemoryBlock data;

    // A refused path arrives as an invalid File, for which existsAsFile is false.
    if (const auto file = fileInsideFolder (folder, relativePath); file.existsAsFile())
        file.loadFileAsData (data);

    return data;
}
} // namespace WidgetResources
