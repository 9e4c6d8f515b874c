#pragma once

#include "editor/EditorFeature.h"
#include "editor/FrameRefresh.h"

class VrnCustomComboBox;

/** The MIDI-file page and the karaoke page: the song's MIDI file, its piano
    roll, transposition and channel mutes, and its lyrics as a highlighted
    line on the karaoke page or a second display.
    Owned by the editor; message thread only. */
class MidiFilePage : public EditorFeature
{
public:
    using EditorFeature::EditorFeature;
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

private:
    JUCE_DECLARE_NON_COPYABLE (MidiFilePage)
};
