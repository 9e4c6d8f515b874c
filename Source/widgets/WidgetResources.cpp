#include "widgets/WidgetResources.h"

#include "BinaryData.h"

#include <map>

namespace
{
/** Typefaces made from resources, kept until the framework shuts down (they
    must not outlive its font engine). */
class ResourceTypefaceCache : public juce::DeletedAtShutdown
{
public:
    ~ResourceTypefaceCache() override { clearSingletonInstance(); }

    std::map<juce::String, juce::Typeface::Ptr> typefaces;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ResourceTypefaceCache)
};

JUCE_IMPLEMENT_SINGLETON (ResourceTypefaceCache)
} // namespace

namespace WidgetResources
{
juce::String resourceKeyFor (const juce::String& fileName)
{
    return fileName.replaceCharacter ('.', '_').removeCharacters ("-");
}

juce::MemoryBlock getResource (const juce::String& resourceName, bool ignoreCase)
{
    if (resourceName.isEmpty())
        return {};

    auto name = resourceName;

    if (ignoreCase)
    {
        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            if (resourceName.equalsIgnoreCase (BinaryData::namedResourceList[i]))
            {
                name = BinaryData::namedResourceList[i];
                break;
            }
        }
    }

    int size = 0;
    if (auto* data = BinaryData::getNamedResource (name.toRawUTF8(), size); data != nullptr && size > 0)
        return { data, (size_t) size };

    return {};
}

juce::File fileInsideFolder (const juce::File& folder, const juce::String& relativePath)
{
    if (folder == juce::File() || relativePath.isEmpty() || relativePath.startsWithChar ('/')
        || relativePath.startsWithChar ('~') || relativePath.containsChar ('\\'))
        return {};

    for (auto p = relativePath.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); c < 0x20 || c == 0x7f)
            return {};

    for (const auto& part : juce::StringArray::fromTokens (relativePath, "/", {}))
        if (part == "..")
            return {};

    const auto file = folder.getChildFile (relativePath);
    return file.isAChildOf (folder) ? file : juce::File();
}

juce::MemoryBlock readFileInsideFolder (const juce::File& folder, const juce::String& relativePath)
{
    juce::MemoryBlock data;

    if (const auto file = fileInsideFolder (folder, relativePath); file.existsAsFile())
        file.loadFileAsData (data);

    return data;
}

juce::Typeface::Ptr getResourceTypeface (const juce::String& fontFileName)
{
    auto& cache = ResourceTypefaceCache::getInstance()->typefaces;

    const auto key = resourceKeyFor (fontFileName);
    if (key.isEmpty())
        return nullptr;

    if (auto found = cache.find (key); found != cache.end())
        return found->second;

    juce::Typeface::Ptr typeface;
    int size = 0;

    if (auto* data = BinaryData::getNamedResource (key.toRawUTF8(), size); data != nullptr && size > 0)
        typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);

    cache[key] = typeface;
    return typeface;
}
} // namespace WidgetResources
