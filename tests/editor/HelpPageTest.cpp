// The help browser on the running editor: the embedded pages with their
// history, links of every form, the search, the help buttons; the quick
// guide's links that press buttons; and a walk over every link and picture
// of every embedded page.
#include "EditorTestSupport.h"

#include "platform/UrlLauncher.h"
#include "widgets/MobileStyleTextEditor.h"
#include "widgets/VrnHtmlTextEdit.h"

#include <BinaryData.h>

#include <map>

using editortest::EditorTest;

namespace
{
struct RecordingLauncher : UrlLauncher
{
    bool openUrl (const juce::String& url) override
    {
        opened.add (url);
        return isAcceptableLink (url);
    }

    juce::StringArray opened;
};

class HelpPageTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        UrlLauncher::setDefault (&launcher);
        open();
        view = pages().help->helpView;
        ASSERT_NE (view, nullptr);
    }

    void TearDown() override
    {
        EditorTest::TearDown();
        UrlLauncher::setDefault (nullptr);
    }

    HelpPage::HtmlBrowser& browser() const { return pages().help->browser; }

    /** The history as "page@position" words. */
    juce::String history() const
    {
        juce::StringArray words;
        for (const auto& entry : browser().getHistory())
            words.add (entry.page + "@" + juce::String (entry.position));
        return words.joinIntoString (" ");
    }

    juce::String shownText() const { return view->textEditor->getText(); }
    int scrollY() const { return view->getViewport().getViewPositionY(); }

    /** A click on a link of the help page, as the view reports it. */
    void follow (const juce::String& target) { view->onLinkClicked (target); }

    MobileStyleTextEditor* textForm() const
    {
        // The editor's form is the newest one, shown over the whole UI.
        for (int i = ui().getNumChildComponents(); --i >= 0;)
            if (auto* form = dynamic_cast<MobileStyleTextEditor*> (ui().getChildComponent (i)); form != nullptr && form->isVisible())
                return form;
        return nullptr;
    }

    /** The embedded HTML pages by file name. */
    static juce::StringArray embeddedPages()
    {
        juce::StringArray names;
        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
            if (juce::String (BinaryData::originalFilenames[i]).endsWithIgnoreCase (".htm"))
                names.add (BinaryData::originalFilenames[i]);
        return names;
    }

    RecordingLauncher launcher;
    VrnHtmlTextEdit* view = nullptr;
};
} // namespace

// The first page starts the history; links push, Back returns to the
// page before at the place it was left and does nothing on the first page.
TEST_F (HelpPageTest, TheHistoryGrowsWithLinksAndBackReturnsToWhereThePageWasLeft)
{
    EXPECT_EQ (browser().getCurrentPage(), "help.htm");
    EXPECT_EQ (history(), "help.htm@0");
    EXPECT_TRUE (shownText().contains ("Contents"));

    editor->dispatchUiEvent ({}, "btn_Help_back", 1.0);
    EXPECT_EQ (history(), "help.htm@0") << "nothing before the first page";

    follow ("help_settings.htm");
    view->getViewport().setViewPosition (0, 100);
    ASSERT_EQ (scrollY(), 100) << "the page is long enough to scroll";
    follow ("help_routing.htm");
    EXPECT_EQ (history(), "help.htm@0 help_settings.htm@100 help_routing.htm@0");
    EXPECT_EQ (scrollY(), 0) << "a new page shows from its top";
    EXPECT_TRUE (shownText().contains ("Groups and outputs"));

    editor->dispatchUiEvent ({}, "btn_Help_back", 1.0);
    EXPECT_EQ (browser().getCurrentPage(), "help_settings.htm");
    EXPECT_EQ (history(), "help.htm@0 help_settings.htm@100");
    EXPECT_EQ (scrollY(), 100);

    editor->dispatchUiEvent ({}, "btn_Help_back", 1.0);
    EXPECT_EQ (browser().getCurrentPage(), "help.htm");
    EXPECT_EQ (history(), "help.htm@0");
    editor->dispatchUiEvent ({}, "btn_Help_back", 1.0);
    EXPECT_EQ (browser().getCurrentPage(), "help.htm");
}

// Links with folders, anchors or trailing attributes reach the embedded
// page; links to nothing embedded do nothing (never a "not found" page);
// links with a scheme go only to the URL launcher.
TEST_F (HelpPageTest, LinksOpenEmbeddedPagesOrTheLauncherOrDoNothing)
{
    const struct
    {
        const char* target;
        const char* page;     // the page shown afterwards; nullptr: unchanged
        const char* launched; // what the launcher was given; nullptr: nothing
    } cases[] {
        { "help_keys.htm", "help_keys.htm", nullptr },
        { "help_mixer.htm#effects", "help_mixer.htm", nullptr },
        { "Manual/help_media.htm", "help_media.htm", nullptr },
        { "../help_main.htm?x=1", "help_main.htm", nullptr },
        { "help_start.htm target=_blank", "help_start.htm", nullptr },
        { "#top", nullptr, nullptr },
        { "missing.htm", nullptr, nullptr },
        { "Manual/", nullptr, nullptr },
        { "help_routing.png", nullptr, nullptr },
        { "", nullptr, nullptr },
        { "https://example.org/manual", nullptr, "https://example.org/manual" },
        { "mailto:band@example.org", nullptr, "mailto:band@example.org" },
        { "file:///etc/passwd", nullptr, "file:///etc/passwd" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        const auto before = browser().getCurrentPage();
        const auto entries = browser().getHistory().size();
        launcher.opened.clear();

        follow (c.target);

        if (c.page != nullptr)
        {
            EXPECT_EQ (browser().getCurrentPage(), c.page);
            EXPECT_EQ (browser().getHistory().size(), entries + 1);
        }
        else
        {
            EXPECT_EQ (browser().getCurrentPage(), before);
            EXPECT_EQ (browser().getHistory().size(), entries);
        }
        EXPECT_FALSE (shownText().contains ("not found"));
        EXPECT_EQ (launcher.opened, c.launched != nullptr ? juce::StringArray (c.launched) : juce::StringArray());
    }
    EXPECT_FALSE (UrlLauncher::isAcceptableLink ("mailto:band@example.org"));
    EXPECT_FALSE (UrlLauncher::isAcceptableLink ("file:///etc/passwd"));
}

// The search form opens with the last search; confirming finds the first
// match, the next button the following ones, wrapping round at the end.
TEST_F (HelpPageTest, SearchFindsEachMatchInTurnAndWrapsRound)
{
    follow ("help_routing.htm");
    const auto text = shownText().toLowerCase();
    juce::Array<int> matches;
    for (int at = text.indexOf ("group"); at >= 0; at = text.indexOf (at + 1, "group"))
        matches.add (at);
    ASSERT_GE (matches.size(), 3);

    editor->dispatchUiEvent ({}, "btn_Help_search", 1.0);
    auto* form = textForm();
    ASSERT_NE (form, nullptr);
    EXPECT_EQ (form->getTitleLabel().getText(), "Search in this page: ");
    EXPECT_EQ (form->getTextField().getText(), "");
    EXPECT_EQ (form->findColour (juce::Label::backgroundColourId), juce::Colour (0xF02A2A2A));

    form->getTextField().setText ("Group");
    form->ConfirmChange();
    EXPECT_EQ (view->textEditor->getHighlightedRegion().getStart(), matches[0]);
    EXPECT_EQ (view->textEditor->getHighlightedText().toLowerCase(), "group");

    for (int i = 1; i <= matches.size(); ++i)
    {
        editor->dispatchUiEvent ({}, "btn_Help_next", 1.0);
        EXPECT_EQ (view->textEditor->getHighlightedRegion().getStart(), matches[i % matches.size()]) << i;
    }

    editor->dispatchUiEvent ({}, "btn_Help_search", 1.0);
    ASSERT_NE (textForm(), nullptr);
    EXPECT_EQ (textForm()->getTextField().getText(), "Group") << "the last search is offered again";
}

// The main page's help button opens the help page; its close button goes
// back to the main page.
TEST_F (HelpPageTest, TheHelpButtonsOpenAndCloseTheHelpPage)
{
    editor->dispatchUiEvent ({}, "btn_Help", 1.0);
    EXPECT_TRUE (testkit::pumpUntil ([&] { return shownPage() == "panel_help"; }));

    editor->dispatchUiEvent ({}, "btn_Help_close", 1.0);
    EXPECT_TRUE (testkit::pumpUntil ([&] { return shownPage() == "panel_main"; }));
}

// The quick guide shows its page; a link "@" + ID acts as that button
// pressed, any other link is ignored.
TEST_F (HelpPageTest, QuickGuideLinksPressTheButtonTheyName)
{
    auto* welcome = pages().help->welcomeView;
    ASSERT_NE (welcome, nullptr);
    EXPECT_TRUE (welcome->textEditor->getText().contains ("Welcome"));

    juce::StringArray reports;
    auto dispatcher = ui().onValueChanged;
    ui().onValueChanged = [&] (const juce::String& code, const juce::String& id, double value)
    {
        reports.add (code + "|" + id + "|" + juce::String (value));
        dispatcher (code, id, value);
    };

    editor->getNavigation().showPage ("panel_quick_guide");
    EXPECT_TRUE (testkit::pumpUntil ([&] { return shownPage() == "panel_quick_guide"; }));

    for (const auto* ignored : { "help.htm", "https://example.org", "@", "@btn_NoSuchButton" })
        welcome->onLinkClicked (ignored);
    EXPECT_EQ (reports, juce::StringArray ({ "|btn_NoSuchButton|1" })) << "reaches the chain, which has no row for it";
    EXPECT_EQ (shownPage(), "panel_quick_guide");
    EXPECT_TRUE (launcher.opened.isEmpty());

    reports.clear();
    welcome->onLinkClicked ("@btn_Help");
    EXPECT_EQ (reports, juce::StringArray ({ "|btn_Help|1" }));
    EXPECT_TRUE (testkit::pumpUntil ([&] { return shownPage() == "panel_help"; }));
}

// Every embedded page: each link reaches an embedded page, a web page the
// launcher accepts, or (on the quick guide) a button the chain routes; each
// picture is found; every help page can be reached from the first one.
TEST_F (HelpPageTest, EveryLinkAndPictureOfTheEmbeddedPagesResolves)
{
    const auto pagesEmbedded = embeddedPages();
    ASSERT_TRUE (pagesEmbedded.contains ("help.htm"));
    ASSERT_TRUE (pagesEmbedded.contains ("welcome.htm"));

    const auto routedIds = editor->getUiRoutes().getExactIds();
    std::map<juce::String, juce::StringArray> linksOf;

    for (const auto& name : pagesEmbedded)
    {
        SCOPED_TRACE (name.toStdString());
        VrnHtmlTextEdit page;
        page.setSize (1004, 636);
        page.appendHtml (HelpPage::HtmlBrowser::pageText (name));

        EXPECT_FALSE (page.textEditor->getText().contains ("[NOT FOUND:"));
        EXPECT_GT (page.getHyperLinks().size(), 0) << "a page without links is a dead end";

        for (const auto& link : page.getHyperLinks())
        {
            SCOPED_TRACE (link.url.toStdString());
            EXPECT_FALSE (link.range.isEmpty()) << "a link has text to tap";

            if (link.url.startsWith ("@"))
            {
                const auto id = link.url.substring (1);
                EXPECT_EQ (name, "welcome.htm") << "only the quick guide presses buttons";
                EXPECT_TRUE (routedIds.contains (id) || id == "btn_Help");
            }
            else if (link.url.startsWithIgnoreCase ("http"))
            {
                EXPECT_TRUE (UrlLauncher::isAcceptableLink (link.url));
            }
            else
            {
                const auto target = HelpPage::HtmlBrowser::embeddedPageOf (link.url);
                EXPECT_TRUE (target.isNotEmpty());
                linksOf[name].add (target);
            }
        }
    }

    juce::StringArray reached { "help.htm" };
    for (int i = 0; i < reached.size(); ++i)
        for (const auto& target : linksOf[reached[i]])
            reached.addIfNotAlreadyThere (target);

    for (const auto& name : pagesEmbedded)
        if (name != "welcome.htm")
            EXPECT_TRUE (reached.contains (name)) << name << " cannot be reached from the contents";
}
