#include "library/LocalMediaFile.h"

#include <gtest/gtest.h>

// The file name a link names, for links of this machine and of others: the
// last component whichever separator, a URL's escapes decoded, a plain path
// taken as it is.
TEST (LocalMediaFileTest, ALinkNamesTheFileOfItsLastComponent)
{
    const std::pair<juce::URL, juce::String> links[] = {
        { juce::URL (juce::File ("/gone/A+B %41.wav")), "A+B %41.wav" },
        { juce::URL ("file:///gone/take%20%41+1.wav"), "take A+1.wav" },
        { juce::URL ("file:///C:/Users/band/Stems/Bass.wav"), "Bass.wav" },
        { juce::URL ("file:///C:%5CUsers%5Cband%5CBass.wav"), "Bass.wav" },
        { juce::URL ("https://example.com/stems/Lead%20Vox+2.wav?take=2#x"), "Lead Vox+2.wav" },
        { juce::URL ("https://example.com"), "" },
        { juce::URL ("/gone/A+B %41.wav"), "A+B %41.wav" },
        { juce::URL ("/gone/odd?name.wav"), "odd?name.wav" },
        { juce::URL ("C:\\Users\\OldUser\\Music\\Gig Stems\\Ballad\\Ballad Vox.wav"), "Ballad Vox.wav" },
        { juce::URL ("Stems/Drums.wav"), "Drums.wav" },
        { juce::URL ("~Intro.wav"), "~Intro.wav" },
        { juce::URL ("/gone/folder/"), "" },
        { juce::URL(), "" },
    };
    for (const auto& [link, name] : links)
        EXPECT_EQ (mediaFileName (link), name) << link.toString (true);
}
