#pragma once

#include "engine/EffectControls.h"
#include "library/TV2DataSets.h"
#include "library/TV2FileManager.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class TV2VideoPlayer;
class AnalyzerCore;
class MultiMidiOut;
class TV2MidiMapManager;
class TVChannelStripCore;
class TVSubGroupCore;
class VrnSimpleMetronome;
class VrnSubPresets;
class VrnMidiFilePlayer;

/** What the editor and its pages may ask of the engine: one typed interface,
    called on the message thread only. The processor implements it; tests of
    pages may give a double instead.

    Pages change the engine only through these calls (select a song, move or
    start the transport, set a value of a track or a subgroup, ask for a
    save); they never reach into the processor's strips, subgroups or file
    manager. Engine news comes back the other way, as action messages that
    the editor decodes into EditorMessage.

    To extend it: add a pure virtual function here, implement it in the
    processor (PluginProcessorControl.cpp), and call it from the page. Keep
    each call one complete request, so that the engine keeps its own
    invariants (locks, atomics, what the audio thread sees). */
class TV2EngineControl
{
public:
    virtual ~TV2EngineControl() = default;

    //==============================================================================
    // The library and the selection

    /** The set list whose ID is the current set-list ID, or nullptr. */
    virtual TV2DataSets::SetListStructure* getCurrentSetList() noexcept = 0;

    /** The current song, or nullptr. */
    virtual TV2DataSets::SongStructure* getCurrentSong() const noexcept = 0;

    /** The ID of the song last selected (kept even when no song has it). */
    virtual int getCurrentSongID() const noexcept = 0;

    /** Makes the song with this ID of the current set list current. */
    virtual void selectSongByID (int songID) = 0;

    //==============================================================================
    // Transport

    /** Starts (true) or stops playback at the current position. */
    virtual void Transport (bool start) = 0;

    virtual bool isPlaying() const noexcept = 0;

    /** Moves playback to a song position in seconds. */
    virtual void setPlayPosition (double seconds) = 0;

    /** The play position in seconds, as the audio thread left it. */
    virtual double getPlayPositionSeconds() const noexcept = 0;

    /** After markers of the current song were added, moved, changed or
        removed: playback follows them as they are now, and a new jump
        target is pre-read at once. */
    virtual void updateMarkers() = 0;

    /** Starts (true) or stops the metronome on its own, from a song position
        in seconds: the play button of a song with a count-in. The count-in
        ends one beat before the song's next beat at or after that position,
        and the transport starts from there on the very sample it ends. */
    virtual void startMetronome (bool start, double fromSeconds) = 0;

    //==============================================================================
    // Pitch and speed

    /** Every subgroup transposes by this many semitones. */
    virtual void setPitchShift (float semitones) = 0;

    /** Plays the song speed times as fast: the position, every strip (each
        switches its play routine at the start of its next block) and the
        video follow. Speeds that are not finite and positive count as 1. */
    virtual void setPlaySpeed (double speed) = 0;

    virtual double getPlaySpeed() const noexcept = 0;

    /** The selected track's output level (linear), channel 0 left, 1 right,
        as the audio thread left it. */
    virtual float getSelectedTrackLevel (int channel) const noexcept = 0;

    /** The track shown on the track-edit page (its ID; 0 for none): its
        sound feeds the spectrum analyzer and its level the selected-track
        meters, and the channel presets act on it. */
    virtual void setSelectedTrackId (int trackID) = 0;
    virtual int getSelectedTrackId() const noexcept = 0;

    //==============================================================================
    // Values

    /** A value of a track of the current song, found by its ID. */
    enum class TrackValue
    {
        volume,   // fader position 0..1
        pan,      // 0 left .. 1 right
        sendA,    // 0..1
        sendB,    // 0..1
        phase,    // 1 inverted polarity, 0 normal
        mute,     // 1 on, 0 off
        solo,     // 1 on, 0 off
        dynamics, // 1 on, 0 off
        equaliser // 1 on, 0 off
    };

    /** Stores the value in the track's record and hands it to its strip.
        False when the current song has no such track. */
    virtual bool setTrackValue (int trackID, TrackValue which, double value) = 0;

    /** A value of one of the eight subgroups (index 0..7) of the current song. */
    enum class SubGroupValue
    {
        volume,          // fader position 0..1
        mute,            // 1 on, 0 off
        pitchShiftDefeat // 1 on, 0 off
    };

    /** Stores the value in the current song's subgroup record and hands it to
        the subgroup. False for an index outside 0..7. */
    virtual bool setSubGroupValue (int groupIndex, SubGroupValue which, double value) = 0;

    /** The number of subgroups (always eight). */
    virtual int getNumSubGroups() const noexcept = 0;

    /** The audio of a subgroup (index 0..7), for the strip that shows it. */
    virtual TVSubGroupCore& getSubGroupCore (int index) = 0;

    /** The metronome, for its views (pendulum, beat flash, bar and beat). */
    virtual const VrnSimpleMetronome& getMetronome() const = 0;

    /** The current song's metronome switch (nothing without a song): stored
        in the song and applied to the metronome, which starts clicking at
        once when switched on during playback (no count-in). A count-in in
        progress is the caller's to end (by stopping the transport). */
    virtual void setMetronomeSwitch (bool on) = 0;

    /** The metronome takes the current song's tempo, metre, switch and
        count-in, and is reset (nothing without a song). */
    virtual void configureMetronomeForSong() = 0;

    /** Every subgroup's pitch shifter from the next block on: the phase
        vocoder (true, high quality) or the delay line. */
    virtual void setPitchShiftQuality (bool highQuality) = 0;

    /** The subgroups that receive the click: stored in the current song and
        routed, unless the option "ClickGlobalBusOut" above 0 sends the
        click to that subgroup. Nothing without a song. */
    virtual void setMetronomeSubOutputs (const juce::Array<int>& groupIndexes) = 0;

    /** Where the song's MIDI file plays ("MidifileOutPortIndex" 1..8 a
        port, 9 the synthesiser): the notes sounding on the old output stop
        first, then the option is stored. */
    virtual void setMidiFileOutput (int optionValue) = 0;

    /** Loads the current song's MIDI file into the MIDI-file player as the
        song says (its tempo or the file's, the transposition of every channel
        but 10, the muted channels, the reset message, the play position and
        the transport's state) and sets the song's MIDI-file length and song
        length. Without a song, or when the file does not load, the player is
        left empty, the song's MIDI-file length 0 and false is returned. */
    virtual bool loadSongMidiFile() = 0;

    /** The MIDI-file player, to read: its file, position, tempo and lyrics. */
    virtual const VrnMidiFilePlayer& getMidiFilePlayer() const noexcept = 0;

    /** The MIDI file plays transposed by semitones on every channel but 10
        (the drums); each channel's sounding notes stop first. */
    virtual void setMidiFileTranspose (int semitones) = 0;

    /** Mutes, or plays, MIDI channel 1..16 of the MIDI file. */
    virtual void setMidiFileChannelMute (int channel, bool mute) = 0;

    /** The stored presets of the five kinds, for the preset lists. */
    virtual const VrnSubPresets& getSubPresets() const = 0;

    /** The spectrum of the selected track, for the view that draws it. */
    virtual AnalyzerCore& getAnalyzerCore() = 0;

    /** Applies the current song's delay, or reverb, settings to the effect
        (what "RestoreAllDelayParameters" and "RestoreAllReverbParameters"
        ask); false without a song. */
    virtual bool restoreDelayFromSong() = 0;
    virtual bool restoreReverbFromSong() = 0;

    /** The position of the delay's time knob that shows the current song's
        stored time (with sync, the note value that sounds, or 0). */
    virtual float getDelayTimeKnobPosition() const = 0;

    /** A control of the effect page moved to value: stored in the current
        song's delay or reverb block and applied to the effect (the delay's
        time knob in sync mode picks a note value at the song's tempo).
        False, changing nothing, without a current song. */
    virtual bool setDelayControl (EffectControls::Delay control, float value) = 0;
    virtual bool setReverbControl (EffectControls::Reverb control, float value) = 0;

    /** Stores and applies a delay time (a fraction of 5000 ms) as it is. */
    virtual bool setDelayTime (float fraction) = 0;

    //==============================================================================
    // Presets of the five kinds (SubPresetKeys: 0 subgroups, 1 dynamics,
    // 2 equaliser, 3 delay, 4 reverb)

    /** Applies a stored preset, or the kind's defaults for "Reset". */
    virtual void RecallSubpreset (int kind, const juce::String& name) = 0;

    enum class PresetSaveResult
    {
        saved,
        emptyName,    // nothing happens
        reservedName, // "Reset": the user is asked for another name
        noSource,     // nothing to capture; nothing is written
        writeFailed
    };

    /** Captures a kind's current settings and stores them under name. */
    virtual PresetSaveResult SaveSubpreset (int kind, const juce::String& name) = 0;

    /** Removes a stored preset; never "Reset" or an empty name. True when
        one was removed. */
    virtual bool DeleteSubpreset (int kind, const juce::String& name) = 0;

    //=======================================================================
    // Loading and services

    /** An import of tracks into the current song begins: the loading flag
        is raised, so the audio thread renders no channel strip until
        endLoading() (or the mixer's next rebuild). */
    virtual void beginLoading() noexcept = 0;

    /** An import has ended: the loading flag is cleared. */
    virtual void endLoading() noexcept = 0;

    /** A video player exists. */
    virtual bool hasVideoPlayer() const noexcept = 0;

    /** The song's video player (shown on the video page or an external
        display), or nullptr once it is gone. */
    virtual TV2VideoPlayer* getVideoPlayer() const noexcept = 0;

    /** The eight MIDI output ports, for the rows that choose their devices. */
    virtual MultiMidiOut& getMidiOutputs() = 0;

    /** The MIDI map, for the page that shows, edits, learns, resets, exports
        and imports it; nullptr when the processor has none. */
    virtual TV2MidiMapManager* getMidiMapManager() noexcept = 0;

    /** The folder that receives audio files converted on import. */
    virtual juce::URL getImportFolder() const = 0;
    virtual void setImportFolder (const juce::URL& folder) = 0;

    //==============================================================================
    // The channel strips of the current song (the mixer page's rebuild)

    /** Keeps the audio thread out of the processor and its strips (processing
        suspended, isLoading raised) until endStripRebuild(). */
    virtual void beginStripRebuild() = 0;

    /** Lets the audio thread in again (isLoading cleared, processing resumed). */
    virtual void endStripRebuild() = 0;

    /** Nothing of the last song is heard again: the delay's and the reverb's
        tails are emptied (their switches and settings stay until the song's
        are applied), the metronome is reset and switched off, at rest, and
        the block that each subgroup still holds is dropped, with what its
        pitch shifters hold. Call with the
        audio thread kept out (beginStripRebuild). */
    virtual void clearSoundOfLastSong() = 0;

    /** Deletes every channel strip's audio (after any slow seek, each strip
        waiting for its streaming thread); the controls bound to them must be
        gone first. */
    virtual void deleteChannelStrips() = 0;

    /** Builds the audio of a strip for a track of the current song (opening
        its file) and appends it to the strips; the track keeps a link to it. */
    virtual TVChannelStripCore* addChannelStrip (TV2DataSets::TrackStructure& track) = 0;

    /** addChannelStrip() for the tracks given, their files opened side by
        side; the strips in the tracks' order. */
    virtual juce::Array<TVChannelStripCore*> addChannelStrips (const juce::Array<TV2DataSets::TrackStructure*>& tracks) = 0;

    /** Puts the strips in the order of their stripIndex. */
    virtual void sortChannelStrips() = 0;

    /** The subgroups (0..7) that receive the FX1 and FX2 returns: stored in
        the current song and in the engine's routing (the click's are set by
        setMetronomeSubOutputs). */
    virtual void setEffectSubOutputs (const juce::Array<int>& groupIndexes) = 0;

    /** The number of output channels the audio device offers. */
    virtual int getNumDeviceOutputs() const noexcept = 0;

    /** A strip's dynamics back to the defaults (keeping its dynamics
        switch), in the track and the strip; its equaliser flat, the track's
        EqualizerData following. */
    virtual void setDynToDefault (TVChannelStripCore* strip) = 0;
    virtual void setEqToFlat (TVChannelStripCore* strip) = 0;

    /** The current song's length from its tracks and MIDI file: stores the
        song's maxLength and the engine's song end; returns maxLength in
        seconds (0 without a song). */
    virtual double refreshSongLength() = 0;

    //==============================================================================
    // Saving

    enum class SaveRequest
    {
        wholeLibrary, // every set list
        currentSong,  // the current song's section ("SaveMixer")
        song          // the song with the given UUID
    };

    /** Asks for a save; the library file is written in the background. onDone
        (may be empty) is told on the message thread, once the file has been
        written (true) or could not be (false). A page that shows a save as
        done does so there, never before. */
    virtual void requestSave (SaveRequest what, const juce::String& songUUID = {},
                              TV2FileManager::SaveCompletion onDone = {}) = 0;

    //==============================================================================
    // Global options

    virtual void SetGlobalOption (const juce::String& key, const juce::String& value) = 0;
    virtual juce::String GetGlobalOption (const juce::String& key, const juce::String& defaultValue) const = 0;

    //==============================================================================
    // Notices

    /** The messages about files that could not be read and were set aside
        (the library, the global options, the MIDI map), each returned once. */
    virtual std::vector<TV2FileManager::Notice> takePendingNotices() = 0;

    /** Called when a notice comes up while the program runs (an empty
        function stops the calls). */
    virtual void setNoticeCallback (std::function<void()> callback) = 0;

    //==============================================================================
    // Set lists (the set-list page and the set-list commands)

    /** Every set list of the library, in library order. */
    virtual TV2FileManager::SetListArray& getSetLists() noexcept = 0;

    virtual int getCurrentSetListID() const noexcept = 0;

    /** Makes the set list with this ID current; the current song stays as it
        was until a song is selected. */
    virtual void selectSetListByID (int setListID) = 0;

    /** Appends a set list named name (next free ID, a new UUID, no songs) and
        makes it current; the current song stays as it was. */
    virtual void addNewSetList (const juce::String& name) = 0;

    /** Leaves the engine with no song: none selected, a song length of 0, the
        position at 0, the MIDI file unloaded, the metronome at rest and the
        delay and reverb emptied. Call with the audio thread kept out
        (beginStripRebuild) and the strips deleted. */
    virtual void resetToNoSong() = 0;

    /** The sections of the library file that the set-list commands change. */
    enum class SetListSave
    {
        added,         // the current set list, new and still without songs
        addedWithSongs,// the current set list, new, with all its songs
        removed,       // the set list with the given UUID is gone
        songsReplaced, // the current set list (given UUID) with the songs it has now
        names,         // the current set list's name and notes
        songPositions  // the positions of the current set list's songs
    };

    /** Asks the file manager to save what changed (the selection too, except
        for names and positions). */
    virtual void requestSetListSave (SetListSave what, const juce::String& setListUUID = {}) = 0;

    //==============================================================================
    // Songs (the song commands)

    /** The song that the song command COPY copied; ID 0 means none. */
    virtual TV2DataSets::SongStructure& getSongClipboard() noexcept = 0;

    /** The sections of the library file that the song commands change. */
    enum class SongSave
    {
        added,           // the song with the given UUID is new in the current set list (the selection too)
        addedWithTracks, // the same, written whole with its tracks (it is the current song)
        removed,         // the song with the given UUID is gone from the current set list
        basicData        // name, notes, colour, tempo and division of the song with the given UUID
    };

    /** Asks for a save of a song's sections; onDone as for requestSave. */
    virtual void requestSongSave (SongSave what, const juce::String& songUUID,
                                  TV2FileManager::SaveCompletion onDone = {}) = 0;

    enum class RevertResult
    {
        reverted,  // the current song's record was read back from the file
        notInFile, // the file is a library without this song: the record is unchanged
        noLibrary  // no readable library file, no set list or no current song: unchanged
    };

    /** Reads the current song (found by its UUID) back from the library file
        as it was last written, once the saves asked before have been written:
        its settings, tracks and markers replace the record's. The caller
        deletes the song's strips first and rebuilds the pages after. */
    virtual RevertResult revertCurrentSong() = 0;

    /** The current song's MIDI file is loaded in the player. */
    virtual bool isMidiFileLoaded() const noexcept = 0;

    /** After the current song's tempo changed: the MIDI-file player plays at
        it, and the song's MIDI-file length and whole length follow. */
    virtual void applySongTempo() = 0;

    /** The metronome counts in this many bars (0..8) from the next start;
        the click that runs is not disturbed. */
    virtual void setMetronomeCountIn (int bars) = 0;
};
