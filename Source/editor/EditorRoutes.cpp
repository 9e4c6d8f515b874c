/*
 * Carries widget events and text messages to the code registered for them. An event walks the
 * routes in order of row, and the branch of each matching route says whether the walk stops or
 * goes on; a SuffixBranch can be such a branch and chooses by the end of the ID. A message is
 * decoded through a fixed table into a command and an argument, and goes to the one handler of
 * that command. Registration fills the lists, and dispatch only reads them.
 */
#include "editor/EditorRoutes.h"

#include <algorithm>

//==============================================================================
SuffixBranch& SuffixBranch::on (const juce::String& suffix, std::function<void (const UiEvent&)> action)
{
    // The order of the calls counts, as operator() takes the first suffix that fits. A suffix such
    // as "10" must be added before "0", or "0" takes its events.
    cases.push_back ({ suffix, std::move (action) });
    return *this;
}

SuffixBranch& SuffixBranch::onEach (const juce::StringArray& suffixes, std::function<void (const UiEvent&)> action)
{
    // Each case gets its own copy of the action, so it is passed on here without a move.
    for (const auto& suffix : suffixes)
        on (suffix, action);
    return *this;
}

SuffixBranch& SuffixBranch::otherwise (std::function<void (const UiEvent&)> action)
{
    // There is one fallback: a later call replaces an earlier one.
    unmatchedAction = std::move (action);
    return *this;
}

// A suffix that fits stops the chain even if its action is empty. Without a fit the answer is the
// value of the member unmatched, whether or not a fallback action ran.
Chain SuffixBranch::operator() (const UiEvent& event) const
{
    for (const auto& c : cases)
    {
        if (event.componentID.endsWith (c.suffix))
        {
            // UiEventRoutes::dispatch adds the step of this route just before it calls the branch,
            // so the last step is the one to complete. The list can be empty when the branch is
            // called directly.
            if (event.trace != nullptr && ! event.trace->steps.empty())
                event.trace->steps.back().suffix = c.suffix;
            if (c.action)
                c.action (event);
            return Chain::stop;
        }
    }

    if (unmatchedAction)
        unmatchedAction (event);
    return unmatched;
}

//==============================================================================
juce::String UiTrace::toString() const
{
    // A step with row 3 and suffix "Edit", followed by row 7 without a suffix, reads "3:Edit 7".
    juce::StringArray parts;
    for (const auto& step : steps)
        parts.add (juce::String ((int) step.row) + (step.suffix.isNotEmpty() ? ":" + step.suffix : juce::String()));
    return parts.joinIntoString (" ");
}

//==============================================================================
bool UiEventRoutes::Route::matches (const juce::String& id) const
{
    // A route with a prefix never looks at its ID list. ignoreCase counts for prefixes only;
    // listed IDs must match exactly, case included.
    if (prefix.isNotEmpty())
        return ignoreCase ? id.startsWithIgnoreCase (prefix) : id.startsWith (prefix);

    return ids.contains (id);
}

void UiEventRoutes::insert (Route route)
{
    // After every registration of the same row or an earlier one.
    const auto place = std::upper_bound (routes.begin(), routes.end(), route.row,
                                         [] (int row, const Route& r) { return row < r.row; });
    // Keeps the routes sorted by row, which both the search above and dispatch rely on. With rows
    // 1, 2, 2, 3 a new row 2 goes in just before the 3, so equal rows run in the order in which
    // they were added.
    routes.insert (place, std::move (route));
}

void UiEventRoutes::addIds (UiRow row, const juce::StringArray& ids, UiBranch branch)
{
    jassert (! ids.isEmpty() && branch != nullptr);
    Route route;
    route.row = (int) row;
    route.ids = ids;
    route.branch = std::move (branch);
    insert (std::move (route));
}

void UiEventRoutes::addPrefix (UiRow row, const juce::String& prefix, UiBranch branch, bool ignoreCase)
{
    // With an empty prefix, matches() would turn to the route's empty ID list and the route would
    // never fire.
    jassert (prefix.isNotEmpty() && branch != nullptr);
    Route route;
    route.row = (int) row;
    route.prefix = prefix;
    route.ignoreCase = ignoreCase;
    route.branch = std::move (branch);
    insert (std::move (route));
}

// The result tells whether some route matched the ID, not whether a branch stopped the chain.
bool UiEventRoutes::dispatch (const UiEvent& event) const
{
    bool matched = false;

    for (const auto& route : routes)
    {
        if (! route.matches (event.componentID))
            continue;

        matched = true;
        // Recorded before the branch runs, so that a SuffixBranch can add its suffix to this step.
        if (event.trace != nullptr)
            event.trace->steps.push_back ({ (UiRow) route.row, {} });
        if (route.branch (event) == Chain::stop)
            break;
    }

    return matched;
}

// Prefix routes add nothing here, since their ID list is empty. An ID registered in several routes
// appears once for each of them.
juce::StringArray UiEventRoutes::getExactIds() const
{
    juce::StringArray all;
    for (const auto& route : routes)
        all.addArray (route.ids);
    return all;
}

//==============================================================================
namespace
{
struct MessageName
{
    EditorMessage command;
    const char* name; // ends in "=" for the commands that take an argument
};

// In the order the handler tests them; the first that matches wins.
constexpr MessageName messageNames[] = {
    { EditorMessage::UpdateUI, "UpdateUI" },
    { EditorMessage::UpdateTrackEditPanel, "UpdateTrackEditPanel" },
    { EditorMessage::RestoreAllDelayParameters, "RestoreAllDelayParameters" },
    { EditorMessage::RestoreAllReverbParameters, "RestoreAllReverbParameters" },
    { EditorMessage::AudioReset, "AudioReset" },
    { EditorMessage::SwitchPanel, "SwitchPanel=" },
    { EditorMessage::OpenWaitDialog, "OpenWaitDialog=" },
    { EditorMessage::CloseDialog, "CloseDialog" },
    { EditorMessage::RefreshMidiMap, "RefreshMidiMap" },
    { EditorMessage::grabKeyboardFocus, "grabKeyboardFocus" },
    { EditorMessage::StartTransport, "StartTransport" },
    { EditorMessage::StopTransport, "StopTransport" },
    { EditorMessage::StartNextSong, "StartNextSong" },
    { EditorMessage::StartPrevSong, "StartPrevSong" },
    { EditorMessage::NextMarker, "NextMarker" },
    { EditorMessage::PrevMarker, "PrevMarker" },
    { EditorMessage::SaveMixer, "SaveMixer" },
    { EditorMessage::markerJumpToSongUUID, "markerJumpToSongUUID=" },
    { EditorMessage::markerShowTextForIndex, "markerShowTextForIndex=" },
    { EditorMessage::markerHideText, "markerHideText" },
    { EditorMessage::OpenChannelSelectorForGroup, "OpenChannelSelectorForGroup=" },
    { EditorMessage::CloseChannelSelectorForGroup, "CloseChannelSelectorForGroup=" },
    { EditorMessage::OpenRenameGroup, "OpenRenameGroup=" },
    { EditorMessage::OpenColorPickerForGroup, "OpenColorPickerForGroup=" },
    { EditorMessage::CloseColorPickerForGroup, "CloseColorPickerForGroup=" },
    { EditorMessage::UpdateGroups, "UpdateGroups" },
    { EditorMessage::UpdateGroup, "UpdateGroup=" },
    { EditorMessage::ConversionDone, "ConversionDone=" },
    { EditorMessage::NewUpdateAvailable, "NewUpdateAvailable=" },
    { EditorMessage::CloseDownloader, "CloseDownloader" },
    { EditorMessage::MarkSongAsModified, "MarkSongAsModified" },
    { EditorMessage::ShowNotifications, "ShowNotifications" },
    { EditorMessage::FinishedCreatingSongsFromFiles, "FinishedCreatingSongsFromFiles" },
    { EditorMessage::ResumeVideo, "ResumeVideo" },
};

bool takesArgument (const char* name)
{
    return juce::String (name).endsWithChar ('=');
}
} // namespace

// Names that end in "=" match as a prefix, the others only as the whole text, so "UpdateGroups" is
// not taken for "UpdateGroup=". The argument is all that follows the first "=": "UpdateGroup=3"
// gives "3", and an argument may itself contain "=".
DecodedMessage decodeEditorMessage (const juce::String& message)
{
    for (const auto& entry : messageNames)
    {
        if (takesArgument (entry.name) ? message.startsWith (entry.name) : message == entry.name)
            return { entry.command, takesArgument (entry.name) ? message.fromFirstOccurrenceOf ("=", false, false)
                                                               : juce::String() };
    }

    return {};
}

// The reverse of decodeEditorMessage, built from the same table so that the two agree. An argument
// given for a command that takes none is dropped, and a command that is not in the table gives an
// empty text.
juce::String editorMessageText (EditorMessage command, const juce::String& argument)
{
    for (const auto& entry : messageNames)
        if (entry.command == command)
            return takesArgument (entry.name) ? juce::String (entry.name) + argument : juce::String (entry.name);

    return {};
}

//==============================================================================
void EditorMessageRoutes::add (EditorMessage command, Handler handler)
{
    jassert (command != EditorMessage::unknown && handler != nullptr);
    jassert (! has (command)); // one page owns each message

    for (auto& entry : handlers)
    {
        if (entry.first == command)
        {
            // Where assertions are compiled out, a second registration replaces the first handler,
            // so the list holds at most one entry for each command.
            entry.second = std::move (handler);
            return;
        }
    }

    handlers.emplace_back (command, std::move (handler));
}

bool EditorMessageRoutes::has (EditorMessage command) const
{
    return std::any_of (handlers.begin(), handlers.end(), [command] (const auto& e) { return e.first == command; });
}

// Returns false both for a text that does not decode and for a known command that has no handler.
bool EditorMessageRoutes::dispatch (const juce::String& message) const
{
    const auto decoded = decodeEditorMessage (message);
    if (decoded.command == EditorMessage::unknown)
        return false;

    for (const auto& entry : handlers)
    {
        if (entry.first == decoded.command)
        {
            // For a command that takes no argument the handler gets an empty string.
            entry.second (decoded.argument);
            return true;
        }
    }

    return false;
}
