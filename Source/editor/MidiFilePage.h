#pragma once

#include "editor/EditorFeature.h"
#include "editor/FrameRefresh.h"
#include "library/TV2DataSets.h"

#include <functional>
#include <memory>

class HighlightTextComponent;
class MidifileViewerComponent;
class VrnCustomComboBox;

/** The MIDI-file page and the karaoke page: the song's MIDI file, its piano
    roll, transposition and channel mutes, and its lyrics as a highlighted
    line on the karaoke page or a second display.
    Owned by the editor; message thread only. */
class MidiFilePage : public EditorFeature
{
public:
    explicit MidiFilePage (PluginProjectAudioProcessorEditor& owner);
    ~MidiFilePage() override;

    void attach (EditorWidgets& widgets) override;
    void registerRoutes (UiEventRoutes& ui, EditorMessageRoutes& messages) override;

    /** Counts the displays (refreshing displayCount) and returns the count. */
    int getNumberOfDisplays();

    int displayCount = 1;

    /** Creates the piano roll at (5, 180, 1014, 400) on the MIDI-file page. */
    void createViewer (EditorWidgets& widgets);

    /** The frame refresh's step while a MIDI file is loaded: the piano roll's
        play bar and the karaoke line follow the position (seconds). */
    void refreshFrame (double position);

    /** The lyrics of the current MIDI file, by lines and by syllables. */
    juce::Array<KaraokeLyric> karaokeLines, karaokeSyllables;

    /** Which line the karaoke view shows. */
    KaraokeCursor karaoke;

    VrnCustomComboBox* songList = nullptr;     // cmb_MidifileEdit_SongName
    VrnCustomComboBox* mutedChannels = nullptr; // cmb_MidifileEdit_MuteChannel

    //==============================================================================
    // The song's MIDI file

    /** Makes the player, the piano roll, the lyrics, the page's widgets and
        the karaoke view agree with the current song's MIDI file: all emptied,
        then filled again when the song has a file that loads, whose tempo
        and length then reach the song's lengths, the timeline and the click
        (UpdateSongTempo). A file that is not there stays the song's and the
        user is told which it is; one that is there and does not load is
        dropped from the song, which is not marked modified for it. */
    void LoadUnloadMidifile();

    /** Asks for a MIDI, karaoke or subtitle file for the current song. */
    void AddMidiFileToSong();

    /** The chooser's answer (File() when cancelled): a ".mid" or ".kar" file
        becomes the song's MIDI file where it lies, a subtitle file becomes a
        karaoke MIDI file in the song's media folder; the song is marked
        modified, its MIDI file reloaded and playback goes back to 0. */
    void midifileChosen (const juce::File& file);

    /** Writes the karaoke MIDI file of a subtitle file for the song into its
        media folder and makes it the song's MIDI file; a file that cannot be
        read or written leaves the song's MIDI file as it was and says why.
        True when written. */
    bool CreateKaraokeMidiFromSRT (const juce::File& subtitles, TV2DataSets::SetListStructure& setList,
                                   TV2DataSets::SongStructure& song);

    /** Asks "REMOVE MIDIFILE?"; on OK the song that was current when asked,
        if it still is, loses its MIDI file (the file stays on disk). */
    void askToRemoveMidifile();
    void removeMidifileConfirmed (bool ok, const juce::String& songUUID);

    /** How the MIDI file is chosen (the platform's chooser by default; tests
        answer here). The callback gets File() when cancelled. */
    std::function<void (const juce::File& startFolder, std::function<void (const juce::File&)> done)> chooseMidiFile;

    /** The info label's tap: the full path of the song's MIDI file in the
        value bubble for five seconds; nothing without a file. */
    void showMidifilePath();

    /** A click on the piano roll at this fraction of the file moves playback there. */
    void pianoRollClicked (float fraction);

    MidifileViewerComponent* getPianoRoll() const noexcept { return pianoRoll.get(); }

    //==============================================================================
    // The karaoke view

    /** A new, empty karaoke view on the karaoke page or, asked for external
        with two displays or more, full screen in the external window on the
        song's karaoke display (taking the window from the video if it showed
        there); the old view leaves the window, which stays. Nothing without
        a song. The video holding the external window refuses the external
        choice with a message and the switch goes back to "INT". */
    void SetupKaraokeScreen (bool external);

    /** The open button: with lyrics, a new view showing at once the last
        line that has begun, and the karaoke page. */
    void openKaraoke();

    /** The lyric line index to show at once at position t (seconds): the last
        line whose start is at or before t; -1 when none has begun. */
    static int lineAt (const juce::Array<KaraokeLyric>& lines, double t);

    HighlightTextComponent* getKaraokeView() const noexcept { return karaokeView.get(); }

    /** The karaoke view is the content of the external window (shown or hidden). */
    bool karaokeOnExternalDisplay() const;

private:
    void showFileState (bool loaded);
    void midifileNotLoaded (TV2DataSets::SongStructure& song);
    bool karaokeShowing() const;
    void transposeChosen (int itemId);
    void mutesChosen();
    /** The karaoke file made for the song, in its media folder; File() when
        the song has no media folder (whyNot says why). */
    juce::File karaokeFileFor (TV2DataSets::SetListStructure& setList, TV2DataSets::SongStructure& song,
                               juce::String& whyNot) const;

    std::unique_ptr<MidifileViewerComponent> pianoRoll;
    std::unique_ptr<HighlightTextComponent> karaokeView;

    // The song and file last told missing: the page is rebuilt for many
    // edits of one song, and the user hears of the file once a choice.
    juce::String missingFileTold;

    // Chooser and dialog callbacks that arrive after the page is gone do nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (MidiFilePage)
};
