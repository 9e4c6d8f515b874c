/*
 * Finds the bytes behind a file name used in a UI document and turns them into text, an image or a
 * typeface. File names are first rewritten as resource names, then looked up among resources added
 * at run time and, failing that, among those built into the program. A failed lookup gives an
 * empty or null result.
 */
#include "PluginUIResources.h"

#include "BinaryData.h"

#include <map>

namespace PluginUIResources
{
namespace
{
std::map<juce::String, juce::MemoryBlock>& addedResources()
{
    static std::map<juce::String, juce::MemoryBlock> resources;
    return resources;
}

const juce::MemoryBlock* findAdded (const juce::String& resourceName)
{
    auto& added = addedResources();
    const auto it = added.find (resourceName);
    return it != added.end() ? &it->second : nullptr;
}
} // namespace

Bytes find (const juce::String& resourceName)
{
    if (resourceName.isEmpty())
        return {};

    // An added resource hides a built-in one of the same name. Its bytes are not copied here, so
    // the result is valid only until that resource is replaced or removed.
    if (const auto* block = findAdded (resourceName))
        return { static_cast<const char*> (block->getData()), (int) block->getSize() };

    int size = 0;
    if (const auto* data = BinaryData::getNamedResource (resourceName.toRawUTF8(), size))
        return { data, size };

    return {};
}

void addResource (const juce::String& resourceName, const juce::MemoryBlock& bytes)
{
    addedResources()[resourceName] = bytes;
}

void removeResource (const juce::String& resourceName)
{
    addedResources().erase (resourceName);
}

juce::String resourceNameForFile (const juce::String& fileName)
{
    // Hyphens are dropped here but kept for documents: "my-knob.png" becomes "myknob_png", while
    // resourceNameForDocument turns "my-ui.xml" into "my-ui_xml".
    return fileName.replaceCharacter ('.', '_').removeCharacters ("-");
}

juce::String resourceNameForDocument (const juce::String& fileName)
{
    return fileName.replaceCharacter ('.', '_');
}

juce::String documentText (const Bytes& bytes)
{
    if (bytes.isEmpty())
        return {};

    // Read as unsigned, so that a byte above 127 such as 0xE9 becomes character 233 and not a
    // negative value.
    const auto* data = reinterpret_cast<const unsigned char*> (bytes.data);
    size_t length = 0;

    while (length < (size_t) bytes.size && data[length] != 0)
        ++length;

    juce::String text;
    // Twice the length is enough, as JUCE strings hold UTF-8 by default and a character up to 255
    // takes at most two bytes.
    text.preallocateBytes (length * 2);

    // Each byte is one character: the documents are 8-bit text, not UTF-8.
    for (size_t i = 0; i < length; ++i)
        text += (juce::juce_wchar) data[i];

    return text;
}

juce::String findDocumentText (const juce::String& fileName)
{
    if (fileName.isEmpty())
        return {};

    return documentText (find (resourceNameForDocument (fileName)));
}

juce::Image findImage (const juce::String& fileName)
{
    if (fileName.isEmpty())
        return {};

    const auto name = resourceNameForFile (fileName);

    // Added resources may be replaced under the same address, so they are not
    // kept in the image cache (which keys on the data's address).
    if (const auto* block = findAdded (name))
        return juce::ImageFileFormat::loadFrom (block->getData(), block->getSize());

    const auto bytes = find (name);
    if (bytes.isEmpty())
        return {};

    return juce::ImageCache::getFromMemory (bytes.data, bytes.size);
}

juce::Typeface::Ptr findTypeface (const juce::String& fileName)
{
    if (fileName.isEmpty())
        return nullptr;

    const auto bytes = find (resourceNameForFile (fileName));
    if (bytes.isEmpty())
        return nullptr;

    return juce::Typeface::createSystemTypefaceFor (bytes.data, (size_t) bytes.size);
}
} // namespace PluginUIResources
