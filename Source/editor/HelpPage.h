#pragma once

#include "editor/EditorFeature.h"

class VrnHtmlTextEdit;

/** The help browser and the quick guide's links.

    The help page shows the program's manual, HTML pages embedded in the
    program, in its HTML view (text_Help), with buttons to go back, search
    the page and find the next match. Links move between the embedded
    pages; web links open in the desktop's browser through the URL launcher
    (the view's own handling). The quick guide's view (text_Welcome_HTML)
    has links that press a button of the user interface ("@btn_...").
    Owned by the editor; message thread only. */
class HelpPage : public EditorFeature
{
public:
    /** Loads embedded pages by name into the help view and keeps the pages
        visited, so that Back returns to the previous page at the place it
        was left. The history starts with the first page loaded and is
        never cleared. */
    class HtmlBrowser
    {
    public:
        struct HistoryStruct
        {
            juce::String page;
            int position = 0; // vertical position in pixels when the page was left
        };

        /** The view the pages go into (not owned); nullptr makes every call do nothing. */
        void setView (VrnHtmlTextEdit* helpView) noexcept { view = helpView; }

        /** Shows a page; unless fromHistory, it becomes the last page of the
            history (the page showing keeps its position in its entry). */
        void LoadPage (const juce::String& pageName, bool fromHistory);

        /** Returns to the previous page of the history at its position
            (touch style); with one page or none, nothing happens. */
        void Back();

        /** A link of a help page: an embedded page opens (a folder before its
            name and an anchor or query after it are ignored); a link with a
            scheme goes to the URL launcher, which opens only web pages; any
            other link does nothing. */
        void followLink (const juce::String& target);

        /** The embedded page a link names ("Manual/mixer.htm#faders" names
            "mixer.htm"), or empty when it names none. */
        static juce::String embeddedPageOf (const juce::String& target);

        /** The text of an embedded page; empty when there is none. */
        static juce::String pageText (const juce::String& pageName);

        const juce::Array<HistoryStruct>& getHistory() const noexcept { return history; }
        const juce::String& getCurrentPage() const noexcept { return currentPage; }

    private:
        int viewPosition() const;

        VrnHtmlTextEdit* view = nullptr;
        juce::Array<HistoryStruct> history;
        juce::String currentPage;
    };

    using EditorFeature::EditorFeature;
    ~HelpPage() override;

    void registerRoutes (UiEventRoutes& ui, EditorMessageRoutes& messages) override;

    /** Takes the help page's and the quick guide's HTML views (either may be
        missing), sets their links and search colours, and shows the first
        help page. */
    void attachViews (EditorWidgets& widgets);

    /** The search form over the whole user interface; confirming searches
        the help page for the text. */
    void openSearch();

    /** A link of the quick guide: "@" followed by a component ID acts as
        that button pressed; anything else is ignored. */
    void welcomeLinkClicked (const juce::String& target);

    static constexpr const char* firstPage = "help.htm";
    static constexpr const char* searchTitle = "Search in this page: ";

    VrnHtmlTextEdit* helpView = nullptr;    // text_Help
    VrnHtmlTextEdit* welcomeView = nullptr; // text_Welcome_HTML
    HtmlBrowser browser;

private:
    JUCE_DECLARE_NON_COPYABLE (HelpPage)
};
