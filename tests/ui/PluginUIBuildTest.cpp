/*
 * Builds whole UIs from XML documents and compares the result with what the document asked for:
 * pages, widget bounds, parents, nested documents, the settings page and the change callbacks. The
 * fixture's build functions turn text into a PluginUI, and the tests then look widgets up by ID
 * and read their state. What gets built also depends on the host, standalone or plug-in, so that
 * setting has to be in place before a build. The last test needs no document: it reads the
 * registry of widget types and checks that their declarations are consistent.
 */
#include "PluginUITestSupport.h"

#include "ui/PluginUIWidgetTypes.h"

using uitest::PluginUITest;
using List = PluginUIWidgetList;

namespace
{
// Gives the tab names in tab order, so that one comparison covers the number of pages, their order
// and their names.
juce::StringArray tabNames (const PluginUI& ui)
{
    return ui.getTabs().getTabNames();
}
} // namespace

TEST_F (PluginUITest, ExampleDocumentBuildsPagesWidgetsAndNestedDocuments)
{
    // The expected numbers below belong to the fixture's example document, whose design size is
    // 400 x 300; a change to that document has to be followed here.
    const auto ui = buildExample();

    EXPECT_EQ (ui->uiCode, "Example");
    EXPECT_EQ (ui->uiName, "ExampleUI");
    EXPECT_EQ (ui->getBounds(), juce::Rectangle<int> (0, 0, 400, 300));

    // Two pages and the settings page; the lower-case "panel" is no page.
    EXPECT_EQ (tabNames (*ui), juce::StringArray ({ "FIRST", "SECOND", "DEVICE" }));
    auto& tabs = ui->getTabs();
    EXPECT_EQ (tabs.getTabBarDepth(), 40);
    EXPECT_EQ (tabs.getTabBackgroundColour (0).getARGB(), 0xFF336699u);
    EXPECT_EQ (tabs.getTabBackgroundColour (1).getARGB(), 0x00336699u) << "six digits give a transparent tab";

    auto* first = ui->getTabContentComponentByTabID ("panel_first");
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getDescription(), "Panel: FIRST");

    // The background image lies below everything, unscaled, at (0, 0).
    ASSERT_EQ (ui->getNumWidgets (List::backgroundImages), 1);
    // Child 0 is the rearmost component in the framework's drawing order, so a widget placed there
    // would be hidden by nothing but could not cover the others either.
    EXPECT_EQ (first->getChildComponent (0), ui->getWidget (List::backgroundImages, 0));
    EXPECT_EQ (first->getChildComponent (0)->getBounds(), juce::Rectangle<int> (0, 0, 50, 40));

    // Positions may be relative. For btn_Play, x is 10 + 130 = 140 from the slider before it, y
    // stays 20 and the width is 120 + 0. For lbl_Title, the centre of the 400-pixel design less 50
    // gives 150.
    const struct { const char* id; juce::Rectangle<int> bounds; } placed[] = {
        { "sld_Volume", { 10, 20, 120, 30 } },
        { "btn_Play", { 140, 20, 120, 30 } },     // last+130, last, last+0
        { "btn_Help", { 325, 240, 100, 30 } },    // after the unknown type at (320, 240, 200, 30)
        { "btn_View_Grid", { 130, 100, 60, 24 } },
        { "lbl_Title", { 150, 5, 100, 22 } },     // center-50 on page two
    };
    for (auto& p : placed)
    {
        SCOPED_TRACE (p.id);
        auto* c = ui->getChildComponentByID (p.id);
        ASSERT_NE (c, nullptr);
        EXPECT_EQ (c->getBounds(), p.bounds);
        EXPECT_TRUE (c->isVisible());
    }

    // Restricted parameters are not built in the standalone application.
    EXPECT_EQ (ui->getChildComponentByID ("btn_MacOnly"), nullptr);
    EXPECT_EQ (ui->getChildComponentByID ("btn_PluginOnly"), nullptr);
    // A parameter of an unknown type leaves no component behind, although the positions of
    // btn_Help above are still counted from it.
    EXPECT_EQ (ui->getChildComponentByID ("unknown"), nullptr);

    // Name, title (the tip text) and initial values.
    auto* volume = ui->getSlider ("sld_Volume");
    ASSERT_NE (volume, nullptr);
    EXPECT_EQ (volume->getName(), "Volume");
    EXPECT_EQ (volume->getValue(), 2.5);
    EXPECT_EQ (volume->getMaximum(), 10.0);
    // The title comes from the tip text where there is one; btn_Play shows the other case.
    EXPECT_EQ (ui->getChildComponentByID ("btn_Help")->getTitle(), "Opens the manual");
    EXPECT_EQ (ui->getChildComponentByID ("btn_Play")->getTitle(), "Play");
    EXPECT_EQ (ui->GetValue ("btn_Play"), 1.0);
    EXPECT_EQ (ui->GetValue ("cmb_Speed"), 2.0);

    // The caption label sits above its widget, in the widget's page.
    auto* caption = ui->getLabel ("label_for_sld_Volume");
    ASSERT_NE (caption, nullptr);
    EXPECT_EQ (caption->getText(), "Volume");
    EXPECT_EQ (caption->getAttachedComponent(), volume);
    EXPECT_FALSE (caption->isAttachedOnLeft());
    EXPECT_EQ (caption->getParentComponent(), first);
    EXPECT_EQ (caption->findColour (juce::Label::textColourId).getARGB(), 0xFFFFFFFFu);
    // A label attached above its widget ends exactly where the widget begins, so the caption takes
    // its place from the slider and has no position of its own.
    EXPECT_EQ (caption->getBottom(), volume->getY());

    // The nested document takes its own Name as ID, sits at its bounds and
    // keeps its own design; a single page shows no tab bar.
    auto* menu = ui->getInclude ("ExampleMenu");
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (menu->getParentComponent(), ui->getTabContentComponentByTabID ("panel_second"));
    // 236 + 64 = 300, so the menu fills the bottom strip of the design over its full width.
    EXPECT_EQ (menu->getBounds(), juce::Rectangle<int> (0, 236, 400, 64));
    EXPECT_EQ (menu->getTabs().getTabBarDepth(), 0);
    // With a tab bar of depth 0 nothing is taken off the area, and the tabs cover the whole nested
    // document.
    EXPECT_EQ (menu->getTabs().getBounds(), menu->getLocalBounds());
    EXPECT_EQ (ui->getInclude ("ignored_for_includes"), nullptr);

    // Asked of the outermost UI although its parent is a page of the menu: the search for includes
    // goes down through nested documents.
    auto* inner = ui->getInclude ("ExampleInner");
    ASSERT_NE (inner, nullptr);
    EXPECT_EQ (inner->getParentComponent(), menu->getTabContentComponentByTabID ("panel_menu"));
    EXPECT_EQ (inner->getBounds(), juce::Rectangle<int> (200, 0, 200, 64));
    EXPECT_EQ (inner->uiCode, "Inner");
    // The outer document has a btn_Play too, at (140, 20, 120, 30). IDs are looked up within one
    // document, so the two do not clash.
    EXPECT_EQ (inner->getChildComponentByID ("btn_Play")->getBounds(), juce::Rectangle<int> (100, 30, 50, 20));
}

TEST_F (PluginUITest, SettingsPageAndPluginOnlyParametersDependOnTheHost)
{
    {
        // The inner scope destroys this standalone UI before the host setting is changed for the
        // second half of the test.
        const auto ui = buildExample();
        auto* settings = ui->getSettingsComponent();
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (settings->getBounds(), juce::Rectangle<int> (0, 0, 400, 690));

        auto& look = settings->getLookAndFeel();
        // Own colours for the settings controls need an own look; set on a shared one, they would
        // recolour the rest of the UI.
        EXPECT_NE (&look, &ui->getLookAndFeel()) << "the settings component has a look of its own";
        EXPECT_EQ (look.findColour (juce::ResizableWindow::backgroundColourId).getARGB(), 0xFF101010u);
        EXPECT_EQ (look.findColour (juce::ComboBox::backgroundColourId).getARGB(), 0xFF404040u);
        EXPECT_EQ (look.findColour (juce::TextButton::buttonColourId).getARGB(), 0xFF404040u);

        auto& viewport = ui->getSettingsViewport();
        EXPECT_EQ (viewport.getViewedComponent(), settings);
        // The viewport leaves 10 pixels on each side: 400 - 20 = 380 and 300 - 20 = 280. The
        // settings component is 690 high, so it has to scroll inside it.
        EXPECT_EQ (viewport.getBounds(), juce::Rectangle<int> (10, 10, 380, 280));
        EXPECT_EQ (viewport.getParentComponent(), ui->getTabContentComponentByTabID ("panel_device"));

        std::vector<uitest::Report> reports;
        // The collector has to be attached before the click, because it receives reports only from
        // then on.
        collectReports (*ui, reports);
        auto* close = ui->getChildComponentByID ("btn_CloseAudioMidiSettingsPanel");
        ASSERT_NE (close, nullptr);
        EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (10, 10, 80, 30));
        uitest::click (*close);
        EXPECT_EQ (reports, (std::vector<uitest::Report> { { "Example", "btn_CloseAudioMidiSettingsPanel", 0.0 } }));
    }

    // Has to come before the next build: restrictions and the settings page are decided while the
    // document is built, and a finished UI is not rebuilt.
    PluginUIShell::overrideStandaloneForTesting (false);
    const auto ui = buildExample();
    EXPECT_EQ (tabNames (*ui), juce::StringArray ({ "FIRST", "SECOND" })) << "no settings tab at all";
    EXPECT_EQ (ui->getSettingsComponent(), nullptr);

    auto* pluginOnly = ui->getChildComponentByID ("btn_PluginOnly");
    ASSERT_NE (pluginOnly, nullptr);
    EXPECT_EQ (pluginOnly->getBounds(), juce::Rectangle<int> (140, 60, 64, 32));
    // The same place as in the standalone build, where btn_PluginOnly is missing; a button left
    // out or built must not move the ones after it.
    EXPECT_EQ (ui->getChildComponentByID ("btn_Help")->getBounds(), juce::Rectangle<int> (325, 240, 100, 30));
}

TEST_F (PluginUITest, ASecondSettingsPageGetsOnlyItsTab)
{
    // There is one settings component, and the first page that asks for it gets it. Page b
    // therefore keeps its tab, but neither its close button nor its parameters are built.
    const auto ui = build (R"(
        <Product Width="300" Height="200"><MainWindow>
          <Panel ID="a" Name="A" SpecialFunction="AudioMidiSettings"/>
          <Panel ID="b" Name="B" SpecialFunction="AudioMidiSettings" WithCloseButton="1">
            <Parameter ID="btn_Skipped" Type="TestToggle"/>
          </Panel>
        </MainWindow></Product>)");

    EXPECT_EQ (tabNames (*ui), juce::StringArray ({ "A", "B" }));
    EXPECT_EQ (ui->getSettingsViewport().getViewedComponent(), ui->getSettingsComponent());
    EXPECT_EQ (ui->getSettingsViewport().getParentComponent(), ui->getTabContentComponentByTabID ("a"));
    EXPECT_EQ (ui->getChildComponentByID ("btn_Skipped"), nullptr);
    EXPECT_EQ (ui->getChildComponentByID ("btn_CloseAudioMidiSettingsPanel"), nullptr);
}

TEST_F (PluginUITest, RestrictionWordsAgainstTheEnvironment)
{
    // The environment of the standalone application is "Standalone Linux ".
    const struct { const char* showIf; const char* hideIf; bool built; } cases[] = {
        { "", "", true },
        { "Mac", "", false },
        { "Linux", "", true },
        { "Stand", "", true },           // a substring of an environment word occurs
        { "standalone", "", false },     // case-sensitive
        { "Mac\tLinux", "", true },      // any word of several
        { "", "Standalone", false },
        { "Mac", "Mac", false },
        { "Linux", "Linux", false },     // HideIf wins
        { "\"Standalone Linux\"", "", false }, // the quotes stay part of the word
    };

    // Building the document as elements leaves the escaping to the XML writer; the quotation marks
    // in the last case would otherwise end the attribute early.
    juce::XmlElement product ("Product");
    auto* panel = product.createNewChildElement ("MainWindow")->createNewChildElement ("Panel");
    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        auto* parameter = panel->createNewChildElement ("Parameter");
        // The index in the ID ties a widget to its row in the table, so c3 is the result for
        // "Stand".
        parameter->setAttribute ("ID", "c" + juce::String (i));
        parameter->setAttribute ("Type", "TestToggle");
        auto* restriction = parameter->createNewChildElement ("Restriction");
        restriction->setAttribute ("ShowIf", cases[i].showIf);
        restriction->setAttribute ("HideIf", cases[i].hideIf);
    }
    auto* lower = panel->createNewChildElement ("Parameter");
    lower->setAttribute ("ID", "lower");
    lower->setAttribute ("Type", "TestToggle");
    // The word "Mac" does not occur in the environment, so the button must be left out. If the
    // lower-case tag were overlooked, the button would be built and the test would notice.
    lower->createNewChildElement ("restriction")->setAttribute ("ShowIf", "Mac");
    const auto document = product.toString();

    const auto ui = build (document);

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        SCOPED_TRACE (juce::String ("ShowIf '") + cases[i].showIf + "' HideIf '" + cases[i].hideIf + "'");
        // Only the presence of the widget is compared. TestToggle needs no type element of its
        // own, so nothing but the restriction can keep it out.
        EXPECT_EQ (ui->getChildComponentByID ("c" + juce::String (i)) != nullptr, cases[i].built);
    }

    EXPECT_EQ (ui->getChildComponentByID ("lower"), nullptr) << "the Restriction tag is matched in any case";
}

TEST_F (PluginUITest, DocumentsThatBuildLittleOrNothing)
{
    // A size that is absent, or a document that cannot be used, gives 640 x 480. A size that is
    // present but negative or no number gives 0 instead: "-5" and "x" both end as 0.
    const struct { const char* name; const char* text; int width, height, pages, widgets; } cases[] = {
        { "not XML", "<Product", 640, 480, 0, 0 },
        { "empty", "", 640, 480, 0, 0 },
        { "other root", "<Root Width=\"10\" Height=\"10\"><MainWindow><Panel/></MainWindow></Root>", 640, 480, 0, 0 },
        { "no MainWindow", "<Product Width=\"300\" Height=\"200\"/>", 300, 200, 0, 0 },
        { "negative size", "<Product Width=\"-5\" Height=\"x\"/>", 0, 0, 0, 0 },
        { "tags in any case", "<PRODUCT Width=\"300\" Height=\"200\"><mainwindow><Panel ID=\"p\">"
                              "<Parameter ID=\"s\" Type=\"TestSlider\"><testslider/></Parameter></Panel></mainwindow></PRODUCT>",
          300, 200, 1, 1 },
        { "type word in another case", "<Product><MainWindow><Panel ID=\"p\">"
                                       "<Parameter ID=\"s\" Type=\"testslider\"><TestSlider/></Parameter></Panel></MainWindow></Product>",
          640, 480, 1, 0 },
        { "no type element", "<Product><MainWindow><Panel ID=\"p\">"
                             "<Parameter ID=\"s\" Type=\"TestSlider\"/></Panel></MainWindow></Product>",
          640, 480, 1, 0 },
        { "Parameter tag in another case", "<Product><MainWindow><Panel ID=\"p\">"
                                           "<parameter ID=\"s\" Type=\"TestSlider\"><TestSlider/></parameter></Panel></MainWindow></Product>",
          640, 480, 1, 0 },
        { "missing include", "<Product><MainWindow><Panel ID=\"p\"><Parameter Type=\"Include\"><Include File=\"Nope.xml\"/>"
                             "</Parameter><Parameter Type=\"Include\"><Include/></Parameter></Panel></MainWindow></Product>",
          640, 480, 1, 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto ui = build (c.text);
        EXPECT_EQ (ui->designWidth, c.width);
        EXPECT_EQ (ui->designHeight, c.height);
        EXPECT_EQ (ui->getNumWidgets (List::panels), c.pages);
        // Sliders and includes are added up so that one column can serve both kinds of case; an
        // include that finds no document must not be counted.
        EXPECT_EQ (ui->getNumWidgets (List::sliders) + ui->getNumIncludes(), c.widgets);
    }
}

TEST_F (PluginUITest, PanelsWithoutANameAreStillPages)
{
    const auto ui = build (R"(<Product Width="200" Height="100"><MainWindow>
        <Panel ID="a"><Parameter ID="first" Type="TestToggle"/></Panel>
        <Panel ID="b" Name="B"/><Panel ID="c"/></MainWindow></Product>)");

    auto& tabs = ui->getTabs();
    EXPECT_EQ (tabs.getNumTabs(), 3);
    EXPECT_EQ (tabs.getCurrentContentComponent(), ui->getTabContentComponentByTabID ("a"));
    EXPECT_TRUE (ui->getTabContentComponentByTabID ("a")->isVisible());

    // The callback is set after the build, so the page selected while building is not recorded,
    // only the three changes below.
    std::vector<std::pair<int, juce::String>> changes;
    ui->onTabChanged = [&] (int index, const juce::String& name) { changes.emplace_back (index, name); };
    ui->setCurrentTabByID ("c");
    ui->setCurrentTabByName ("B");
    ui->setCurrentTabByName ("");
    using Change = std::pair<int, juce::String>;
    // Pages a and c both have an empty name. Looking up "" takes the first match, index 0, while
    // the lookup by ID could reach c at index 2.
    EXPECT_EQ (changes, (std::vector<Change> { { 2, "" }, { 1, "B" }, { 0, "" } }));
    EXPECT_EQ (tabs.getCurrentContentComponent(), ui->getTabContentComponentByTabID ("a"));
}

TEST_F (PluginUITest, TabBarDepthAndIncludesThatNestThemselves)
{
    const struct { const char* tabHeight; int panels; int depth; } cases[] = {
        { "40", 1, 0 },   // a single page never shows a tab bar
        { "40", 2, 40 },
        { "0", 2, 0 },
        { "-3", 2, 30 },  // negative: the bar keeps its depth
    };
    for (auto& c : cases)
    {
        juce::String text;
        text << "<Product TabHeight=\"" << c.tabHeight << "\"><MainWindow>";
        for (int i = 0; i < c.panels; ++i)
            text << "<Panel ID=\"p" << i << "\" Name=\"P" << i << "\"/>";
        text << "</MainWindow></Product>";

        SCOPED_TRACE (text);
        // The temporary UI lives until the whole expression is evaluated, so the tab component may
        // still be read through the reference it returns.
        EXPECT_EQ (build (text)->getTabs().getTabBarDepth(), c.depth);
    }

    // A document that includes itself nests once and stops, instead of
    // nesting without end.
    addDocument ("Loop.xml", "<Product Name=\"Loop\"><MainWindow><Panel ID=\"p\"><Parameter Type=\"Include\">"
                             "<Include File=\"Loop.xml\"/></Parameter></Panel></MainWindow></Product>");
    // The outer UI is built from the text. Its include loads Loop.xml by name once, and the copy
    // made that way has no include of its own, hence the counts 1 and 0.
    const auto ui = build (PluginUIResources::findDocumentText ("Loop.xml"));
    ASSERT_EQ (ui->getNumIncludes(), 1);
    EXPECT_EQ (ui->getIncludeAt (0)->getNumIncludes(), 0);
}

TEST (PluginUIWidgetRegistry, EveryTypeDeclaresReadableDefaults)
{
    // This test runs without the fixture, so it has to register the test types itself before it
    // reads the list of words.
    uitest::registerTestWidgetTypes();
    auto& registry = PluginUIWidgetRegistry::getInstance();
    const auto words = registry.getTypeWords();
    EXPECT_TRUE (words.contains ("Include"));

    // The declared attribute lists document the types: their names are
    // unique and their defaults are written in their own forms.
    for (auto& word : words)
    {
        SCOPED_TRACE (word);
        const auto* type = registry.find (word);
        ASSERT_NE (type, nullptr);
        // The type's build function must be set, since a registered type without one could not
        // make its widget.
        EXPECT_TRUE (type->build);

        // Starts empty for each type: attribute names must be unique within a type, but two types
        // may share one.
        juce::StringArray names;
        for (auto& a : type->attributes)
        {
            SCOPED_TRACE (a.name);
            EXPECT_FALSE (names.contains (a.name));
            names.add (a.name);

            // An empty default is accepted in the four forms checked here. The checks look at the
            // characters used, not at the syntax of the whole value.
            const juce::String text (a.defaultText);
            using Form = PluginUIValues::Form;
            if (a.form == Form::integer)
                EXPECT_TRUE (text.isEmpty() || text.trim().containsOnly ("-+0123456789"));
            if (a.form == Form::number)
                EXPECT_TRUE (text.isEmpty() || text.trim().containsOnly ("-+0123456789.eE"));
            if (a.form == Form::switchValue)
                EXPECT_TRUE (text.isEmpty() || text.containsOnly ("01") || text == "True" || text == "False");
            if (a.form == Form::colour)
                EXPECT_TRUE (text.isEmpty() || text.containsOnly ("0123456789abcdefABCDEFx#"));
        }
    }

    // A word is registered once; the first registration stays.
    EXPECT_FALSE (registry.add ({ "Include", true, false, {}, [] (PluginUIBuildContext&) {} }));
    // Tags in a document match in any case, but the value of Type does not; this is why a
    // parameter with Type "testslider" builds nothing.
    EXPECT_EQ (registry.find ("include"), nullptr) << "Type words are matched exactly";
}
