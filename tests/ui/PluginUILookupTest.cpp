/*
 * Checks how a UI finds widgets by ID, in its own pages and in UIs nested inside it, and some
 * helpers that act on what was found: radio group values, fades, help bubbles and the main window
 * title. Most tests build the example document, in which ExampleMenu is nested in the outer UI and
 * ExampleInner in ExampleMenu. Lookups differ in reach: getChildComponentByID stays on the UI's
 * own pages, while the typed getters, Update and GetValue go down into nested UIs.
 */
#include "PluginUITestSupport.h"

using uitest::PluginUITest;

TEST_F (PluginUITest, LookupsFindWidgetsTwoLevelsDeep)
{
    const auto ui = buildExample();
    auto* menu = ui->getInclude ("ExampleMenu");
    auto* inner = ui->getInclude ("ExampleInner");
    ASSERT_NE (menu, nullptr);
    ASSERT_NE (inner, nullptr);
    EXPECT_EQ (menu->getInclude ("ExampleInner"), inner);
    EXPECT_EQ (inner->getInclude ("ExampleMenu"), nullptr) << "only nested UIs are searched";

    // Page children only: a nested UI is found, its widgets are not.
    EXPECT_EQ (ui->getChildComponentByID ("lbl_Title")->getParentComponent(),
               ui->getTabContentComponentByTabID ("panel_second"));
    EXPECT_EQ (ui->getChildComponentByID ("ExampleMenu"), menu);
    EXPECT_EQ (ui->getChildComponentByID ("sld_Menu_Zoom"), nullptr);
    EXPECT_EQ (ui->getChildComponentByID ("lbl_Inner"), nullptr);

    // The typed lookups continue into the nested UIs, depth first.
    auto* label = ui->getLabel ("lbl_Inner");
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label, inner->getChildComponentByID ("lbl_Inner"));
    ui->setLabelText ("lbl_Inner", "Renamed");
    EXPECT_EQ (label->getText(), "Renamed");
    // An unknown ID must simply be ignored; the test passes here if the call returns.
    ui->setLabelText ("no_such_label", "x");

    EXPECT_EQ (ui->getSlider ("sld_Inner"), inner->getChildComponentByID ("sld_Inner"));

    // GetValue reaches the widgets Update reaches (it stopped one level down).
    ui->Update ("sld_Inner", 42.0);
    EXPECT_EQ (ui->GetValue ("sld_Inner"), 42.0);
    EXPECT_EQ (menu->GetValue ("sld_Inner"), 42.0);
    EXPECT_EQ (ui->getSlider ("sld_Menu_Zoom"), menu->getChildComponentByID ("sld_Menu_Zoom"));
    EXPECT_EQ (ui->getSlider ("btn_Play"), nullptr) << "not a slider";
    EXPECT_EQ (ui->getLabel ("label_for_sld_Volume")->getAttachedComponent(), ui->getSlider ("sld_Volume"));

    dynamic_cast<juce::TextEditor*> (inner->getChildComponentByID ("txt_Inner"))->setText ("typed");
    EXPECT_EQ (ui->getTextFromTextField ("txt_Inner"), "typed");
    EXPECT_EQ (ui->getTextFromTextField ("no_such_field"), "");

    // Tab IDs are looked up in the UI's own tabs, so a page of a nested UI has to be asked for
    // through that UI.
    EXPECT_EQ (ui->getTabContentComponentByTabID ("panel_menu"), nullptr);
    EXPECT_NE (menu->getTabContentComponentByTabID ("panel_menu"), nullptr);
}

// The value of a radio group is the zero-based position of its button that is on. It is 0 as well
// when none is on or the group doesn't exist, so 0 alone doesn't prove that the first button is
// on.
TEST_F (PluginUITest, RadioButtonValueAndChildrenWithTheSameId)
{
    const auto ui = buildExample();
    EXPECT_EQ (ui->getRadioButtonValue (1414), 0) << "the first is on";

    uitest::click (*ui->getChildComponentByID ("btn_View_Grid"));
    EXPECT_EQ (ui->getRadioButtonValue (1414), 2);
    EXPECT_EQ (ui->GetValue ("btn_View_Cards"), 0.0) << "the group switched the first one off";

    // Switching the active button off leaves the whole group off; no other button takes over.
    ui->Update ("btn_View_Grid", 0.0);
    EXPECT_EQ (ui->getRadioButtonValue (1414), 0) << "none on";
    EXPECT_EQ (ui->getRadioButtonValue (7), 0);

    // The two widgets share an ID but not a position: x is 5 for the one without PosX and 50 for
    // the other. That shows the results come in page order and that the single lookup returns the
    // first.
    const auto twice = build (R"(<Product><MainWindow>
        <Panel ID="a" Name="A"><Parameter ID="dup" Type="TestToggle"/><Parameter ID="x" Type="TestToggle"/></Panel>
        <Panel ID="b" Name="B"><Parameter ID="dup" Type="TestToggle" PosX="50"/></Panel></MainWindow></Product>)");
    const auto found = twice->getAllChildrenByComponentID ("dup");
    ASSERT_EQ (found.size(), 2);
    EXPECT_EQ (found[0]->getX(), 5);
    EXPECT_EQ (found[1]->getX(), 50);
    EXPECT_EQ (twice->getChildComponentByID ("dup"), found[0]);
}

// The search looks through the direct children, then steps into one child and raises the index by
// one for the next level. From index 0 it visits parent, then a (child 0), then a1 (child 1 of a),
// and ends because a1 has no child 2.
TEST (PluginUILookup, ChildSearchDescendsAlongOneChain)
{
    // parent: [a, b]; a: [a0, a1]; a1: [a10, a11]
    juce::Component parent, a, b, a0, a1, a10, a11;
    // The order of these calls sets the child indices that the search follows, so changing it
    // changes the expected results.
    parent.addChildComponent (a);
    parent.addChildComponent (b);
    a.addChildComponent (a0);
    a.addChildComponent (a1);
    a1.addChildComponent (a10);
    a1.addChildComponent (a11);

    PluginUI ui;
    const struct { juce::Component* holder; bool found; } cases[] = {
        { &parent, true }, // a direct child
        { &a, true },      // child 0 of the parent
        { &a1, true },     // child 1 of child 0
        { &b, false },     // not on the chain
        { &a0, false },    // not on the chain either
        { &a11, false },   // below a1, but a1's child 2 does not exist
    };

    for (auto& c : cases)
    {
        juce::Component target;
        target.setComponentID ("target");
        // The target is added last, so the indices of the existing children don't shift. It is
        // taken out again before the next case.
        c.holder->addChildComponent (target);
        EXPECT_EQ (ui.getChildComponentByID ("target", &parent, 0) == &target, c.found);
        c.holder->removeChildComponent (&target);
    }

    // The parent has two children, so a start index of 5 is past the end and must give null.
    EXPECT_EQ (ui.getChildComponentByID ("target", &parent, 5), nullptr);
}

TEST_F (PluginUITest, ShowAndHideWithFades)
{
    const auto ui = buildExample();
    auto& animator = juce::Desktop::getInstance().getAnimator();
    auto* volume = ui->getChildComponentByID ("sld_Volume");
    auto* play = ui->getChildComponentByID ("btn_Play");
    auto* page = ui->getTabContentComponentByTabID ("panel_first");

    // Hiding with no time hides at once, without an animation.
    ui->ShowHideChildComponentList ({ "sld_Volume", "no_such_id" }, page, false, 0);
    EXPECT_FALSE (volume->isVisible());
    EXPECT_FALSE (animator.isAnimating (volume));
    EXPECT_FALSE (ui->getLabel ("label_for_sld_Volume")->isVisible()) << "the caption follows its widget";

    // Showing fades in from transparent to opaque.
    ui->ShowHideChildComponentList ({ "sld_Volume" }, page, true, 100);
    EXPECT_TRUE (volume->isVisible());
    EXPECT_LT (volume->getAlpha(), 1.0f);
    EXPECT_TRUE (testkit::pumpUntil ([&] { return volume->getAlpha() == 1.0f && ! animator.isAnimating (volume); }, 3000));

    // An already shown, opaque component is left alone.
    ui->ShowHideChildComponentList ({ "btn_Play" }, page, true, 100);
    EXPECT_FALSE (animator.isAnimating (play));
    EXPECT_EQ (play->getAlpha(), 1.0f);
}

TEST_F (PluginUITest, OneBubblePerHolder)
{
    const auto ui = buildExample();
    // Counts top-level desktop components, so a bubble added as a child of another component would
    // not be included.
    auto countBubbles = []
    {
        int n = 0;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            n += dynamic_cast<juce::BubbleMessageComponent*> (desktop.getComponent (i)) != nullptr ? 1 : 0;
        return n;
    };

    std::unique_ptr<juce::BubbleMessageComponent> holder;
    auto* target = ui->getChildComponentByID ("btn_Help");
    PluginUI::showBubbleMessage (target, "first", holder);
    auto* firstBubble = holder.get();
    // The holder owns the bubble. Showing a second message through the same holder replaces the
    // first bubble, so firstBubble may only be compared from here on, not dereferenced.
    PluginUI::showBubbleMessage (target, "second", holder);
    EXPECT_NE (holder.get(), firstBubble);
    EXPECT_EQ (countBubbles(), 1);
    EXPECT_TRUE (holder->isAlwaysOnTop());
    // The colour is ARGB: alpha 0xE6 is 230 of 255, so the background is about 90 % opaque.
    EXPECT_EQ (holder->findColour (juce::BubbleComponent::backgroundColourId).getARGB(), 0xE6E7E7E7u);

    // Destroying a component also takes it off the desktop, so the count drops to 0.
    holder.reset();
    EXPECT_EQ (countBubbles(), 0);
}

TEST_F (PluginUITest, MainWindowTitleOnlyInTheStandaloneApplication)
{
    // setMainWindowTitle is given no window, so the test puts one on the desktop for it to find.
    juce::DocumentWindow window ("Old title", juce::Colours::black, juce::DocumentWindow::allButtons);
    window.setSize (200, 100);
    window.addToDesktop();

    // The plug-in case comes first, while the window still has its old title; there the title
    // belongs to the host and must stay as it is.
    PluginUIShell::overrideStandaloneForTesting (false);
    PluginUI::setMainWindowTitle ("Plug-in host");
    EXPECT_EQ (window.getName(), "Old title");

    PluginUIShell::overrideStandaloneForTesting (true);
    PluginUI::setMainWindowTitle ("Song - Set list");
    EXPECT_EQ (window.getName(), "Song - Set list");
}
