#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

/** Shows an HTML page from the embedded resources in the platform's web
    engine. The engine cannot read the resources, so each load writes the
    page, with its images of known types inlined as base64 data URIs, into a
    new file of a private temporary folder (created for this view alone,
    readable only by the user) and navigates to that file's file:// URL.
    Navigation is allowed only to this view's own pages; the folder and its
    files are deleted with the view.

    Image references are found by a linear scan that gives the same matches
    as the regular expression <img.+src\s*=\s*"*([^"> ]+)"* of the ECMAScript
    grammar (the standard library's matcher runs out of stack on long lines).
    Message thread only. */
class VrnCustomWebBrowser : public juce::WebBrowserComponent
{
public:
    /** The private folder of one view and the page files written into it. The
        folder is made on the first write (mkdtemp: a new name, mode 0700) and
        deleted with everything in it when this object goes. */
    class PageFolder
    {
    public:
        PageFolder() = default;
        ~PageFolder();

        /** Writes text (line ends as CR LF) into a new file named by a new UUID
            and ".html"; an invalid File when the folder or the file cannot
            be made. */
        juce::File writePage (const juce::String& text);

        /** True for the file:// URL (fragment and query aside) of an existing
            page file written here. */
        bool isOwnPage (const juce::String& url) const;

        /** The folder (invalid before the first write). */
        juce::File getFolder() const { return folder; }

    private:
        juce::File folder;

        JUCE_DECLARE_NON_COPYABLE (PageFolder)
    };

    explicit VrnCustomWebBrowser (const juce::WebBrowserComponent::Options& options = {});

    /** On Linux the framework's web view reads its engine's messages on a
        thread that hands each one to the message thread and waits until it
        has been handled; destroying the view waits for that thread to end, so
        a view destroyed while a message is on its way froze the program. The
        thread is first asked to end here and, while it waits for a message,
        the message loop runs (briefly, nested) until it has. After the program
        has begun to quit, the framework delivers no message, so no loop is
        run then. */
    ~VrnCustomWebBrowser() override;

    /** On Linux the framework's web view runs its engine in a child process.
        Closing a view gives that child 1.5 s to quit, then sends it SIGTERM
        and waits until it has exited: a child ended by the signal is waited
        for forever, and the program freezes (a loaded machine gets there).
        Called in that child (the program's start with the command line below,
        or the child of a fork that runs the engine in place), this makes
        SIGTERM end the child normally. Async-signal-safe. */
    static void letTerminateEndTheEngineProcessNormally() noexcept;

    /** While the calling thread makes a view (the framework's view, which
        starts its engine), that view's number among those begun on this
        thread, from 1; 0 while it makes none. The framework's first fork in
        the making starts the engine (it may fork again, for a program it
        runs): a fork handler of a program that runs the engine in place (one
        that is no standalone application, such as the test program) tells
        the engine's child by this. Async-signal-safe. */
    static unsigned int viewThisThreadIsMaking() noexcept;

    /** True for the command line the web view starts its engine process with. */
    static bool isEngineProcessCommandLine (int argc, const char* const* argv) noexcept;

    /** Writes the page named htmlResource (see fileToData) into a new page file
        and shows it; an unknown page shows empty. Does nothing when the page
        file cannot be created. */
    void loadFromResources (const juce::String& htmlResource);

    /** The bytes of the embedded resource named by the part of name after its
        last "/" ("." becomes "_", "-" goes), or else of the file name below the
        development tree's "../../Source/Resources/" (from the working folder);
        a name that would leave that folder finds nothing. */
    static juce::MemoryBlock fileToData (const juce::String& name);

    /** The private folder's path followed by "/" (the folder is created on the
        first load; empty before it). */
    juce::String getTempPath() const;

    /** The page file of the last load (an invalid File before any). */
    juce::File getLastPageFile() const { return lastPageFile; }

    /** The page text that loadFromResources writes for htmlResource. */
    static juce::String pageTextFor (const juce::String& htmlResource);

    void visibilityChanged() override;
    bool pageAboutToLoad (const juce::String& newURL) override;
    bool pageLoadHadNetworkError (const juce::String& errorInfo) override;
    void pageFinishedLoading (const juce::String& url) override;

    /** The URLs whose loading the web engine has reported finished, in order. */
    const juce::StringArray& getFinishedPages() const noexcept { return finishedPages; }

    //==============================================================================
    /** An image name the page scanner found and where it is replaced. */
    struct ImageReference
    {
        int position = 0;
        juce::String name;
    };

    /** The image names of a page in increasing position: each captured name is
        placed at its first occurrence in the page; a position keeps the first
        name recorded there. */
    static std::vector<ImageReference> findImageReferences (const juce::String& page);

    /** The page with every image of a known type (png, jpg, jpeg, webp, gif)
        whose data lookup finds replaced by a data URI. */
    static juce::String inlineImages (const juce::String& page,
                                      const std::function<juce::MemoryBlock (const juce::String&)>& lookup);

private:
    /** The pipe on which the framework's Linux view tells its engine reader
        thread to end: the one pipe the view makes with both ends in this
        process. Not found (-1) elsewhere or when the engine is missing. */
    struct ReaderStopPipe
    {
        int readEnd = -1, writeEnd = -1;
    };

    VrnCustomWebBrowser (const juce::WebBrowserComponent::Options& options, const std::vector<int>& descriptorsBefore);

    void letTheEngineReaderEnd();

    ReaderStopPipe readerStop;
    PageFolder pages;
    juce::File lastPageFile;
    juce::StringArray finishedPages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnCustomWebBrowser)
};
