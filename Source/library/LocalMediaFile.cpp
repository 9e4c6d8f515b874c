#include "library/LocalMediaFile.h"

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
