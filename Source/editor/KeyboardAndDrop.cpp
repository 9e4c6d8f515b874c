/*
 * Translates keys and dropped files into actions that other parts of the editor carry out. Most
 * shortcuts go through dispatch, which calls the main UI's value callback with a control's ID; the
 * metronome key calls the pendulum's click handler instead. Dropped files are split into audio and
 * MIDI and handed to the import page, and track stepping finds a neighbour by stored position and
 * opens it for editing. The current song and the selected strip are read afresh on each call.
 */
#include "editor/KeyboardAndDrop.h"

#include "editor/AllPages.h"
#include "editor/ChannelStrip.h"
#include "editor/PluginEditor.h"
#include "engine/TV2EngineControl.h"
#include "ui/PluginUI.h"
#include "widgets/VrnAnimatedMetronome.h"
#include "widgets/VrnDialogWindow.h"

namespace
{
const char* const audioExtensions[] = { ".wav", ".aif", ".aiff", ".mp3", ".ogg", ".flac" };
const char* const midiExtensions[] = { ".mid", ".kar" };

// Compares only the end of the path, ignoring case, so "Song.MID" matches ".mid"; the file itself
// is not opened.
bool endsWithAny (const juce::String& path, const char* const* extensions, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (path.endsWithIgnoreCase (extensions[i]))
            return true;
    return false;
}
} // namespace

KeyboardAndDrop::~KeyboardAndDrop() = default;

void KeyboardAndDrop::dispatch (const juce::String& componentID, double value)
{
    if (ui().onValueChanged)
        ui().onValueChanged ({}, componentID, value);
}

//==============================================================================
/*  The keys are tested in a fixed order; a key whose modifiers do not fit
    its row ends the walk, and Shift may then add the zoom of "+" and "-". */
bool KeyboardAndDrop::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // A text entry is open but its box lost the keys: they are still its own
    // (typing goes on where it was), and no shortcut acts behind it.
    if (auto* box = editor.getOpenTextBox())
    {
        // The box's own result is ignored: the key counts as used even if the box did nothing with
        // it.
        box->keyPressed (key);
        return true;
    }

    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();
    const auto noModifier = ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());

    // Set before the cursor keys below are dispatched, and on every key that gets this far, so a
    // step of 0.1 does not outlast the next plain key press.
    pages().timeline->cursorStep = mods.isCommandDown() ? 0.1 : 1.0;

    bool used = false;
    // Returns whether the key code fits, not whether it acted. With Ctrl+Space the code fits, so
    // the || chain stops, but nothing is dispatched and used stays false, leaving the key to
    // others.
    const auto plain = [&] (int keyCode, const juce::String& id, std::function<double()> value)
    {
        if (code != keyCode)
            return false;
        if (noModifier)
        {
            dispatch (id, value());
            used = true;
        }
        return true; // the walk ends here either way
    };

    const auto zero = [] { return 0.0; };
    // The value functions run only when their key is dispatched, so Space reads the play button at
    // that moment: 0 sends 1, and 1 sends 0.
    const auto matched =
        plain (juce::KeyPress::spaceKey, "btn_MMC_Play", [this] { return ui().GetValue ("btn_MMC_Play") <= 0.0 ? 1.0 : 0.0; })
        || plain (juce::KeyPress::leftKey, "btn_MMC_PrevMarker", zero)
        || plain (juce::KeyPress::rightKey, "btn_MMC_NextMarker", zero)
        || plain (juce::KeyPress::pageUpKey, "btn_Mixer_PrevSong", zero)
        || plain (juce::KeyPress::pageDownKey, "btn_Mixer_NextSong", zero)
        || plain (juce::KeyPress::endKey, "btn_ContinuousPlayback",
                  [this] { return engine().GetGlobalOption ("ContinuousPlayback", {}) == "1" ? 0.0 : 1.0; });

    if (! matched)
    {
        // Letters arrive as the typed character: both cases are the same key.
        if (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code) == 'C')
        {
            if (! (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown()))
            {
                // Without a pendulum or a click handler the key is reported as unused.
                if (auto* pendulum = pages().metronome->getPendulum(); pendulum != nullptr && pendulum->onClick)
                {
                    pendulum->onClick();
                    used = true;
                }
            }
        }
        else if (code == '+')
        {
            dispatch ("btn_TimeLine_CursorRight", 0.0);
            used = true;
        }
        else if (code == '-')
        {
            dispatch ("btn_TimeLine_CursorLeft", 0.0);
            used = true;
        }
    }

    // Separate from the chain above, so Shift with "+" first moves the cursor right and then zooms
    // in.
    if (mods.isShiftDown() && (code == '+' || code == '-'))
    {
        dispatch (code == '+' ? "btn_TimeLine_ZoomIn" : "btn_TimeLine_ZoomOut", 0.0);
        used = true;
    }

    return used;
}

//==============================================================================
bool KeyboardAndDrop::isMidiFile (const juce::String& path)
{
    return endsWithAny (path, midiExtensions, std::size (midiExtensions));
}

// One unsupported path refuses the whole drag; an empty list is accepted.
bool KeyboardAndDrop::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (! endsWithAny (path, audioExtensions, std::size (audioExtensions)) && ! isMidiFile (path))
            return false;

    return true;
}

/*  Audio files need a song to go into: without a current song an untitled
    one is made first, and when none can be made the user is told and
    nothing is imported. */
void KeyboardAndDrop::filesDropped (const juce::StringArray& files, int, int)
{
    juce::Array<juce::URL> audio, midi;
    // Whatever is not MIDI is taken as audio, which relies on isInterestedInFileDrag having
    // refused other files.
    for (const auto& path : files)
        (isMidiFile (path) ? midi : audio).add (juce::URL (juce::File (path)));

    if (! audio.isEmpty())
    {
        if (engine().getCurrentSong() == nullptr)
            pages().song->doSongAction (-1, "NEW_NO_NAME");

        // Asked again because creating the song may have failed. MIDI files in the same drop are
        // still imported below.
        if (engine().getCurrentSong() == nullptr)
        {
            dialog().Open (VrnDialogWindow::selfClosingMessage, MainPage::noSongTitle,
                           "The dropped audio files need a song, and none could be made. "
                           "Please add or select a song, then drop them again.",
                           nullptr, false);
        }
        else
        {
            pages().mediaImport->AddFilesToSongWithRequests (audio);
            editor.sendActionMessage ("SwitchPanel=panel_mixer");
        }
    }

    // Handled after the audio, so a mixed drop requests the mixer page first and the set list page
    // last.
    if (! midi.isEmpty())
    {
        pages().mediaImport->CreateMultipleSongsFromFileSelector (midi);
        editor.sendActionMessage ("SwitchPanel=panel_setlist");
    }
}

//==============================================================================
const TV2DataSets::TrackStructure* KeyboardAndDrop::findNeighbourTrack (const TV2DataSets::SongStructure& song,
                                                                        int fromPosition, int direction)
{
    const TV2DataSets::TrackStructure* nearest = nullptr;
    // The sign makes distances in the wanted direction positive. With positions 2, 5 and 9,
    // starting at 5: direction 1 gives -3, 0 and 4, so 9 is found; direction -1 gives 3, 0 and -4,
    // so 2 is found.
    const auto sign = direction > 0 ? 1 : -1;

    for (const auto& track : song.tracks)
    {
        const auto distance = (track.Position - fromPosition) * sign;
        // Zero is excluded, so the starting track never finds itself. Of two tracks at equal
        // distance, the earlier in the array stays.
        if (distance > 0 && (nearest == nullptr || distance < (nearest->Position - fromPosition) * sign))
            nearest = &track;
    }

    return nearest;
}

void KeyboardAndDrop::selectPrevOrNextTrack (int direction)
{
    const auto* song = engine().getCurrentSong();
    const auto* strip = pages().trackEdit->selectedStrip;
    // Direction 0 has to stop here, because findNeighbourTrack would treat it as backwards.
    if (song == nullptr || song->tracks.isEmpty() || strip == nullptr || strip->track == nullptr || direction == 0)
        return;

    // At the first or last track there is no neighbour, and the selection stays as it is.
    if (const auto* track = findNeighbourTrack (*song, strip->track->Position, direction))
        pages().song->doTrackAction (track->ID, "EDIT");
}
