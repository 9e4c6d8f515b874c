#pragma once

#include "editor/EditorFeature.h"
#include "library/TV2DataSets.h"

/** The main page: the song list, the lock, video and MIDI-file buttons,
    pitch and speed, the position labels, the transport, the quick guide and
    the demo download; and the messages that drive the transport as if the
    play button had been pressed, reset pitch and speed, jump to another song
    or offer a new version. Owned by the editor; message thread only. */
class MainPage : public EditorFeature
{
public:
    using EditorFeature::EditorFeature;
    ~MainPage() override;

    void registerRoutes (UiEventRoutes& ui, EditorMessageRoutes& messages) override;

    /** The play button reported value (1 play, 0 stop). */
    void playButton (double value);

    /** The length of a song in seconds: the longest of its MIDI file and its
        tracks (0 for none). */
    static double songLength (const TV2DataSets::SongStructure& song);

    /** The pitch that keeps the key at a play speed: 12 x log2 (1 / speed). */
    static double keepPitchSemitones (double speed);

    /** The text of the NO SONG notice. */
    static constexpr auto noSongTitle = "NO SONG";
    static constexpr auto noSongText = "Please Add/Select a song to use this feature.";

    /** Shows the NO SONG notice. */
    void showNoSongNotice();

private:
    void pitchShift (const UiEvent& event);
    void playSpeed (const UiEvent& event);
    void audioReset();
    void startPlayButton (bool play);
    void jumpToSong (const juce::String& uuid);

    JUCE_DECLARE_NON_COPYABLE (MainPage)
};
