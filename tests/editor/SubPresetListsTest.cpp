// The main UI's preset lists: "Reset" in red, then the stored presets.
#include "ui/PluginUITestSupport.h"

#include "editor/SubPresetLists.h"
#include "library/VrnSubPresets.h"
#include "widgets/VrnCustomComboBox.h"

namespace
{
class SubPresetLists : public uitest::PluginUITest
{
};

juce::String listDocument()
{
    auto list = [] (const char* id, int y)
    {
        return juce::String ("<Parameter ID=\"") + id + "\" Type=\"CustomComboBox\" PosX=\"10\" PosY=\"" + juce::String (y)
               + "\" Width=\"100\" Height=\"20\"><CustomComboBox MenuMode=\"True\" AnimationTime=\"0\">"
                 "<Item ID=\"7\" Text=\"Old\"/></CustomComboBox></Parameter>";
    };
    return "<Product Code=\"P\" Name=\"P\" Width=\"400\" Height=\"300\"><MainWindow><Panel ID=\"panel_main\" Name=\"MAIN\">"
           + list ("cmb_SubPreset_Group", 10) + list ("cmb_SubPreset_Delay", 40)
           + "</Panel></MainWindow></Product>";
}
} // namespace

// Each list that exists is refilled: "Reset" (ID 1, red), then the kind's
// presets in file order from ID 2; the old items go. A list missing from
// the UI is skipped.
TEST_F (SubPresetLists, FillAllPresetListsRefillsEachList)
{
    const auto folder = juce::File::createTempFile ("presets");
    folder.createDirectory();
    VrnSubPresets presets (folder);
    for (const auto* name : { "Verse", "Chorus" })
        presets.SavePreset (VrnSubPresets::delayFile, name, { { "FX1Data", "" } });
    presets.SavePreset (VrnSubPresets::reverbFile, "Hall", { { "FX2Data", "" } });

    auto ui = build (listDocument());
    fillAllPresetLists (*ui, presets);
    fillAllPresetLists (*ui, presets); // again, as after every save

    auto* group = dynamic_cast<VrnCustomComboBox*> (ui->getChildComponentByID ("cmb_SubPreset_Group"));
    auto* delay = dynamic_cast<VrnCustomComboBox*> (ui->getChildComponentByID ("cmb_SubPreset_Delay"));
    ASSERT_NE (group, nullptr);
    ASSERT_NE (delay, nullptr);

    ASSERT_EQ (group->getNumItems(), 1);
    EXPECT_EQ (group->getItemText (0), "Reset");

    ASSERT_EQ (delay->getNumItems(), 3);
    const char* names[] { "Reset", "Verse", "Chorus" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (delay->getItemText (i), names[i]);
        EXPECT_EQ (delay->getItem (i)->itemId, i + 1);
    }
    EXPECT_EQ (delay->getItem (0)->findColour (juce::Label::textColourId), juce::Colours::red);
    EXPECT_NE (delay->getItem (1)->findColour (juce::Label::textColourId), juce::Colours::red);

    folder.deleteRecursively();
}
