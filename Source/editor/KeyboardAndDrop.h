#pragma once

#include "editor/EditorFeature.h"
#include "library/TV2DataSets.h"

/** Keyboard shortcuts, files dropped onto the window, and stepping through
    tracks. The editor passes on every key that no child used (keyPressed)
    and every file drag (isInterestedInFileDrag, filesDropped).

    A shortcut acts exactly as its on-screen control: it hands the
    control's component ID and value to the main UI's value callback, the
    widget-event dispatcher. Keys:
    - Space: play or stop (the play button's value toggled);
    - Left, Right: previous and next marker; Page Up, Page Down: previous
      and next song; End: continuous playback on or off (all without
      modifiers);
    - "+", "-": the timeline cursor right and left, by 1 s, or by 0.1 s with
      Ctrl (every key press sets the step); with Shift they also zoom in
      and out;
    - C (either case, without Ctrl or Alt): the metronome switch, as a
      click on the pendulum.
    While a text entry is open (the text form, a table's cell entry, the
    marker text page) no key is a shortcut: each goes to its text box.
    Owned by the editor; message thread only. */
class KeyboardAndDrop : public EditorFeature
{
public:
    using EditorFeature::EditorFeature;
    ~KeyboardAndDrop() override;

    /** A key no child used; true when it was acted on. */
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin);

    /** True when every path ends with an audio or MIDI extension ("wav",
        "aif", "aiff", "mp3", "ogg", "flac", "mid", "kar", any case). */
    bool isInterestedInFileDrag (const juce::StringArray& files);

    /** Audio files become tracks of the current song (an untitled song is
        created first when there is none), MIDI and karaoke files new songs;
        the page of each then shows. */
    void filesDropped (const juce::StringArray& files, int x, int y);

    /** Shows the neighbouring track (by stored position, gaps skipped, no
        wrap-around) of the current song in the track-edit panel. */
    void selectPrevOrNextTrack (int direction);

    /** The track whose stored position is the nearest before (direction -1)
        or after (+1) fromPosition, or nullptr. */
    static const TV2DataSets::TrackStructure* findNeighbourTrack (const TV2DataSets::SongStructure& song,
                                                                  int fromPosition, int direction);

    static bool isMidiFile (const juce::String& path);

private:
    void dispatch (const juce::String& componentID, double value);

    JUCE_DECLARE_NON_COPYABLE (KeyboardAndDrop)
};
