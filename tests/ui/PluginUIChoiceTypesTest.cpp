/*
 * Builds one UI from a fixture document and checks the widgets in which a user picks from several
 * choices: combo boxes, rollers, slide selectors, tables and a slide menu. The fixture registers
 * image strips, builds the UI and starts recording value reports, so a test begins with a finished
 * UI and an empty record. Two tests read back settings taken from the document. The other two
 * drive widgets by clicks and by Update, then compare GetValue, the selection and the recorded
 * reports. Because the record keeps its order, the sequence of actions in a test is part of what
 * it checks.
 */
#include "PluginUITestSupport.h"

#include "widgets/VrnCustomComboBox.h"
#include "widgets/VrnImageSlideSelector.h"
#include "widgets/VrnRollerBox.h"
#include "widgets/VrnSlideMenu.h"
#include "widgets/VrnTableList.h"

#include <gtest/gtest.h>

using uitest::Report;
using List = PluginUIWidgetList;

namespace
{
// Encodes a plain strip in memory, so the tests need no image files. The height is fixed at 50;
// the width decides how many frames fit: 400 gives the four frames of 100 checked for sel_Picture.
juce::MemoryBlock pngOfWidth (int width)
{
    juce::Image image (juce::Image::ARGB, width, 50, true);
    // The temporary Graphics ends with this statement, so no drawing context is still open on the
    // image when it is encoded.
    juce::Graphics (image).fillAll (juce::Colours::orange);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (image, png);
    return png.getMemoryBlock();
}

class PluginUIChoiceTypes : public uitest::PluginUITest
{
protected:
    void SetUp() override
    {
        PluginUITest::SetUp();
        // The strips are registered before build, so they are available when the selectors are
        // created.
        addResource ("strip4_png", pngOfWidth (400));
        addResource ("strip1_png", pngOfWidth (100));
        ui = build (fixtureText ("ChoicesUI.xml"));
        // Connected after the build, so the record starts with the first action of a test.
        collectReports (*ui, reports);
    }

    template <typename Widget>
    Widget& get (List list, const juce::String& id)
    {
        // The ID must exist in the given list with exactly this widget type. ASSERT_NE needs a
        // function that returns void, so a miss is recorded with EXPECT_NE, which prints the ID.
        auto* w = ui->findWidget<Widget> ({ list }, id);
        EXPECT_NE (w, nullptr) << id;
        return *w;
    }

    /** A tap at x on a slide selector's strip. */
    static void tapSelector (VrnImageSlideSelector& s, float x)
    {
        // The position is relative to the strip, but the events go straight to the selector's own
        // handlers. Press and release share one point, so there is no drag between them; y = 25 is
        // half of the strip's height of 50.
        auto& strip = s.getFilmstrip();
        s.mouseDown (uitest::mouseEventAt (strip, { x, 25.0f }));
        s.mouseUp (uitest::mouseEventAt (strip, { x, 25.0f }));
    }

    std::unique_ptr<PluginUI> ui;
    std::vector<Report> reports;
};
} // namespace

TEST_F (PluginUIChoiceTypes, EachTypeGoesIntoItsListWithItsItemsAndCaption)
{
    EXPECT_EQ (ui->getNumWidgets (List::comboBoxes), 1);
    EXPECT_EQ (ui->getNumWidgets (List::customComboBoxes), 2);
    EXPECT_EQ (ui->getNumWidgets (List::rollers), 1);
    EXPECT_EQ (ui->getNumWidgets (List::slideSelectors), 3); // the one with a missing image too
    EXPECT_EQ (ui->getNumWidgets (List::tables), 2);
    EXPECT_EQ (ui->getNumWidgets (List::slideMenus), 1);
    EXPECT_EQ (ui->getNumWidgets (List::shadows), 1);

    // The framework's list: no items with ID 0 or without text; Default selected.
    auto& plain = get<juce::ComboBox> (List::comboBoxes, "cmb_Plain");
    EXPECT_EQ (plain.getNumItems(), 2);
    EXPECT_EQ (plain.getSelectedId(), 2);
    ASSERT_NE (ui->getLabel ("label_for_cmb_Plain"), nullptr);
    EXPECT_FALSE (ui->getLabel ("label_for_cmb_Plain")->isAttachedOnLeft());

    auto& output = get<VrnCustomComboBox> (List::customComboBoxes, "cmb_Output");
    EXPECT_EQ (output.getNumItems(), 2);
    EXPECT_EQ (output.getCurrentText(), "None"); // Default 0 is the item with ID 0
    EXPECT_FLOAT_EQ (output.getFont().getHeight(), 19.5f);
    EXPECT_EQ (output.findColour (juce::ComboBox::textColourId), juce::Colour (0xFF00FF00));
    EXPECT_EQ (output.findColour (juce::ComboBox::outlineColourId), juce::Colour (0xFF808080));
    EXPECT_EQ (output.itemWidth, 220);
    EXPECT_EQ (output.itemHeight, 30);
    ASSERT_NE (ui->getLabel ("label_for_cmb_Output"), nullptr);
    EXPECT_TRUE (ui->getLabel ("label_for_cmb_Output")->isAttachedOnLeft());

    auto& groups = get<VrnCustomComboBox> (List::customComboBoxes, "cmb_Groups");
    EXPECT_TRUE (groups.multiSelection);
    EXPECT_FLOAT_EQ (groups.getFont().getHeight(), 6.0f);
    EXPECT_EQ (groups.getTitle(), "Groups");
    EXPECT_EQ (ui->getLabel ("label_for_cmb_Groups"), nullptr);

    // Two items share the Default ID: the later one is selected.
    auto& roller = get<VrnRollerBox> (List::rollers, "rol_Mode");
    // Index, item value and widget value are three different things: the item at index 2 holds 3,
    // while GetValue gives 20.0 for this same selection.
    EXPECT_EQ (roller.getSelectedIndex(), 2);
    EXPECT_EQ (roller.getItems()[2].value, juce::var (3));
    EXPECT_EQ (roller.backgroundColour, juce::Colour (0xFF101010));
    EXPECT_EQ (roller.textColour, juce::Colours::white);
    ASSERT_NE (ui->getLabel ("label_for_rol_Mode"), nullptr);
    EXPECT_FALSE (ui->getLabel ("label_for_rol_Mode")->isAttachedOnLeft());

    auto& picture = get<VrnImageSlideSelector> (List::slideSelectors, "sel_Picture");
    EXPECT_EQ (picture.getNumFrames(), 4);
    EXPECT_EQ (picture.getFrameWidth(), 100);
    EXPECT_TRUE (picture.showArrows);
    EXPECT_EQ (picture.arrowColour, juce::Colour (0xFFFF0000));
    ASSERT_NE (ui->getLabel ("label_for_sel_Picture"), nullptr);
    EXPECT_FALSE (ui->getLabel ("label_for_sel_Picture")->isAttachedOnLeft());

    // Both flags start as true, so the check below can pass only if the call has really written
    // false.
    bool clicks = true, childClicks = true;
    get<VrnImageSlideSelector> (List::slideSelectors, "sel_Single").getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    // A selector without its image is still created and can be looked up; its frame width is 0, so
    // code that divides by the width has to allow for that.
    EXPECT_EQ (get<VrnImageSlideSelector> (List::slideSelectors, "sel_Missing").getFrameWidth(), 0);
}

TEST_F (PluginUIChoiceTypes, TablesGetTheirSettingsAndColumnsMenusCoverTheWholeUI)
{
    auto* table = ui->getVrnTableList ("table_Map");
    ASSERT_NE (table, nullptr);
    EXPECT_EQ (table->getTable().getHeaderHeight(), 24);
    EXPECT_EQ (table->getTable().getRowHeight(), 32);
    EXPECT_NE (table->getOverlayEditor(), nullptr);
    EXPECT_EQ (table->getSelectionMode(), VrnTableList::SelectionMode::multiple);
    EXPECT_EQ (table->getTable().findColour (juce::ListBox::backgroundColourId), juce::Colour (0xFF102030));
    EXPECT_EQ (table->rowDragDelay, 300);
    EXPECT_FALSE (table->readOnly);
    EXPECT_EQ (table->getTitle(), "Map");
    EXPECT_EQ (table->getBounds(), juce::Rectangle<int> (20, 200, 400, 300));

    auto& header = table->getTable().getHeader();
    // Passing false counts hidden columns too. The header calls below take a column ID, which
    // starts at 1, whereas getColumnSpecs is indexed from 0, so [1] there is the second column.
    ASSERT_EQ (header.getNumColumns (false), 2);
    EXPECT_EQ (header.getColumnName (1), "Name");
    EXPECT_EQ (header.getColumnWidth (1), 100);
    ASSERT_EQ (table->getColumnSpecs().size(), 2);
    EXPECT_TRUE (table->getColumnSpecs()[1].readOnly);
    EXPECT_EQ (table->getColumnSpecs()[1].tooltip, "MIDI channel");

    // "Multiple" is not "Multi": no selection at all.
    auto* plain = ui->getVrnTableList ("table_Plain");
    ASSERT_NE (plain, nullptr);
    EXPECT_EQ (plain->getTable().getHeader().getNumColumns (false), 0);
    EXPECT_EQ (plain->getSelectionMode(), VrnTableList::SelectionMode::none);
    // The table needs rows first; with none, selectRow would have nothing to select and the count
    // of 0 would prove nothing.
    plain->setNumRows (4);
    plain->getTable().selectRow (1);
    EXPECT_EQ (plain->getTable().getNumSelectedRows(), 0);

    table->setNumRows (4);
    table->getTable().selectRow (1);
    // The last argument keeps the earlier selection. With its default of true, row 1 would be
    // deselected and the count would be 1.
    table->getTable().selectRow (3, false, false);
    EXPECT_EQ (table->getTable().getNumSelectedRows(), 2);

    auto& menu = get<VrnSlideMenu> (List::slideMenus, "menu_Main");
    // The menu component spans the whole UI, while the part that is shown takes up 260 x 500 of
    // it.
    EXPECT_EQ (menu.getBounds(), juce::Rectangle<int> (0, 0, 800, 600));
    EXPECT_EQ (menu.getShownBounds(), juce::Rectangle<int> (0, 0, 260, 500));
    EXPECT_EQ (menu.getName(), "Set List Menu");
    EXPECT_EQ (menu.getPanel().title, "Set List Menu");
    EXPECT_EQ (menu.getPanel().panelColour, juce::Colour (0xFF303030));
    EXPECT_EQ (menu.getNumItems(), 2);
    EXPECT_EQ (menu.getItemHeight(), 28);
    EXPECT_EQ (menu.getItemSpacing(), 2);
    EXPECT_EQ (menu.getAnimationTime(), 0);
    EXPECT_FALSE (menu.isVisible());
}

TEST_F (PluginUIChoiceTypes, ReportsAndUpdatesFollowEachTypesRule)
{
    // Custom lists report the clicked ID (0 included) and never from Update.
    auto& output = get<VrnCustomComboBox> (List::customComboBoxes, "cmb_Output");
    // Item 1 has ID 4 and item 0 has ID 0, so these clicks give the first two expected reports,
    // 4.0 and 0.0.
    uitest::click (*output.getItem (1));
    uitest::click (*output.getItem (0));
    ui->Update ("cmb_Output", 4.0, juce::sendNotification);
    EXPECT_EQ (ui->GetValue ("cmb_Output"), 4.0);
    // Not a number matches no item, so the selection made by the previous Update must survive.
    ui->Update ("cmb_Output", std::numeric_limits<double>::quiet_NaN(), juce::sendNotification);
    EXPECT_EQ (ui->GetValue ("cmb_Output"), 4.0);

    auto& groups = get<VrnCustomComboBox> (List::customComboBoxes, "cmb_Groups");
    // With multiple selection one number can't describe the state: the report and GetValue both
    // give -1.0, and the chosen IDs are read with getSelectedIDs.
    uitest::click (*groups.getItem (1));
    EXPECT_EQ (ui->GetValue ("cmb_Groups"), -1.0);
    EXPECT_EQ (groups.getSelectedIDs(), juce::Array<int> ({ 1 }));

    // Rollers: a tap wraps to the first item; Update reports only when asked
    // to synchronously.
    EXPECT_EQ (ui->GetValue ("rol_Mode"), 20.0);
    // The roller stands on its last item, index 2, so the tap goes on to index 0 and reports 10.0.
    // The synchronous Update back to 20.0 adds the second roller report.
    uitest::click (get<VrnRollerBox> (List::rollers, "rol_Mode"));
    ui->Update ("rol_Mode", 20.0, juce::sendNotification);
    ui->Update ("rol_Mode", 10.0, juce::sendNotificationAsync);
    // Runs the message loop for a while, so that a report sent late would reach the record and
    // break the comparison at the end.
    testkit::pumpFor (30);
    EXPECT_EQ (ui->GetValue ("rol_Mode"), 10.0);

    // Slide selectors map their index into Min .. Max.
    auto& picture = get<VrnImageSlideSelector> (List::slideSelectors, "sel_Picture");
    tapSelector (picture, 95.0f);
    EXPECT_EQ (ui->GetValue ("sel_Picture"), 10.0);
    // One frame is worth 10, so 25.0 / 10 = 2.5 is cut to frame 2 and the value reads back as
    // 20.0. No report is expected, although a notification is asked for.
    ui->Update ("sel_Picture", 25.0, juce::sendNotification); // 2.5 frames: frame 2
    EXPECT_EQ (picture.getCurrentIndex(), 2);
    EXPECT_EQ (ui->GetValue ("sel_Picture"), 20.0);

    // The whole record is compared, so a surplus report fails the test as much as a missing one.
    // The silent calls above are checked by their absence here.
    const std::vector<Report> expected {
        { "Choices", "cmb_Output", 4.0 }, { "Choices", "cmb_Output", 0.0 }, { "Choices", "cmb_Groups", -1.0 },
        { "Choices", "rol_Mode", 10.0 },  { "Choices", "rol_Mode", 20.0 },  { "Choices", "sel_Picture", 10.0 },
    };
    EXPECT_EQ (reports, expected);
}

TEST_F (PluginUIChoiceTypes, SelectorsWithOneFrameOrAnEmptyRangeStayFinite)
{
    // One frame and Min equal to Max: both mappings would divide by zero.
    auto& single = get<VrnImageSlideSelector> (List::slideSelectors, "sel_Single");
    EXPECT_EQ (ui->GetValue ("sel_Single"), 5.0);
    ui->Update ("sel_Single", 5.0);
    // A huge value against a range of zero width must neither move the index from 0 nor change the
    // value from 5.0.
    ui->Update ("sel_Single", 1.0e12);
    EXPECT_EQ (single.getCurrentIndex(), 0);
    EXPECT_EQ (ui->GetValue ("sel_Single"), 5.0);

    // Out-of-range values stay on the strip.
    ui->Update ("sel_Picture", 1000.0);
    EXPECT_EQ (get<VrnImageSlideSelector> (List::slideSelectors, "sel_Picture").getCurrentIndex(), 3);
    ui->Update ("sel_Picture", -5.0);
    EXPECT_EQ (get<VrnImageSlideSelector> (List::slideSelectors, "sel_Picture").getCurrentIndex(), 0);
    EXPECT_EQ (ui->GetValue ("sel_Missing"), 0.0);
}
