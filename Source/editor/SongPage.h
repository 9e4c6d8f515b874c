#pragma once

#include "editor/EditorFeature.h"

/** Song commands (select, new, duplicate, copy, paste, edit, save, revert,
    save as) and the song properties page. Owned by the editor; message
    thread only. */
class SongPage : public EditorFeature
{
public:
    using EditorFeature::EditorFeature;
    ~SongPage() override;

    /** A song command on the song with this ID of the current set list (-1:
        no particular song). "SELECT" stops the transport, makes the song
        current and rebuilds the mixer and the song lists; the other commands
        come with the song page. */
    void doSongAction (int songID, const juce::String& command);

    /** Selects, through "SELECT", the song of the current set list whose
        position is the nearest before (direction -1) or after (+1) the
        current song's. False, selecting nothing, without a current set list,
        a current song or such a song. */
    bool selectPrevOrNextSong (int direction);

    /** A track command on the track with this ID of the current song: the
        mixer page's strip commands ("EDIT" shows the track in the
        track-edit panel). */
    void doTrackAction (int trackID, const juce::String& command);

    /** The mixer's save button: with a current song, asks "SAVE SONG?" and
        on OK saves it (saveSongConfirmed). */
    void askToSaveSong();

    /** The answer to "SAVE SONG?" for the song with this UUID, if it is
        still the current song. OK: every track's equaliser text is taken
        from its strip and the song with its tracks (their order included)
        is written in the background; the modified mark is cleared only
        once the file has been written. Cancel: the file buttons show the
        song's mark again. */
    void saveSongConfirmed (const juce::String& songUUID, bool ok);

private:
    JUCE_DECLARE_NON_COPYABLE (SongPage)
};
