/*
 * Exercises the store that keeps named parameter maps as Preset elements in one XML file per kind.
 * Each test works in an empty data folder below the temporary home, saves, loads, lists or deletes
 * through VrnSubPresets, and then checks either the returned values or the file itself. A second
 * VrnSubPresets on the same folder stands in for a restart of the program. The later tests put
 * files into the folder by hand to pin down what is accepted, what is left untouched and when a
 * factory file is created.
 */
#include "support/TestKit.h"

#include "library/VrnSubPresets.h"

#include <BinaryData.h>

namespace
{
using Map = VrnSubPresets::ParameterMap;

class VrnSubPresetsTest : public testkit::TempHomeTest
{
protected:
    void SetUp() override
    {
        // The base class is set up first, and the folder is created here because some tests write
        // files into it before any VrnSubPresets exists. A failed assertion at this point keeps
        // the test body from running.
        TempHomeTest::SetUp();
        ASSERT_TRUE (folder().createDirectory().wasOk());
    }

    juce::File folder() const { return scratch().getChildFile ("data"); }

    /** Names of the Parameter elements of a preset, in file order. */
    juce::StringArray parameterOrder (const juce::String& fileName, const juce::String& preset) const
    {
        // Reads the XML directly instead of through LoadPreset, since comparing maps says nothing
        // about the order in the file. A file that does not parse or a preset that is not there
        // gives an empty list.
        juce::StringArray names;
        const auto xml = juce::parseXML (folder().getChildFile (fileName).loadFileAsString());
        if (xml != nullptr)
            if (const auto* p = xml->getChildByAttribute ("Name", preset))
                for (const auto* parameter : p->getChildIterator())
                    names.add (parameter->getStringAttribute ("Name"));
        return names;
    }
};
} // namespace

TEST_F (VrnSubPresetsTest, PresetsOfEachKindSurviveSaveReloadAndDelete)
{
    ASSERT_EQ (VrnSubPresets::kindFiles.size(), 5u);
    for (const auto* fileName : VrnSubPresets::kindFiles)
    {
        SCOPED_TRACE (fileName);
        // The name holds an ampersand, quotes and angle brackets, which have to be escaped in an
        // XML attribute and come back unchanged.
        const Map soft { { "FX1Data", "40.abc" }, { "0_Name", "Drums & \"Bass\" <1>" }, { "Gain0", "-3.5" } };
        const Map hard { { "FX1Data", "40.xyz" } };
        {
            // This object is gone before the next one is made, so what the second one returns can
            // only come from the file on disk.
            VrnSubPresets presets (folder());
            EXPECT_TRUE (presets.GetPresetList (fileName).isEmpty());
            EXPECT_TRUE (presets.SavePreset (fileName, "Soft", soft));
            EXPECT_TRUE (presets.SavePreset (fileName, "Hard", hard));
        }

        VrnSubPresets presets (folder());
        EXPECT_EQ (presets.GetPresetList (fileName), juce::StringArray ({ "Soft", "Hard" }));
        EXPECT_EQ (presets.LoadPreset (fileName, "Soft"), soft);
        EXPECT_EQ (presets.LoadPreset (fileName, "Hard"), hard);
        EXPECT_TRUE (presets.LoadPreset (fileName, "soft").empty()) << "names are compared exactly";

        // Checks the raw text: the UTF-8 declaration ends in CRLF, and the root tag is the file's
        // own name, extension included.
        const auto text = folder().getChildFile (fileName).loadFileAsString();
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
        EXPECT_EQ (juce::parseXML (text)->getTagName(), fileName);

        EXPECT_TRUE (presets.DeletePreset (fileName, "Soft"));
        EXPECT_FALSE (presets.DeletePreset (fileName, "Soft")) << "nothing left to delete";
        // A fresh object lists the presets here, which shows that the deletion reached the file
        // and not just memory.
        EXPECT_EQ (VrnSubPresets (folder()).GetPresetList (fileName), juce::StringArray ({ "Hard" }));
        EXPECT_TRUE (presets.LoadPreset (fileName, "Soft").empty());
    }
}

TEST_F (VrnSubPresetsTest, SavingAgainUpdatesInPlaceAndKeepsOtherParameters)
{
    VrnSubPresets presets (folder());
    const auto* file = VrnSubPresets::groupFile;

    // The keys are given out of order on purpose: 1_Channel1, 0_Name, 0_Channel1 must be written
    // as 0_Channel1, 0_Name, 1_Channel1.
    ASSERT_TRUE (presets.SavePreset (file, "A", { { "1_Channel1", "3" }, { "0_Name", "Kick" }, { "0_Channel1", "1" } }));
    ASSERT_TRUE (presets.SavePreset (file, "B", { { "0_Name", "Other" } }));
    EXPECT_EQ (parameterOrder (file, "A"), juce::StringArray ({ "0_Channel1", "0_Name", "1_Channel1" }))
        << "new parameters are appended in key order";

    // Saving merges into the existing preset: 0_Name changes where it stands, the two channel
    // parameters missing from this map survive, and 0_Volume goes to the end although it sorts
    // before 1_Channel1.
    ASSERT_TRUE (presets.SavePreset (file, "A", { { "0_Name", "Snare" }, { "0_Volume", "0.5" } }));
    EXPECT_EQ (presets.GetPresetList (file), juce::StringArray ({ "A", "B" })) << "A keeps its place, once";
    EXPECT_EQ (presets.LoadPreset (file, "A"),
               (Map { { "0_Channel1", "1" }, { "0_Name", "Snare" }, { "1_Channel1", "3" }, { "0_Volume", "0.5" } }));
    EXPECT_EQ (parameterOrder (file, "A"), juce::StringArray ({ "0_Channel1", "0_Name", "1_Channel1", "0_Volume" }));

    // An empty map still creates a preset, here one without parameters.
    ASSERT_TRUE (presets.SavePreset (file, "a", {}));
    EXPECT_EQ (presets.GetPresetList (file), juce::StringArray ({ "A", "B", "a" })) << "letter case makes a new name";
}

TEST_F (VrnSubPresetsTest, FilesWrittenByHandAreReadByTheDocumentedRules)
{
    const auto file = folder().getChildFile ("DLY_Presets.xml");
    // The text packs the odd cases together: a root tag in lower case, two presets of one name, a
    // child of another tag repeating the key k, a Parameter without a Value, a Preset without a
    // Name, and a named element that is no Preset.
    ASSERT_TRUE (file.replaceWithText (
        "<dly_presets.xml>"
        "<Preset Name=\"Twice\"><Parameter Name=\"k\" Value=\"first\"/><Other Name=\"k\" Value=\"second\"/>"
        "<Parameter Name=\"j\"/></Preset>"
        "<Preset/>"
        "<Other Name=\"Hidden\"><Parameter Name=\"h\" Value=\"1\"/></Other>"
        "<Preset Name=\"Twice\"><Parameter Name=\"k\" Value=\"later\"/></Preset>"
        "</dly_presets.xml>"));

    VrnSubPresets presets (folder());
    EXPECT_EQ (presets.GetPresetList ("DLY_Presets.xml"), juce::StringArray ({ "Twice", "", "Twice" }))
        << "the root tag is compared ignoring case; only Preset elements are listed";
    // For k the first child wins over the later one of the same name, and the missing Value of j
    // reads as an empty string.
    EXPECT_EQ (presets.LoadPreset ("DLY_Presets.xml", "Twice"), (Map { { "k", "first" }, { "j", "" } }));
    // Loading finds an element by its Name whatever its tag is, so Hidden can be loaded although
    // the list leaves it out.
    EXPECT_EQ (presets.LoadPreset ("DLY_Presets.xml", "Hidden"), (Map { { "h", "1" } }));

    ASSERT_TRUE (presets.DeletePreset ("DLY_Presets.xml", "Twice"));
    EXPECT_EQ (presets.GetPresetList ("DLY_Presets.xml"), juce::StringArray ({ "", "Twice" }))
        << "only the first of two equal names goes";
    EXPECT_EQ (presets.LoadPreset ("DLY_Presets.xml", "Twice"), (Map { { "k", "later" } }));
}

TEST_F (VrnSubPresetsTest, UnreadableOrForeignFilesAreNeverWritten)
{
    const auto* fileName = VrnSubPresets::reverbFile;
    const auto file = folder().getChildFile (fileName);
    // Three ways to be unusable: XML that is never closed, a well-formed file with a foreign root
    // tag, and an empty file. Each must read as having no presets and keep its exact text after a
    // refused save and delete.
    for (const auto* text : { "<REV_Presets.xml><Preset Name=\"A\">", "<Presets><Preset Name=\"A\"/></Presets>", "" })
    {
        SCOPED_TRACE (text);
        ASSERT_TRUE (file.replaceWithText (text));
        VrnSubPresets presets (folder());
        EXPECT_TRUE (presets.GetPresetList (fileName).isEmpty());
        EXPECT_TRUE (presets.LoadPreset (fileName, "A").empty());
        EXPECT_FALSE (presets.SavePreset (fileName, "B", { { "k", "v" } })) << "the failed save is reported";
        EXPECT_FALSE (presets.DeletePreset (fileName, "A"));
        EXPECT_EQ (file.loadFileAsString(), text);
        EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFiles), 1) << "no other file appeared";
    }

    // File names are single names inside the folder.
    VrnSubPresets presets (folder());
    // The folder lies directly below scratch(), so a name starting with "../" would land there,
    // which is where the next line looks.
    EXPECT_FALSE (presets.SavePreset ("../GRP_Presets.xml", "A", {}));
    EXPECT_FALSE (scratch().getChildFile ("GRP_Presets.xml").exists());
}

TEST_F (VrnSubPresetsTest, FactoryBankIsInstalledOnlyWhereNoFileExists)
{
    VrnSubPresets presets (folder());

    // No embedded bank for the preset files: nothing is created.
    for (const auto* fileName : VrnSubPresets::kindFiles)
        presets.InstallFactoryBank (fileName);
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFiles), 0);

    // With a resource of the derived name ("." to "_", "-" removed) the file is
    // created from it with CRLF line ends; an existing file stays untouched.
    int size = 0;
    // App-Icon.svg loses its hyphen and has its dot replaced, giving AppIcon_svg, while the
    // installed file keeps the name as it was passed in.
    const auto* icon = BinaryData::getNamedResource ("AppIcon_svg", size);
    ASSERT_NE (icon, nullptr);
    presets.InstallFactoryBank ("App-Icon.svg");
    const auto installed = folder().getChildFile ("App-Icon.svg");
    // Existing CRLF pairs are reduced to LF first; otherwise the second replacement would turn
    // them into CR CR LF.
    const auto expected = juce::String::fromUTF8 (icon, size).replace ("\r\n", "\n").replace ("\n", "\r\n");
    EXPECT_EQ (installed.loadFileAsString(), expected);

    ASSERT_TRUE (installed.replaceWithText ("mine"));
    presets.InstallFactoryBank ("App-Icon.svg");
    EXPECT_EQ (installed.loadFileAsString(), "mine");
}
