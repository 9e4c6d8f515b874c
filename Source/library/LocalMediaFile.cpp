#include "library/LocalMediaFile.h"

#include "library/MediaFolders.h"

juce::File localMediaFile (const juce::URL& reference)
{
    if (reference.isLocalFile())
        return reference.getLocalFile();

    if (reference.getScheme().isNotEmpty())
        return {};

    // A plain path: the URL split anything after a "?" into parameters, which
    // belong to the file name here.
    const auto path = reference.toString (true);
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

juce::String mediaFileName (const juce::URL& reference)
{
    if (reference.isLocalFile())
        return MediaFolders::lastComponent (reference.getLocalFile().getFullPathName());

    // Another scheme: the name is in the path, never the host or the query.
    if (reference.getScheme().isNotEmpty())
        return MediaFolders::lastComponent (juce::URL::removeEscapeChars (reference.getSubPath (false).replace ("+", "%2B")));

    return MediaFolders::lastComponent (reference.toString (true));
}
