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

// A link names a local file only by an absolute path: a plain "~name" link of
// no such user is no file, where the framework would read it in the working
// folder.
TEST (LocalMediaFileTest, ALinkNamesALocalFileOnlyByAnAbsolutePath)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const std::pair<juce::URL, juce::File> links[] = {
        { juce::URL ("/gone/A+B.wav"), juce::File ("/gone/A+B.wav") },
        { juce::URL (juce::File ("/gone/~A.wav")), juce::File ("/gone/~A.wav") },
        { juce::URL ("~/Stems/A.wav"), home.getChildFile ("Stems/A.wav") },
        { juce::URL ("~no such user tovrana/A.wav"), juce::File() },
        { juce::URL ("~Intro.wav"), juce::File() },
        { juce::URL ("Stems/Drums.wav"), juce::File() },
        { juce::URL ("https://example.com/A.wav"), juce::File() },
    };
    for (const auto& [link, file] : links)
        EXPECT_EQ (localMediaFile (link).getFullPathName(), file.getFullPathName()) << link.toString (true);
}

// Packages read a URL's bare "+" as a space, as packages made elsewhere name
// their entries; opening a file reads it as a plus sign. A plain path has no
// escapes either way.
TEST (LocalMediaFileTest, APackageReadsAUrlsPlusAsASpace)
{
    const std::tuple<juce::URL, juce::String, juce::String> links[] = {
        { juce::URL ("file:///gone/a%20b+c.wav"), "a b+c.wav", "a b c.wav" },
        { juce::URL (juce::File ("/gone/a+b.wav")), "a+b.wav", "a+b.wav" },
        { juce::URL ("https://example.com/x/Vox+2.wav"), "Vox+2.wav", "Vox 2.wav" },
        { juce::URL ("/gone/a+b.wav"), "a+b.wav", "a+b.wav" },
        { juce::URL ("C:\\Stems\\a+b.wav"), "a+b.wav", "a+b.wav" },
    };
    for (const auto& [link, onDisk, inPackages] : links)
    {
        EXPECT_EQ (mediaFileName (link), onDisk) << link.toString (true);
        EXPECT_EQ (mediaFileName (link, UrlPlus::space), inPackages) << link.toString (true);
    }
}
