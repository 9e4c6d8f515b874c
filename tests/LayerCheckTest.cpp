// The build's layer check (tools/check_layers.py) on small source trees that
// the tests write: includes that run downward or stay in a layer pass, an
// include that runs upward, into a sibling service or to a GUI module from
// library or dsp fails the check, and with it the build.
#include "support/TestKit.h"

#include <juce_core/juce_core.h>

#include <map>
#include <string>

namespace
{
struct CheckResult
{
    int exitCode = -1;
    juce::String output;
};

/** Writes files (path below the source folder -> text) into a fresh source
    folder and runs the check on it. */
CheckResult runLayerCheck (const juce::File& sourceFolder, const std::map<std::string, std::string>& files)
{
    sourceFolder.deleteRecursively();
    for (const auto& [path, text] : files)
    {
        const auto file = sourceFolder.getChildFile (path);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
    }

    juce::ChildProcess check;
    CheckResult result;
    if (! check.start (juce::StringArray { "python3", TOVRANA_LAYER_CHECK, sourceFolder.getFullPathName() }))
        return result;

    result.output = check.readAllProcessOutput();
    check.waitForProcessToFinish (30000);
    result.exitCode = (int) check.getExitCode();
    return result;
}

// A header in several layers for the cases to include, and the entry point.
const std::map<std::string, std::string> someLayers {
    { "dsp/Filter.h", "#pragma once\n" },
    { "library/Record.h", "#pragma once\n" },
    { "widgets/Knob.h", "#pragma once\n" },
    { "shell/Window.h", "#pragma once\n" },
    { "online/Notices.h", "#pragma once\n" },
    { "Main.cpp", "#include \"shell/Window.h\"\n#include \"widgets/Knob.h\"\n" },
};

std::map<std::string, std::string> withFile (std::string path, std::string text)
{
    auto files = someLayers;
    files[path] = text;
    return files;
}
} // namespace

class LayerCheck : public testkit::TempHomeTest {};

TEST_F (LayerCheck, DownwardAndSameLayerIncludesPass)
{
    auto files = someLayers;
    files["engine/Strip.h"] = "#pragma once\n#include \"dsp/Filter.h\"\n#include <juce_gui_basics/juce_gui_basics.h>\n";
    files["engine/Strip.cpp"] = "#include \"Strip.h\"\n#include \"library/Record.h\"\n#include <BinaryData.h>\n";
    files["dsp/Filter.cpp"] = "#include \"Filter.h\"\n#include \"library/Record.h\"\n#include <juce_audio_basics/juce_audio_basics.h>\n";
    files["ui/Page.cpp"] = "#include \"widgets/Knob.h\"\n#include \"engine/Strip.h\"\n";
    files["widgets/Knob.cpp"] = "#include \"ui/Page.h\"\n";
    files["ui/Page.h"] = "#pragma once\n";
    files["editor/MixerPage.cpp"] = "  #  include \"shell/Window.h\"\n#include \"../ui/Page.h\"\n";

    const auto result = runLayerCheck (scratch().getChildFile ("Source"), files);
    EXPECT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.isEmpty()) << result.output;
}

TEST_F (LayerCheck, AnIncludeThatRunsUpwardFailsNamingTheFileAndTheHeader)
{
    struct Case
    {
        std::string file, text, expected;
    };
    const Case cases[] {
        { "dsp/Filter.cpp", "#include \"Filter.h\"\n#include \"widgets/Knob.h\"\n",
          "dsp/Filter.cpp:2: includes widgets/Knob.h, but dsp may not use widgets" },
        { "ui/Page.cpp", "#include \"../shell/Window.h\"\n", "ui/Page.cpp:1: includes shell/Window.h, but ui may not use shell" },
        { "library/Song.h", "#pragma once\n#include <dsp/Filter.h>\n", "library/Song.h:2: includes dsp/Filter.h, but library may not use dsp" },
        { "media/Video.cpp", "#include \"online/Notices.h\"\n", "media/Video.cpp:1: includes online/Notices.h, but media may not use online" },
        { "library/Colours.h", "#include <juce_gui_basics/juce_gui_basics.h>\n",
          "library/Colours.h:1: includes juce_gui_basics/juce_gui_basics.h, but library stays free of the GUI modules" },
        { "dsp/Meter.h", "#include <juce_audio_processors/juce_audio_processors.h>\n",
          "dsp/Meter.h:1: includes juce_audio_processors/juce_audio_processors.h, but dsp stays free of the GUI modules" },
        { "Helpers.cpp", "#include \"dsp/Filter.h\"\n", "Helpers.cpp: not in a layer folder" },
        { "tools/Helpers.cpp", "\n", "tools/Helpers.cpp: not in a layer folder" },
    };

    for (const auto& c : cases)
    {
        const auto result = runLayerCheck (scratch().getChildFile ("Source"), withFile (c.file, c.text));
        EXPECT_EQ (result.exitCode, 1) << c.file;
        EXPECT_TRUE (result.output.startsWith (c.expected)) << c.file << ": " << result.output;
        EXPECT_EQ (juce::StringArray::fromLines (result.output.trim()).size(), 1) << "one line per fault: " << result.output;
    }
}
