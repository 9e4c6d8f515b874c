#include "platform/UrlLauncher.h"

namespace
{
bool isRefusedCharacter (juce::juce_wchar c) noexcept
{
    // White space and control characters could split or hide the link; quotes,
    // backslashes, backticks and angle brackets have no business in a link
    // that a desktop helper may pass on.
    return c <= 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)
        || c == '"' || c == '\'' || c == '`' || c == '\\' || c == '<' || c == '>';
}

UrlLauncher* replacedDefault = nullptr;
} // namespace

bool UrlLauncher::isAcceptableLink (const juce::String& url, bool allowLoopbackHttp)
{
    if (url.isEmpty() || url.length() > 8192)
        return false;

    for (auto p = url.getCharPointer(); ! p.isEmpty();)
        if (isRefusedCharacter (p.getAndAdvance()))
            return false;

    const auto schemeEnd = url.indexOfChar (':');
    if (schemeEnd <= 0)
        return false;

    const auto scheme = url.substring (0, schemeEnd).toLowerCase();
    const auto isHttps = scheme == "https";
    const auto isHttp = scheme == "http";

    if (! isHttps && ! (isHttp && allowLoopbackHttp))
        return false;

    const auto rest = url.substring (schemeEnd + 1);
    if (! rest.startsWith ("//"))
        return false;

    auto authority = rest.substring (2);
    const auto authorityEnd = authority.indexOfAnyOf ("/?#");
    if (authorityEnd >= 0)
        authority = authority.substring (0, authorityEnd);

    if (isHttp)
    {
        // Only a local test server: exactly the loopback address, an optional
        // port, no user part that could disguise another host.
        if (authority.containsChar ('@'))
            return false;

        const auto host = authority.upToFirstOccurrenceOf (":", false, false);
        const auto port = authority.fromFirstOccurrenceOf (":", false, false);
        return host == "127.0.0.1"
            && (! authority.containsChar (':') || (port.isNotEmpty() && port.containsOnly ("0123456789")));
    }

    auto host = authority.fromLastOccurrenceOf ("@", false, false);
    if (! host.startsWithChar ('['))
        host = host.upToFirstOccurrenceOf (":", false, false);

    return host.isNotEmpty();
}

UrlLauncher& UrlLauncher::getDefault()
{
    if (replacedDefault != nullptr)
        return *replacedDefault;

    static DesktopUrlLauncher desktop;
    return desktop;
}

void UrlLauncher::setDefault (UrlLauncher* launcher)
{
    replacedDefault = launcher;
}

bool UrlLauncher::revealFolder (const juce::File&)
{
    return false;
}

//==============================================================================
DesktopUrlLauncher::DesktopUrlLauncher (juce::String programToStart, bool allowLoopback)
    : program (std::move (programToStart)), allowLoopbackHttp (allowLoopback)
{
}

// Openers that are still running go on by themselves; only the handles go.
DesktopUrlLauncher::~DesktopUrlLauncher() = default;

bool DesktopUrlLauncher::openUrl (const juce::String& url)
{
    return isAcceptableLink (url, allowLoopbackHttp) && start (url);
}

bool DesktopUrlLauncher::revealFolder (const juce::File& folder)
{
    // A full path starts with "/", so the opener never reads it as an option.
    const auto path = folder.getFullPathName();
    return path.startsWithChar ('/') && folder.isDirectory() && start (path);
}

bool DesktopUrlLauncher::start (const juce::String& argument)
{
    // isRunning() reaps a finished child, so no zombie stays behind.
    for (int i = running.size(); --i >= 0;)
        if (! running.getUnchecked (i)->isRunning())
            running.remove (i);

    auto process = std::make_unique<juce::ChildProcess>();
    if (! process->start (juce::StringArray { program, argument }, 0))
        return false;

    running.add (process.release());
    return true;
}
