/*
 * Shows embedded HTML pages in the help view, keeps a back history, and turns links and help
 * buttons into actions. attachViews must run first: it hands the view to the browser and loads the
 * first page, and until then the browser and the search do nothing. Links clicked in the help view
 * go through followLink to a page or the URL launcher, while the quick guide's links enter the
 * same value callback as on-screen controls.
 */
#include "editor/HelpPage.h"

#include "editor/PluginEditor.h"
#include "platform/UrlLauncher.h"
#include "ui/PluginUI.h"
#include "ui/PluginUIResources.h"
#include "widgets/MobileStyleTextEditor.h"
#include "widgets/VrnHtmlTextEdit.h"

HelpPage::~HelpPage() = default;

//==============================================================================
void HelpPage::HtmlBrowser::LoadPage (const juce::String& pageName, bool fromHistory)
{
    if (view == nullptr)
        return;

    if (! fromHistory)
    {
        // The position must be read before the view is reset below, since it belongs to the page
        // still showing.
        if (! history.isEmpty())
            history.getReference (history.size() - 1).position = viewPosition();

        // The entry is added before the text is looked up, so a page that is not found also takes
        // a place in the history.
        history.add ({ pageName, 0 });
    }

    auto text = pageText (pageName);
    if (text.isEmpty())
        text = "File " + pageName + " not found!";

    view->Reset (true);
    auto& editor = *view->textEditor;
    editor.setBounds (editor.getX(), editor.getY(), editor.getWidth(), 0); // the new text lays it out again
    view->appendHtml (text);
    editor.setCaretPosition (0);
    currentPage = pageName;
}

void HelpPage::HtmlBrowser::Back()
{
    if (view == nullptr || history.size() <= 1)
        return;

    // The last entry is the page showing. Dropping it leaves the target last, and loading with
    // fromHistory set keeps it from being added twice: help, mixer becomes help.
    history.removeLast();
    const auto previous = history.getLast();
    LoadPage (previous.page, true);

    // Loading puts the caret at the start, so the stored position is applied afterwards. In the
    // other style the page stays at its top.
    if (view->isMobileStyle())
        view->getViewport().setViewPosition (0, previous.position);
}

// Callers check the view first; it is dereferenced here without a test. The non-touch style
// records the caret's height instead of a scroll offset.
int HelpPage::HtmlBrowser::viewPosition() const
{
    return view->isMobileStyle() ? view->getViewport().getViewPositionY()
                                 : view->textEditor->getCaretRectangle().getY();
}

juce::String HelpPage::HtmlBrowser::pageText (const juce::String& pageName)
{
    const auto bytes = PluginUIResources::find (PluginUIResources::resourceNameForFile (pageName));
    return bytes.isEmpty() ? juce::String() : juce::String::fromUTF8 (bytes.data, bytes.size);
}

juce::String HelpPage::HtmlBrowser::embeddedPageOf (const juce::String& target)
{
    // The view keeps whatever follows the link's address in its tag
    // ("mixer.htm target=_blank"); the address is the first word.
    auto name = target.trim().upToFirstOccurrenceOf (" ", false, false);
    // Anchor and query go before the folder, so a slash inside them cannot be taken for a folder:
    // "a.htm?p=x/y.htm" gives "a.htm", not "y.htm".
    name = name.upToFirstOccurrenceOf ("#", false, false).upToFirstOccurrenceOf ("?", false, false);
    name = name.fromLastOccurrenceOf ("/", false, false);

    const bool isPage = name.endsWithIgnoreCase (".htm") || name.endsWithIgnoreCase (".html");
    return isPage && pageText (name).isNotEmpty() ? name : juce::String();
}

void HelpPage::HtmlBrowser::followLink (const juce::String& target)
{
    const auto address = target.trim().upToFirstOccurrenceOf (" ", false, false);
    const auto scheme = address.upToFirstOccurrenceOf (":", false, false);
    // A colon counts only when no path, anchor, query or dot character comes before it: "mailto:x"
    // has a scheme, "mixer.htm#a:b" has none and is tried as an embedded page.
    const bool hasScheme = address.contains (":") && scheme.isNotEmpty() && ! scheme.containsAnyOf ("/#?.");

    if (hasScheme)
    {
        UrlLauncher::getDefault().openUrl (address);
        return;
    }

    if (const auto page = embeddedPageOf (address); page.isNotEmpty())
        LoadPage (page, false);
}

//==============================================================================
void HelpPage::attachViews (EditorWidgets& widgets)
{
    helpView = widgets.find<VrnHtmlTextEdit> ("text_Help", EditorWidgets::Need::optional);
    welcomeView = widgets.find<VrnHtmlTextEdit> ("text_Welcome_HTML", EditorWidgets::Need::optional);

    if (helpView != nullptr)
    {
        // Search hits: black on yellow.
        helpView->textEditor->setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black);
        helpView->textEditor->setColour (juce::TextEditor::highlightColourId, juce::Colours::yellow);
        helpView->onLinkClicked = [this] (const juce::String& target) { browser.followLink (target); };

        // The view must be set before the load, which returns at once without one.
        browser.setView (helpView);
        browser.LoadPage (firstPage, false);
    }

    if (welcomeView != nullptr)
        welcomeView->onLinkClicked = [this] (const juce::String& target) { welcomeLinkClicked (target); };
}

/*  The help buttons: every ID starting with btn_Help, by its ending; the
    main page's help button (no known ending) opens the help page. */
void HelpPage::registerRoutes (UiEventRoutes& routes, EditorMessageRoutes&)
{
    routes.addPrefix (UiRow::help, "btn_Help",
                      SuffixBranch (Chain::stop)
                          .on ("close", [this] (const UiEvent&) { ui().setCurrentTabByName ("MAIN"); })
                          .on ("search", [this] (const UiEvent&) { openSearch(); })
                          .on ("next", [this] (const UiEvent&)
                               {
                                   // Repeats the view's last search text, the one openSearch also
                                   // hands to its form.
                                   if (helpView != nullptr)
                                       helpView->searchAndHighlight (helpView->lastSearchText);
                               })
                          .on ("back", [this] (const UiEvent&) { browser.Back(); })
                          .otherwise ([this] (const UiEvent&) { ui().setCurrentTabByName ("HELP"); }));
}

void HelpPage::openSearch()
{
    if (helpView == nullptr)
        return;

    auto& form = editor.getTextForm (searchTitle, helpView->lastSearchText, {});
    form.setColour (juce::Label::backgroundColourId, juce::Colour (0xF02A2A2A));
    // The form keeps this callback, so it holds a safe pointer that turns null if the view is
    // deleted before the text is confirmed.
    form.onTextConfirmed = [safe = juce::Component::SafePointer<VrnHtmlTextEdit> (helpView)] (const juce::String& text)
    {
        if (safe != nullptr)
            safe->searchAndHighlight (text);
    };
}

void HelpPage::welcomeLinkClicked (const juce::String& target)
{
    if (! target.startsWith ("@"))
        return;

    const auto componentID = target.substring (1).trim();
    // "@btn_Help" passes the ID "btn_Help" with value 1.0; a lone "@" leaves an empty ID and does
    // nothing.
    if (componentID.isNotEmpty() && ui().onValueChanged)
        ui().onValueChanged ({}, componentID, 1.0);
}
