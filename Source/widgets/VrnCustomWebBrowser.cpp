#include "widgets/VrnCustomWebBrowser.h"

#include "ui/PluginUIResources.h"
#include "widgets/WidgetResources.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <csignal>
 #include <cstring>
 #include <stdlib.h>
 #include <unistd.h>
#endif

#if JUCE_LINUX || JUCE_BSD
 #include <dirent.h>
 #include <fcntl.h>
 #include <sys/ioctl.h>
#endif

namespace
{
using WideText = std::basic_string<juce::juce_wchar>;

WideText toWide (const juce::String& text)
{
    WideText wide;
    wide.reserve ((size_t) text.length());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        wide.push_back (p.getAndAdvance());

    return wide;
}

juce::String toString (const WideText& text, size_t start, size_t end)
{
    const WideText part (text, start, end - start);
    return juce::String (juce::CharPointer_UTF32 (part.c_str()));
}

bool isLineTerminator (juce::juce_wchar c) noexcept { return c == '\n' || c == '\r'; }

bool isSpace (juce::juce_wchar c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isNameCharacter (juce::juce_wchar c) noexcept { return c != '"' && c != '>' && c != ' '; }

bool hasAt (const WideText& text, size_t at, const char* word) noexcept
{
    for (size_t i = 0; word[i] != 0; ++i)
        if (at + i >= text.size() || text[at + i] != (juce::juce_wchar) word[i])
            return false;

    return true;
}

struct Match
{
    size_t nameStart = 0, nameEnd = 0, end = 0;
};

/** The rest of the pattern after "src": \s*=\s*"*([^"> ]+)"*, with the
    backtracking of the greedy white space taken into account. */
std::optional<Match> matchAfterSrc (const WideText& text, size_t at)
{
    const auto n = text.size();
    auto k = at;

    while (k < n && isSpace (text[k]))
        ++k;

    if (k >= n || text[k] != '=')
        return {};

    const auto afterEquals = k + 1;
    auto spaces = afterEquals;
    while (spaces < n && isSpace (text[spaces]))
        ++spaces;

    // All the white space, then all the quotes, then a name character...
    auto s = spaces;
    while (s < n && text[s] == '"')
        ++s;

    if (! (s < n && isNameCharacter (text[s])))
    {
        // ...or, giving back white space, a white-space character that may
        // start the name (anything but a plain space).
        s = n;
        for (auto r = spaces; r > afterEquals; --r)
        {
            if (text[r - 1] != ' ')
            {
                s = r - 1;
                break;
            }
        }

        if (s >= n)
            return {};
    }

    Match match;
    match.nameStart = s;
    auto e = s;
    while (e < n && isNameCharacter (text[e]))
        ++e;

    match.nameEnd = e;
    while (e < n && text[e] == '"')
        ++e;

    match.end = e;
    return match;
}

/** The leftmost match at or after from, as the regular expression's search
    would find it. */
std::optional<Match> searchImage (const WideText& text, size_t from)
{
    const auto n = text.size();
    auto i = from;

    while (i < n)
    {
        bool found = false;
        for (; i + 4 <= n; ++i)
        {
            if (hasAt (text, i, "<img"))
            {
                found = true;
                break;
            }
        }

        if (! found)
            return {};

        auto lineEnd = i + 4;
        while (lineEnd < n && ! isLineTerminator (text[lineEnd]))
            ++lineEnd;

        // ".+" is greedy: the last "src" of the line that completes the match.
        for (auto s = lineEnd; s >= i + 5 + 3; --s)
            if (hasAt (text, s - 3, "src"))
                if (auto match = matchAfterSrc (text, s))
                    return match;

        // Every later "<img" of this line sees a subset of these candidates.
        i = lineEnd;
    }

    return {};
}

bool isKnownImageName (const juce::String& name)
{
    for (auto* extension : { ".png", ".jpg", ".jpeg", ".webp", ".gif" })
        if (name.endsWithIgnoreCase (extension))
            return true;

    return false;
}

juce::File createPrivateFolder()
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);

   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    // mkdtemp makes a new folder with a unique name that only this user may
    // enter, so no other process can place or swap files in it.
    auto pattern = temp.getChildFile ("Tovrana2-WebBrowserContents-XXXXXX").getFullPathName().toStdString();
    if (mkdtemp (pattern.data()) != nullptr)
        return juce::File (juce::String (pattern.c_str()));

    return {};
   #else
    auto folder = temp.getChildFile ("Tovrana2-WebBrowserContents-" + juce::Uuid().toString());
    return folder.createDirectory() ? folder : juce::File();
   #endif
}
} // namespace

//==============================================================================
VrnCustomWebBrowser::PageFolder::~PageFolder()
{
    if (folder != juce::File())
        folder.deleteRecursively();
}

juce::File VrnCustomWebBrowser::PageFolder::writePage (const juce::String& text)
{
    if (folder == juce::File() || ! folder.isDirectory())
        folder = createPrivateFolder();

    if (folder == juce::File())
        return {};

    const auto page = folder.getChildFile (juce::Uuid().toString() + ".html");

    if (! page.create() || ! page.replaceWithText (text, false, false, "\r\n"))
        return {};

    return page;
}

bool VrnCustomWebBrowser::PageFolder::isOwnPage (const juce::String& url) const
{
    if (folder == juce::File() || ! url.startsWithIgnoreCase ("file://"))
        return false;

    const auto withoutFragment = url.upToFirstOccurrenceOf ("#", false, false)
                                    .upToFirstOccurrenceOf ("?", false, false);
    const auto file = juce::URL (withoutFragment).getLocalFile();

    return file.getParentDirectory() == folder && file.hasFileExtension ("html") && file.existsAsFile();
}

//==============================================================================
namespace
{
// The views this thread has begun to make, and the number of the one it makes
// now (0 while it makes none).
thread_local unsigned int viewsBegun = 0;
thread_local unsigned int viewBeingMade = 0;

#if JUCE_LINUX || JUCE_BSD
std::vector<int> openDescriptors()
{
    std::vector<int> descriptors;

    if (auto* folder = opendir ("/proc/self/fd"))
    {
        const auto own = dirfd (folder);

        while (const auto* entry = readdir (folder))
            if (const auto fd = juce::String (entry->d_name).getIntValue(); entry->d_name[0] != '.' && fd != own)
                descriptors.push_back (fd);

        closedir (folder);
    }

    return descriptors;
}

/** The descriptors open before the framework's view is made, which starts the
    engine; from here until the view has been made this thread counts as
    making it. */
std::vector<int> descriptorsBeforeTheEngineStarts()
{
    viewBeingMade = ++viewsBegun;
    return openDescriptors();
}

juce::String pipeOf (int fd)
{
    char target[64] {};
    const auto path = "/proc/self/fd/" + std::to_string (fd);
    const auto length = readlink (path.c_str(), target, sizeof (target) - 1);
    const juce::String link (target, (size_t) juce::jmax ((ssize_t) 0, length));
    return link.startsWith ("pipe:") ? link : juce::String();
}

int accessMode (int fd)
{
    const auto flags = fcntl (fd, F_GETFL);
    return flags < 0 ? -1 : (flags & O_ACCMODE);
}
#endif
} // namespace

VrnCustomWebBrowser::VrnCustomWebBrowser (const juce::WebBrowserComponent::Options& options)
   #if JUCE_LINUX || JUCE_BSD
    : VrnCustomWebBrowser (options, descriptorsBeforeTheEngineStarts())
   #else
    : VrnCustomWebBrowser (options, {})
   #endif
{
}

VrnCustomWebBrowser::VrnCustomWebBrowser (const juce::WebBrowserComponent::Options& options,
                                          [[maybe_unused]] const std::vector<int>& descriptorsBefore)
    : juce::WebBrowserComponent (options)
{
    viewBeingMade = 0;

   #if JUCE_LINUX || JUCE_BSD
    // The view's pipes to its engine process have their other ends there; the
    // one it keeps to stop its own reader thread has both ends here.
    std::map<juce::String, std::vector<int>> pipes;
    for (const auto fd : openDescriptors())
        if (std::find (descriptorsBefore.begin(), descriptorsBefore.end(), fd) == descriptorsBefore.end())
            if (const auto pipe = pipeOf (fd); pipe.isNotEmpty())
                pipes[pipe].push_back (fd);

    std::vector<ReaderStopPipe> candidates;
    for (const auto& [pipe, ends] : pipes)
    {
        if (ends.size() != 2)
            continue;

        ReaderStopPipe candidate;
        for (const auto fd : ends)
            (accessMode (fd) == O_WRONLY ? candidate.writeEnd : candidate.readEnd) = fd;

        if (candidate.readEnd >= 0 && candidate.writeEnd >= 0)
            candidates.push_back (candidate);
    }

    // Another thread's pipe made meanwhile leaves the choice open: then the
    // view is destroyed as the framework alone would.
    if (candidates.size() == 1)
        readerStop = candidates.front();
   #endif
}

// The page folder, a member, is deleted before the web view itself goes.
VrnCustomWebBrowser::~VrnCustomWebBrowser()
{
    letTheEngineReaderEnd();
}

void VrnCustomWebBrowser::letTheEngineReaderEnd()
{
   #if JUCE_LINUX || JUCE_BSD
    if (readerStop.writeEnd < 0)
        return;

    // The reader ends when it finds a byte in the pipe at the top of its loop.
    const char stop = 0;
    ssize_t written = 0;
    do
        written = write (readerStop.writeEnd, &stop, 1);
    while (written < 0 && errno == EINTR);

    if (written != 1)
        return;

    const auto taken = [this]
    {
        int waiting = 0;
        return ioctl (readerStop.readEnd, FIONREAD, &waiting) == 0 && waiting == 0;
    };

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto elapsed = [start] { return juce::Time::getMillisecondCounterHiRes() - start; };

    // A reader that is not waiting for the message thread takes it at once.
    while (! taken() && elapsed() < 100.0)
        juce::Thread::sleep (1);

    // One that waits has posted a message to this thread: deliver it.
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    while (! taken() && elapsed() < 10000.0 && messages != nullptr && ! messages->hasStopMessageBeenSent())
        messages->runDispatchLoopUntil (5);
   #endif
}

juce::MemoryBlock VrnCustomWebBrowser::fileToData (const juce::String& name)
{
    const auto key = PluginUIResources::resourceNameForFile (name.fromLastOccurrenceOf ("/", false, false));

    if (auto data = WidgetResources::getResource (key); ! data.isEmpty())
        return data;

    const auto developmentResources = juce::File::getCurrentWorkingDirectory().getChildFile ("../../Source/Resources");
    return WidgetResources::readFileInsideFolder (developmentResources, name);
}

juce::String VrnCustomWebBrowser::getTempPath() const
{
    const auto folder = pages.getFolder();
    return folder == juce::File() ? juce::String() : folder.getFullPathName() + "/";
}

juce::String VrnCustomWebBrowser::pageTextFor (const juce::String& htmlResource)
{
    const auto bytes = fileToData (htmlResource);
    const auto page = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
    return inlineImages (page, [] (const juce::String& name) { return fileToData (name); });
}

void VrnCustomWebBrowser::loadFromResources (const juce::String& htmlResource)
{
    const auto page = pages.writePage (pageTextFor (htmlResource));
    if (page == juce::File())
        return;

    lastPageFile = page;
    goToURL (juce::URL (page).toString (false));
}

void VrnCustomWebBrowser::visibilityChanged()
{
    // The page stays loaded while the view is hidden.
}

bool VrnCustomWebBrowser::pageAboutToLoad (const juce::String& newURL)
{
    return newURL == "about:blank" || pages.isOwnPage (newURL);
}

bool VrnCustomWebBrowser::pageLoadHadNetworkError (const juce::String&)
{
    return false;
}

//==============================================================================
std::vector<VrnCustomWebBrowser::ImageReference> VrnCustomWebBrowser::findImageReferences (const juce::String& page)
{
    const auto text = toWide (page);
    std::map<size_t, juce::String> byPosition;

    for (size_t from = 0; from < text.size();)
    {
        const auto match = searchImage (text, from);
        if (! match)
            break;

        const WideText name (text, match->nameStart, match->nameEnd - match->nameStart);
        const auto first = text.find (name);
        byPosition.emplace (first, toString (text, match->nameStart, match->nameEnd));
        from = match->end;
    }

    std::vector<ImageReference> references;
    for (const auto& [position, name] : byPosition)
        references.push_back ({ (int) position, name });

    return references;
}

juce::String VrnCustomWebBrowser::inlineImages (const juce::String& page,
                                                const std::function<juce::MemoryBlock (const juce::String&)>& lookup)
{
    const auto text = toWide (page);
    juce::String result;
    size_t copied = 0;

    for (const auto& reference : findImageReferences (page))
    {
        const auto position = (size_t) reference.position;

        // A name that lies inside an earlier replacement is already gone.
        if (position < copied || ! isKnownImageName (reference.name))
            continue;

        const auto data = lookup (reference.name);
        if (data.isEmpty())
            continue;

        result << toString (text, copied, position)
               << "data:image/" << reference.name.fromLastOccurrenceOf (".", false, false) << ";base64,"
               << juce::Base64::toBase64 (data.getData(), data.getSize());
        copied = position + (size_t) reference.name.length();
    }

    result << toString (text, copied, text.size());
    return result;
}

void VrnCustomWebBrowser::pageFinishedLoading (const juce::String& url)
{
    finishedPages.add (url);
}

unsigned int VrnCustomWebBrowser::viewThisThreadIsMaking() noexcept
{
    return viewBeingMade;
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
void endEngineProcessNormally (int) { _exit (0); }
} // namespace

void VrnCustomWebBrowser::letTerminateEndTheEngineProcessNormally() noexcept
{
    struct sigaction action {};
    action.sa_handler = endEngineProcessNormally;
    sigemptyset (&action.sa_mask);
    sigaction (SIGTERM, &action, nullptr);
}

bool VrnCustomWebBrowser::isEngineProcessCommandLine (int argc, const char* const* argv) noexcept
{
    // The framework's own test of the same command line.
    return argc >= 2 && argv[1] != nullptr && std::strcmp (argv[1], "--juce-gtkwebkitfork-child") == 0;
}
#else
void VrnCustomWebBrowser::letTerminateEndTheEngineProcessNormally() noexcept {}

bool VrnCustomWebBrowser::isEngineProcessCommandLine (int, const char* const*) noexcept { return false; }
#endif
