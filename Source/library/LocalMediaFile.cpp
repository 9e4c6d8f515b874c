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
    if (! juce::File::isAbsolutePath (path))
        return {};

    // The framework counts "~name/..." as absolute, yet keeps it relative to
    // the working folder when there is no such user.
    const juce::File file (path);
    return file.getFullPathName().startsWithChar ('/') ? file : juce::File();
}

juce::String mediaFileName (const juce::URL& reference, UrlPlus plus)
{
    if (reference.getScheme().isEmpty())
        return MediaFolders::lastComponent (reference.toString (true));

    if (reference.isLocalFile())
    {
        if (plus == UrlPlus::plusSign)
            return MediaFolders::lastComponent (reference.getLocalFile().getFullPathName());

        const auto last = reference.toString (false).fromLastOccurrenceOf ("/", false, false);
        return MediaFolders::lastComponent (juce::URL::removeEscapeChars (last));
    }

    // Another scheme: the name is in the path, never the host or the query.
    const auto path = reference.getSubPath (false);
    return MediaFolders::lastComponent (juce::URL::removeEscapeChars (plus == UrlPlus::plusSign ? path.replace ("+", "%2B") : path));
}
