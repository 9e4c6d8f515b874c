#pragma once

#include <juce_core/juce_core.h>

/** The program's one way of opening a web link in the desktop's browser, or
    a folder in the desktop's file browser.

    Links are handed to the desktop as a single argument of a program started
    without a shell (xdg-open on Linux), and only links that are plainly web
    pages are accepted: https with a host name, nothing that the receiving
    program could read as an option or that holds white space or control
    characters.

    Widgets take a UrlLauncher* (tests give them a double); code that was not
    given one uses the process-wide launcher from getDefault(), which the
    application or a test may replace with setDefault(). Message thread only.
*/
class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;

    /** Opens the link. Returns false, having started nothing, when the link is
        refused or could not be handed over. */
    virtual bool openUrl (const juce::String& url) = 0;

    /** Shows an existing folder in the desktop's file browser. Returns false,
        having started nothing, when it is not an existing folder or could
        not be handed over. Launchers that cannot show folders refuse. */
    virtual bool revealFolder (const juce::File& folder);

    /** True for an https link with a host and no white space, control or
        quote characters. http is accepted only for the loopback host
        127.0.0.1 and only when allowLoopbackHttp is set (local test servers). */
    static bool isAcceptableLink (const juce::String& url, bool allowLoopbackHttp = false);

    /** The launcher used by code that was not given one. */
    static UrlLauncher& getDefault();

    /** Replaces the process-wide launcher (nullptr restores the desktop one).
        The caller keeps ownership and must reset it before the launcher dies. */
    static void setDefault (UrlLauncher* launcher);
};

//==============================================================================
/** The real launcher: starts the desktop's opener program with the link as its
    only argument (juce::ChildProcess with an argument list, never a shell) and
    does not wait for it. Finished openers are reaped at the next launch. */
class DesktopUrlLauncher : public UrlLauncher
{
public:
    /** program is the opener to start; tests point it at a recording script. */
    explicit DesktopUrlLauncher (juce::String program = "xdg-open", bool allowLoopbackHttp = false);
    ~DesktopUrlLauncher() override;

    bool openUrl (const juce::String& url) override;

    /** The folder's full path is the opener's only argument; no shell reads
        it, so quotes, "$(...)" or backticks in a folder name stay text. */
    bool revealFolder (const juce::File& folder) override;

private:
    bool start (const juce::String& argument);

    juce::String program;
    bool allowLoopbackHttp;
    juce::OwnedArray<juce::ChildProcess> running;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DesktopUrlLauncher)
};
