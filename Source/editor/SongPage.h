#pragma once

#include "editor/EditorFeature.h"

#include <memory>

namespace TV2DataSets
{
struct SetListStructure;
struct SongStructure;
}
class TVSongEditComponent;

/** The song commands (new, paste, copy, duplicate, select, delete, edit,
    save, revert, save as, the mixer's solo and mute toggles) and the song
    properties page they open. Every command changes the library records on
    the message thread and asks the engine to save the sections it changed;
    nothing shows as saved before the file has been written.

    Questions and text forms remember the set list's ID and the song's UUID,
    never a pointer, and do nothing when the song has gone meanwhile.
    Owned by the editor; message thread only. */
class SongPage : public EditorFeature
{
public:
    explicit SongPage (PluginProjectAudioProcessorEditor& editor);
    ~SongPage() override;

    /** A song command on the song with this ID of the current set list (-1:
        no particular song). Words are compared exactly; others do nothing. */
    void doSongAction (int songID, const juce::String& command);

    /** Selects, through "SELECT", the song of the current set list whose
        position is the nearest before (direction -1) or after (+1) the
        current song's. False, selecting nothing, without a current set list,
        a current song or such a song. */
    bool selectPrevOrNextSong (int direction);

    /** A track command on the track with this ID of the current song. */
    void doTrackAction (int trackID, const juce::String& command);

    //==============================================================================
    // New songs

    /** The current set list; when there is none, a set list "New Set List"
        is made current and saved first. Null when none could be made. */
    TV2DataSets::SetListStructure* currentOrNewSetList();

    /** Appends a song to the current set list as a new song: the next ID,
        the next position and a new UUID (NewSongs; the record's other fields,
        its tracks' UUIDs included, as given), rebuilds the set-list page,
        selects it and saves it (with its tracks when withTracks). Returns the
        new song's ID, or 0 without a current set list. Every command that
        adds a song goes through here. */
    int addSongToCurrentSetList (TV2DataSets::SongStructure record, bool withTracks);

    /** The name proposed for a new song: "New Song", with " #" and the song
        count + 1 when the set list has songs. */
    static juce::String proposedSongName (const TV2DataSets::SetListStructure& setList);

    //==============================================================================
    // The mixer's song buttons

    /** Save: with a current song, asks "SAVE SONG?" (saveSongConfirmed). */
    void askToSaveSong();

    /** The answer to "SAVE SONG?" for the song with this UUID, if it is
        still the current song. OK: every track's equaliser text is taken
        from its strip and the song with its tracks is written in the
        background; the modified mark is cleared only once the file has been
        written. Cancel: the file buttons show the song's mark again. */
    void saveSongConfirmed (const juce::String& songUUID, bool ok);

    /** Undo: with a current song, asks "REVERT SONG?" (revertSongConfirmed). */
    void askToRevertSong();

    /** OK: the transport stops, the song is read back from the library file
        as last saved (its strips rebuilt), and its modified mark cleared. */
    void revertSongConfirmed (const juce::String& songUUID, bool ok);

    /** Save As: with a current set list and song, asks for the new name. */
    void askForSaveAsName();

    /** The copy of the song (its strips' equaliser texts included) becomes a
        new song of its set list, saved with its tracks and selected; the
        source song keeps its unsaved changes. */
    void saveAsNameEntered (int setListID, const juce::String& songUUID, const juce::String& name);

    //==============================================================================
    // The song properties page

    /** The command of the song properties page ("EDIT_NAME", "EDIT_DESC",
        "EDIT_TEMPO", "EDIT_TIMESIG", "EDIT_COUNTIN", "EDIT_COLOR") on the
        song with this ID of the current set list. */
    void songEditCommand (int songID, const juce::String& command);

    /** The entries of the text forms that songEditCommand opens. */
    void songNameEntered (const juce::String& songUUID, const juce::String& text);
    void songDescEntered (const juce::String& songUUID, const juce::String& text);
    void songTempoEntered (const juce::String& songUUID, const juce::String& text);
    void songTimeSigEntered (const juce::String& songUUID, const juce::String& text);

    /** The tempo typed: the decimal value at the start of the text clamped
        to 20..360; false for an empty text. */
    static bool tempoFromText (const juce::String& text, double& tempo);

    /** The time signature typed ("7/8"): numerator and denominator each at
        most 64 and at least 2, the denominator a power of two (else 4);
        false for an empty text. */
    static bool timeSignatureFromText (const juce::String& text, int& numerator, int& denominator);

    /** After the current song's tempo changed: the song's lengths, the
        timeline and the metronome follow it. */
    void UpdateSongTempo (TV2DataSets::SongStructure& song);

    /** The song properties page last opened (hidden once closed). */
    std::unique_ptr<TVSongEditComponent> songEditPage;

private:
    TV2DataSets::SongStructure* findSong (const juce::String& songUUID) const;
    void newSongNameEntered (int setListID, const juce::String& text);
    void pasteClipboard();
    void toggleAllSolo();
    void toggleAllMute();
    void askToDeleteSong (int songID);
    void deleteSongConfirmed (int setListID, const juce::String& songUUID);
    void openSongEditPage (TV2DataSets::SongStructure& song);
    void refreshEditedSong (TV2DataSets::SongStructure& song);
    void showMissingName (const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE (SongPage)
};
