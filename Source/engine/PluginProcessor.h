#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ActionMessageQueue.h"
#include "AudioOutputClock.h"
#include "dsp/TailGate.h"
#include "EffectControls.h"
#include "TV2BackgroundSeek.h"
#include "TV2EngineControl.h"
#include "library/TV2FileManager.h"
#include "TV2MidiMapManager.h"
#include "TV2ThreadPool.h"
#include "TimeoutManager.h"
#include "library/TV2DataSets.h"
#include "library/TV2GlobalOptions.h"
#include "library/VrnSubPresets.h"
#include "dsp/CVrnSimpleChorus.h"
#include "dsp/CVrnSoundFont.h"
#include "dsp/FX_Reverb.h"
#include "dsp/AnalyzerCore.h"
#include "dsp/CVrnReverb.h"
#include "dsp/LevelFollower.h"
#include "dsp/StripLanes.h"
#include "engine/MidiFileSynthTarget.h"
#include "engine/MultiMidiOut.h"
#include "engine/VrnMidiFilePlayer.h"
#include "dsp/TV2DelayFx.h"
#include "dsp/TVStripStreamer.h"
#include "engine/VrnSimpleMetronome.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TV2VideoPlayer;
class VrnNotificationSystem;
class TVChannelStripCore;
class TVSubGroupCore;
class TVMarkerSchedule;

/** The one object at the centre of the program: the real-time audio engine
    and the holder of the application state (the library of set lists, the
    current set list and song, the data folder, the global options and every
    long-lived service).

    The shell creates exactly one, before any audio device opens, and deletes
    it when the program quits; its constructor is the start-up (data folder,
    options, presets, library with the last selection, MIDI map) and its
    destructor the orderly shut-down (transport, library save, options save,
    then the members, thread pools first).

    Threads: construction, destruction, the application state, the routing
    setters, the transport and the query function belong to the message
    thread. The audio thread runs processBlock and reads the atomics below;
    what it needs of the song's markers it reads from a copy that the
    message thread hands over whole (TVMarkerSchedule). A marker's time jump
    happens on the audio thread at the sample the marker fires: the position,
    every strip (from the pre-read of the target that its streaming thread
    keeps), the metronome and the click go on from the target at the next
    sample. Only a jump to a target that some strip has not pre-read goes
    the old way, through the message thread. Whatever the audio thread asks
    of the message thread (stopping the transport at the song's end, such a
    jump, what follows a jump on the screen, the editor's messages) goes
    through a lock-free queue that delivers it, in order, on the message
    thread; the same queue carries sendMessageToEditor from any other
    thread.

    The message thread keeps the audio thread out, for the moment of a
    swap, through the callback lock (which the device's player holds around
    every processBlock): when it replaces the strips or the marker copy and
    when it moves the play position.
*/
class PluginProjectAudioProcessor : public juce::AudioProcessor,
                                    public juce::ActionBroadcaster,
                                    public juce::AudioProcessorParameter::Listener,
                                    public TV2EngineControl
{
public:
    /** midiOutputDevices: the MIDI output devices the ports use; the
        system's when empty (tests give a double). */
    explicit PluginProjectAudioProcessor (std::unique_ptr<MidiOutputDevices> midiOutputDevices = {});
    ~PluginProjectAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Tovrana2"; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    /** A new editor from the editor factory, owned by the caller; null while
        no factory is set. It becomes the only listener of this broadcaster,
        so messages always go to the newest editor. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return getEditorFactory() != nullptr; }

    /** Makes the main editor of a processor. The editor lives above the
        engine, so the application hands the engine its factory once at
        start-up (PluginProjectAudioProcessorEditor::makeTheMainEditor).
        Message thread. */
    using EditorFactory = juce::AudioProcessorEditor* (*) (PluginProjectAudioProcessor&);
    static void setEditorFactory (EditorFactory factory) noexcept;
    static EditorFactory getEditorFactory() noexcept;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    // Everything that survives a restart lives in the data folder.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool) override {}

    //==============================================================================
    // Application state (message thread)

    /** Appends a set list named name with the next free ID and a new UUID and
        makes it current. The current song stays as it was; nothing is saved. */
    void addNewSetList (const juce::String& name) override;

    /** Makes the song with this ID in the current set list current (the last
        one when IDs repeat) and applies its FX-return and click routing and
        its metronome settings (tempo, time signature, switch, count-in).
        currentSongID keeps id even when no song matched. */
    void selectSongByID (int id) override;

    /** The first set list whose ID is currentSetListID, or nullptr. */
    TV2DataSets::SetListStructure* getCurrentSetList() noexcept override;

    /** The current song, or nullptr. The record stays where it is while it
        is in its set list; after removing it, select a song again. */
    TV2DataSets::SongStructure* getCurrentSong() const noexcept override { return currentSong.load(); }

    int getCurrentSongID() const noexcept override { return currentSongID; }

    /** The ID that the next addNewSetList gives: the largest set-list ID plus
        1 (compared as unsigned numbers), or 1 with no set list. */
    int getNextSetListID() const noexcept;

    /** The command and query function given to the file manager: commands such
        as "SelectSong=3" change the selection, queries such as
        "getCurrentSong" return a record pointer or an integer in the pointer. */
    std::function<void*(const juce::String&)> onProcessorQuery;

    //==============================================================================
    // Engine entry points of the message thread

    /** Starts or stops playback at the current position: the markers are
        re-armed on a start, and the metronome (unless a start of a song with
        a count-in: the count-in started it), the strips with a file, the
        video and the MIDI-file player follow. */
    void Transport (bool start) override;

    bool isPlaying() const noexcept override { return playing.load(); }

    /** Moves playback to a song position in seconds (limited to the song's
        length), playing or not; the metronome follows unless it is counting
        in. Songs with compressed tracks are positioned
        beyond their first 5 s on a worker, behind a wait dialog when it lasts
        ("OpenWaitDialog=..." after two ticks of waitDialogTimerPeriodMs,
        then "CloseDialog" once the strips are in place). */
    void setPlayPosition (double seconds) override;

    /** The play position in seconds (any thread). */
    double getPlayPositionSeconds() const noexcept override;

    /** The audio device plays a block this many samples after it took it
        (the shell tells when the device starts). */
    void setDeviceOutputLatency (int samples) noexcept { outputClock.setOutputLatency (samples); }

    /** Any thread: calls readPosition (which reads the play position) and
        returns how many song seconds the play position was then ahead of
        what the listener hears, both as of one moment. */
    double playPositionLeadAround (const std::function<void()>& readPosition) const;

    float getSelectedTrackLevel (int channel) const noexcept override;
    void setSelectedTrackId (int trackID) override { selectedTrackId.store (trackID); }
    int getSelectedTrackId() const noexcept override { return selectedTrackId.load(); }

    /** Any thread, without locking or allocating (block processing): asks
        the message thread to run Transport (start) or setPlayPosition
        (seconds) soon after, in order with the messages sent before. Asking
        to stop also clears `playing` at once, so the position stops there
        and the song end is seen once. */
    void requestTransport (bool start) noexcept;
    void requestPlayPosition (double seconds) noexcept;

    /** The timeline page calls it after it has added, moved, changed or
        removed markers of the current song: the engine plays from the
        markers as they are now (armed again), and the strips pre-read any
        new jump target. Until they have, a jump there takes the old way. */
    void updateMarkers() override;

    /** Marker jumps carried out on the audio thread at their sample, and
        those that went the old way (a target some strip had not pre-read
        yet, or strips not rendered): for diagnostics and tests. */
    int getMarkerJumpsOnTheSample() const noexcept { return markerJumpsOnTheSample.load (std::memory_order_relaxed); }
    int getMarkerJumpsFallenBack() const noexcept { return markerJumpsFallenBack.load (std::memory_order_relaxed); }

    /** Waits until no worker repositions strips. Whoever deletes, adds or
        reorders strips calls it first (addChannelStrip and
        deleteChannelStrips do), so no strip goes away under a slow seek. */
    void waitForSeekWorker();

    /** Message thread. A slow seek is under way: the strips are being
        positioned, or they are in place and the seek's end has not been
        handled yet. */
    bool isSeeking() const noexcept { return seekInProgress; }

    /** The period of the slow seek's wait-dialog timer (tests shorten it). */
    int waitDialogTimerPeriodMs = 1000;

    /** Builds the audio of a channel strip for the track (opening its file)
        for the current sample rate and block size, appends it to the strips
        and stores it in the track's strip. The mixer page calls it for each
        track when it builds the page, and binds its TVChannelStrip controls
        to the result; the track must outlive the strip. */
    TVChannelStripCore* addChannelStrip (TV2DataSets::TrackStructure& track) override;

    /** addChannelStrip() for several tracks at once, in their order: the
        files are opened and their first seconds read side by side on the
        strip pool's threads (and the calling thread), and the strips are
        appended together once all of them are ready. Message thread. */
    juce::Array<TVChannelStripCore*> addChannelStrips (const juce::Array<TV2DataSets::TrackStructure*>& tracks) override;

    /** Deletes every channel strip (the mixer page deletes the controls bound
        to them first), clearing the tracks' links to them; the
        audio thread is kept out while the list changes, and each strip waits
        for its streaming thread as it goes. */
    void deleteChannelStrips() override;

    /** The subgroups that receive the FX1 and FX2 returns: stored in the
        current song and in the engine's routing. Nothing without a song. */
    void setEffectSubOutputs (const juce::Array<int>& groupIndexes) override;

    /** The subgroups that receive the click, as setEffectSubOutputs; the
        option "ClickGlobalBusOut" above 0 sends the click to that subgroup
        instead. */
    void setMetronomeSubOutputs (const juce::Array<int>& groupIndexes) override;

    //==============================================================================
    // The song's MIDI file and the MIDI outputs (message thread)

    /** Loads the current song's MIDI file into the player and sets it up as
        the song says: the file's tempo when the song takes it from the file,
        the song's tempo and lengths (updateSongTempo), the reset message of
        "MidifileResetSysex", the play position, the transposition (every
        channel but 10), the muted channels, and last the transport's state.
        Without a current song or file the player is left empty. Returns
        whether a file is loaded; the lyrics are the page's to take. */
    bool loadSongMidiFile() override;

    const VrnMidiFilePlayer& getMidiFilePlayer() const noexcept override { return *midiFilePlayer; }
    void setMidiFileTranspose (int semitones) override;
    void setMidiFileChannelMute (int channel, bool mute) override;

    /** With a MIDI file loaded: the player takes the song's tempo, and the
        song's MIDI-file length, its maxLength and the engine's song length
        take the file's length at that tempo. */
    void updateSongTempo();

    /** Sends the reset message chosen by "MidifileResetSysex" on the
        MIDI-file output port, when that is an open port (never to the
        synthesiser). */
    void sendMidiFileResetMessage();

    /** The settings page's choice of the MIDI-file output
        ("MidifileOutPortIndex" 1..8 a port, 9 the synthesiser): whatever
        the old output plays is silenced first. */
    void setMidiFileOutput (int optionValue) override;

    /** The synthesiser that plays the MIDI file when it is the MIDI-file
        output; nullptr for none. Whoever owns it sets it again before it
        goes. Waits for the block under way. */
    void setMidiFileSynth (MidiFileSynthTarget* synth);

    // The song's delay (FX1) and reverb (FX2), message thread

    /** A delay control of the effect page moved to value: the current song's
        FX1Data field of the same name takes it and the delay its converted
        value (the time knob in sync mode selects a note value at the song's
        tempo, and the stored time is that note's). False, changing nothing,
        without a current song. */
    bool setDelayControl (EffectControls::Delay control, float value) override;

    /** As setDelayControl for a reverb control: FX2Data (or FX1toFX2 for the
        delay's share of the reverb input); switching the reverb off also
        empties it. */
    bool setReverbControl (EffectControls::Reverb control, float value) override;

    /** Stores and applies a delay time (a fraction of 5000 ms) as it is, in
        sync mode too: the tap tempo's result. */
    bool setDelayTime (float fraction) override;

    /** Applies the current song's delay settings to the delay, its switch as
        the switch does (off empties it); or the reverb settings, whose switch
        only sets reverbOn, and FX1toFX2. What "RestoreAllDelayParameters" and
        "RestoreAllReverbParameters" ask of the engine. False without a song. */
    bool restoreDelayFromSong() override;
    bool restoreReverbFromSong() override;

    /** The position of the delay's time knob that shows the current song's
        stored time: with sync, the note value that sounds (0 when none at
        the song's tempo does); without, the stored time. 0 without a song. */
    float getDelayTimeKnobPosition() const override;

    //==============================================================================
    // Presets of subgroups, channel dynamics and equaliser, delay and reverb
    // (message thread; the kinds and keys are SubPresetKeys')

    /** Applies preset name of a kind to the current song and the engine; the
        name "Reset" restores the kind's defaults. Kinds 1 and 2 act on the
        selected track's strip and need one; the others need a current song. */
    void RecallSubpreset (int kind, const juce::String& name) override;

    /** The strip's track dynamics back to the defaults (keeping its dynamics
        switch), in the track and the strip; "UpdateTrackEditPanel" follows. */
    void setDynToDefault (TVChannelStripCore* strip) override;

    /** The strip's equaliser flat: six bands at 0 dB (80, 300, 600, 1000,
        3200, 5400 Hz); the track's EqualizerData follows. */
    void setEqToFlat (TVChannelStripCore* strip) override;

    /** The current settings of a kind as a preset's parameters; nothing
        without the kind's source (a current song; the selected track with a
        strip for kinds 1 and 2). */
    std::optional<VrnSubPresets::ParameterMap> CaptureSubpreset (int kind);

    /** Captures a kind's current settings and stores them under name. */
    PresetSaveResult SaveSubpreset (int kind, const juce::String& name) override;

    /** Removes a stored preset; never "Reset" or an empty name. True when
        one was removed. */
    bool DeleteSubpreset (int kind, const juce::String& name) override;

    /** The track selected on the mixer page (the first of the current song's
        tracks with selectedTrackId), when it has a strip; else nullptr. */
    TV2DataSets::TrackStructure* getSelectedTrackWithStrip() const;

    //==============================================================================
    // Global options (message thread)

    void SetGlobalOption (const juce::String& key, const juce::String& value) override;
    juce::String GetGlobalOption (const juce::String& key, const juce::String& defaultValue) const override;

    //==============================================================================
    // The rest of the editor's interface (PluginProcessorControl.cpp)

    bool setTrackValue (int trackID, TrackValue which, double value) override;
    bool setSubGroupValue (int groupIndex, SubGroupValue which, double value) override;
    int getNumSubGroups() const noexcept override { return groups.size(); }
    TVSubGroupCore& getSubGroupCore (int index) override;
    const VrnSimpleMetronome& getMetronome() const override { return *metronome; }
    void setMetronomeSwitch (bool on) override;
    void configureMetronomeForSong() override;
    const VrnSubPresets& getSubPresets() const override { return *presets; }
    AnalyzerCore& getAnalyzerCore() override { return analyzer; }
    void startMetronome (bool start, double fromSeconds) override;
    void setPitchShift (float semitones) override;
    void setPitchShiftQuality (bool highQuality) override;
    juce::URL getImportFolder() const override { return importFolder; }
    void setImportFolder (const juce::URL& folder) override { importFolder = folder; }
    void setPlaySpeed (double speed) override;
    double getPlaySpeed() const noexcept override { return playSpeed.load(); }
    void beginLoading() noexcept override { isLoading.exchange (true); }
    void endLoading() noexcept override { isLoading.exchange (false); }
    bool hasVideoPlayer() const noexcept override { return videoPlayer != nullptr; }
    TV2VideoPlayer* getVideoPlayer() const noexcept override { return videoPlayer.get(); }
    MultiMidiOut& getMidiOutputs() override { return *midiOutputs; }
    TV2MidiMapManager* getMidiMapManager() noexcept override { return midiMapManager.get(); }
    void requestSave (SaveRequest what, const juce::String& songUUID = {},
                      TV2FileManager::SaveCompletion onDone = {}) override;
    void beginStripRebuild() override;
    void endStripRebuild() override;
    void clearSoundOfLastSong() override;
    void sortChannelStrips() override;
    int getNumDeviceOutputs() const noexcept override { return numDeviceOutputs.load(); }
    double refreshSongLength() override;
    std::vector<TV2FileManager::Notice> takePendingNotices() override;
    void setNoticeCallback (std::function<void()> callback) override;

    // Set lists (PluginProcessorSetLists.cpp)
    TV2FileManager::SetListArray& getSetLists() noexcept override { return setLists; }
    int getCurrentSetListID() const noexcept override { return currentSetListID; }
    void selectSetListByID (int setListID) override;
    void resetToNoSong() override;
    void requestSetListSave (SetListSave what, const juce::String& setListUUID = {}) override;

    // Songs (PluginProcessorSetLists.cpp)
    TV2DataSets::SongStructure& getSongClipboard() noexcept override { return songClipboard; }
    void requestSongSave (SongSave what, const juce::String& songUUID,
                          TV2FileManager::SaveCompletion onDone = {}) override;
    RevertResult revertCurrentSong() override;
    bool isMidiFileLoaded() const noexcept override;
    void applySongTempo() override;
    void setMetronomeCountIn (int bars) override;

    /** The options that the audio thread consults, kept by the options store. */
    TV2OptionMirrors& getOptionMirrors() noexcept { return globalOptions->getMirrors(); }
    std::atomic<bool>& receiveMidiCC() noexcept { return getOptionMirrors().receiveMidiCC; }
    std::atomic<bool>& receiveMidiMMC() noexcept { return getOptionMirrors().receiveMidiMMC; }
    std::atomic<bool>& autoSaveOnExit() noexcept { return getOptionMirrors().autoSaveOnExit; }
    std::atomic<bool>& continuousPlayback() noexcept { return getOptionMirrors().continuousPlayback; }
    std::atomic<bool>& setMissingOutsTo12() noexcept { return getOptionMirrors().setMissingOutsTo12; }
    std::atomic<bool>& useAudioMultithreading() noexcept { return getOptionMirrors().useAudioMultithreading; }
    std::atomic<int>& importFileMethod() noexcept { return getOptionMirrors().importFileMethod; }
    std::atomic<int>& midifileOutPort() noexcept { return getOptionMirrors().midifileOutPort; }
    std::atomic<int>& gmSynthGroup() noexcept { return getOptionMirrors().gmSynthGroup; }
    std::atomic<float>& gmSynthReverbLevel() noexcept { return getOptionMirrors().gmSynthReverbLevel; }

    juce::File getDataFolder() const { return juce::File (dataFolder); }

    //==============================================================================
    // Messages to the editor

    /** Any thread. On the message thread the message goes straight to the
        broadcaster; elsewhere it is queued without locking or allocating and
        delivered in order on the message thread (texts longer than
        ActionMessageQueue::maxMessageBytes are cut there). */
    void sendMessageToEditor (const juce::String& message);

    /** The metronome's count-in has ended: starts the transport soon after on
        the message thread, unless the metronome was stopped meanwhile. Safe
        on the audio thread; dropped when the processor goes away or the
        application is quitting first. */
    void handleCountInEnd() noexcept;

    /** The play button of a song that counts in: the transport is made
        ready to start on the sample the count-in ends (armCountInStart), or
        no longer (disarmCountInStart). Message thread. */
    void armCountInStart();
    void disarmCountInStart();

    /** Relays a new-version notice, two lines (the version and the download
        link joined by a line feed), to the editor as "NewUpdateAvailable=". */
    std::function<void (const juce::String&)> onNewVersionNotice;

    /** The folder that holds the data folder ("Varnook Sonics/Tovrana2" under
        the user's application data). */
    static juce::File defaultDataFolder();

    static constexpr int numOutputChannels = 128;
    static constexpr int numSubGroups = 8;

    /** The number of output channels of the running device, asked by audio
        preparation; the shell that owns the device sets it. Without it, or
        when it gives 0 or less, the count stays as it was. */
    std::function<int()> getDeviceOutputCount;

    //==============================================================================
    // Members, declared so that they are destroyed in this order after the
    // destructor's own steps: the thread pools, the options store, the
    // folders, the MIDI map, the services, the file manager, the records,
    // the routing lists, and last the queue of messages to the editor.

    ActionMessageQueue messageQueue;

    // The metronome and the engine objects of audio preparation are declared
    // here, so that they go after the routing lists.

    /** The click, count-in and bar/beat of the current song; made at start-up
        with the click options, prepared with the engine. */
    std::unique_ptr<VrnSimpleMetronome> metronome;

    /** The spectrum of the selected track, fed by every block (silence when
        no track is selected) and reset by audio preparation; the track-edit
        panel's view updates and draws it. */
    AnalyzerCore analyzer;

    /** Per block: the click, and the play position of each sample produced. */
    juce::AudioBuffer<float> clickBlock;
    juce::HeapBlock<double> blockPositions;

    /** The General MIDI synthesiser, its chorus and reverb and its three
        block buffers (the left half, then the right half: the dry mix and the
        chorus and reverb send mixes), made by audio preparation when
        "TV2.sf2" is in the data folder. The MIDI-file player feeds gmSynth on
        the audio thread; block processing renders it into its subgroup. */
    std::unique_ptr<CVrnSoundFont> gmSynth;
    std::unique_ptr<CVrnSimpleChorus> gmChorus;
    std::unique_ptr<FX_Reverb> gmReverb;
    std::vector<float> synthDryBuffer, synthReverbSendBuffer, synthChorusSendBuffer;

    /** Peak followers of the selected track's strip output, and their last
        levels for the display. */
    std::array<LevelFollower, 2> selectedTrackFollowers { LevelFollower (44100.0f), LevelFollower (44100.0f) };
    std::atomic<float> selectedTrackLevels[2] { 0.0f, 0.0f };

    /** Audio side of the meters: the track they measure, and whether its
        strip was mixed (heard) in the block being rendered. */
    int meteredTrackId = 0;
    bool selectedTrackHeard = false;

    /** Per block: the sums of the strips' sends A and B (the effects' inputs)
        and the selected track's mono signal (the analyzer's input). */
    juce::AudioBuffer<float> sendSums, selectedTrackTap;

    /** FX1, the delay, and FX2, the reverb: built for the rate by audio
        preparation, with their construction settings until the song's are
        applied (restoreDelayFromSong, restoreReverbFromSong). Their settings
        may change at any time; the objects only while no block runs. */
    std::unique_ptr<TV2DelayFx> delayFx;
    std::unique_ptr<CVrnReverb> reverbFx;

    /** The delay, the reverb and the synthesiser's chorus and reverb rest
        while their input is silent and their tails have died (audio thread;
        made for the rate by audio preparation). */
    TailGate delayGate { 48000.0, 0.0 }, reverbGate { 48000.0, 0.0 }, synthEffectsGate { 48000.0, 0.0 };
    static constexpr double delayMemorySeconds = TV2DelayFx::maxDelayMs / 1000.0 + 1.0;
    static constexpr double reverbMemorySeconds = 3.0;

    /** The reverb runs and is heard; the delay's share of its input. */
    std::atomic<bool> reverbOn { false };
    std::atomic<float> fx1ToFx2 { 0.0f };

    /** Per block: the delay's return, the reverb's input and its return. */
    juce::AudioBuffer<float> effectBuffers;
    enum EffectBuffer
    {
        delayLeft,
        delayRight,
        reverbInput,
        reverbLeft,
        reverbRight,
        numEffectBuffers
    };

    /** The current song's markers as the audio thread plays them; replaced
        whole by the message thread under the callback lock, never null. */
    std::unique_ptr<TVMarkerSchedule> markerSchedule;

    juce::SpinLock routingLock;
    juce::Array<int> clickGroups { 0 };        // guarded by routingLock
    juce::Array<int> effectReturnGroups { 0 }; // guarded by routingLock

    TV2FileManager::SetListArray setLists;
    TV2DataSets::SongStructure songClipboard;
    int currentSetListID = 0;
    int currentSongID = 0;
    std::atomic<TV2DataSets::SongStructure*> currentSong { nullptr };

    /** The audio of the current song's tracks' strips, built for the mixer
        page. Changed only under the callback lock (see addChannelStrip). */
    juce::OwnedArray<TVChannelStripCore> strips;

    /** The worker of slow seeks; it goes before the strips it positions. */
    TV2BackgroundSeek backgroundSeek { [this] { messageQueue.post (seekFinishedRequest); } };

    /** The eight subgroups, in index order, for the processor's whole life;
        the mixer page shows them through TVSubGroup strips. */
    juce::OwnedArray<TVSubGroupCore> groups;

    std::unique_ptr<TV2FileManager> fileManager;

    /** The eight MIDI output ports. */
    std::unique_ptr<MultiMidiOut> midiOutputs;

    /** The song time produced and heard, which the video follows; declared
        before the video player, whose decoding reads it, so that it outlives it. */
    AudioOutputClock outputClock;
    std::unique_ptr<TV2VideoPlayer> videoPlayer;

    /** The song's MIDI file; its clock runs under the callback lock. */
    std::unique_ptr<VrnMidiFilePlayer> midiFilePlayer;
    std::unique_ptr<VrnSubPresets> presets;
    std::unique_ptr<VrnNotificationSystem> notificationSystem;
    std::unique_ptr<TV2MidiMapManager> midiMapManager;

    juce::String dataFolder; // full path, ending with the path separator
    juce::URL importFolder;  // receives audio files converted on import
    std::unique_ptr<TV2GlobalOptions> globalOptions;

    // Engine state shared with the audio thread.
    std::atomic<bool> playing { false };

    /** The transport starts on the sample the running count-in ends (the
        play button of a song that counts in made it ready). */
    std::atomic<bool> countInStartArmed { false };

    /** Audio thread, per block: the frame from which strips waiting for
        their start play (the count-in's end, 0 while playing, the block's
        length while stopped). */
    int stripStartFrame = 0;
    std::atomic<bool> isLoading { false };
    std::atomic<double> playPosition { 0.0 }; // device samples
    std::atomic<double> positionRate { 44100.0 }; // device rate, for positions in seconds
    std::atomic<double> playSpeed { 1.0 };
    std::atomic<int> numDeviceOutputs { 2 };
    std::atomic<juce::uint64> songLengthSamples { 0 }; // device samples
    std::atomic<int> selectedTrackId { 0 };

    /** Sample position at which the marker text is hidden; 0 for none. Audio thread. */
    double textHideSample = 0.0;

    // Destroyed first, so that no job outlives what it works on.
    TV2ThreadPool groupPool { "TV2GroupsThreadPool", 8 };
    TV2ThreadPool stripPool { "TV2ChannelStripThreadPool", TV2ThreadPool::availableCores() };

    /** The MIDI-file player's outputs: one event to the MIDI-file output
        (a port or the synthesiser, as "MidifileOutPortIndex" says), and
        All Notes Off on it. Audio thread, or message thread holding the
        callback lock. */
    void sendMidiFileEvent (const juce::uint8* data, int size);
    void allMidiFileNotesOff();

    /** The MIDI-map action: a matched entry's ID and value 0..1. Audio thread. */
    void applyMidiMapAction (const juce::String& parameterId, float value) noexcept;

private:
    void* answerQuery (const juce::String& command);
    void selectSongByUUID (const juce::String& uuid);
    void deliverQueuedMessage (const juce::String& message);

    /** Whether there is a file manager to save through; without one, onDone
        (if any) hears at once that nothing was written. */
    bool canSave (const TV2FileManager::SaveCompletion& onDone) const;

    /** Carries out a request queued for the message thread (transport,
        position, the end of a slow seek); false for anything else. */
    bool handleEngineRequest (const juce::String& message);

    /** Carries out a request of the MIDI map (a subgroup's fader or mute
        moved from the audio thread); false for anything else. */
    bool handleMidiRequest (const juce::String& message);

    /** Block processing, step by step: incoming MIDI (learn, map, machine
        control) before the block's audio. Audio thread. */
    void handleMidiInput (const juce::MidiBuffer& messages) noexcept;

    /** Moves the MIDI-file player to the song position seconds, when the
        song's MIDI-file length is known. */
    void positionMidiFile (double seconds);

    /** The MIDI file's tick at the song position seconds; -1 while the song's
        MIDI-file length is not known. */
    juce::int64 midiFileTickAt (double seconds) const;

    /** The MIDI-file player prepares a move to each jump target of the song,
        so that it follows a marker's jump on the sample as the strips do. */
    void updateMidiFileJumpPoints();
    void beginSlowSeek();
    void endSlowSeek();
    juce::Array<TVChannelStripCore*> getStripList() const;
    void applyImportFolderOption();

    /** Stores groupIndexes in the current song's list and the engine's list
        (under routingLock); a group number above 0 overrides the engine's. */
    void setRouting (juce::Array<int> TV2DataSets::SongStructure::*songList, const juce::Array<int>& groupIndexes,
                     juce::Array<int>& engineList, int overridingGroupNumber);

    /** Hands the engine the current song's markers (none without a song),
        and the strips the song's jump targets to pre-read. */
    void publishMarkerSchedule();

    // Audio thread: the parts of one engine block of numSamples samples from
    // startSample of the device buffer (at most the prepared block size).
    void renderBlockPart (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    void renderSources (int numSamples, bool multithreaded, bool stripsRendered);
    void renderStripPack (int pack, int numSamples) noexcept;
    void mixStrip (TVChannelStripCore& strip, int numSamples);
    void runTransport (int numSamples, bool stripsRendered, double deviceTime);
    void renderEffects (int numSamples);
    void renderClick (int numSamples);

    /** Adds a stereo block into the subgroups of a routing list (each entry
        clamped to 0..7; an entry listed twice adds twice); routingLock is
        held only to count them. */
    void addToRoutedGroups (const juce::Array<int>& routing, const float* left, const float* right, int numSamples);
    /** Runs the events of marker index; returns the position (seconds) that
        its time jump moved playback to on this sample, or -1. */
    double fireMarker (TVMarkerSchedule& schedule, int index, bool stripsRendered) noexcept;

    /** Every strip rendered in this block, and the MIDI-file player, can go
        on from seconds at once. */
    bool canJumpOnTheSample (double seconds) const noexcept;

    /** Audio thread: asks the message thread to carry out a marker's jump to
        seconds (setPlayPosition), counted in markerJumpsCarriedOut. */
    void requestMarkerJump (double seconds) noexcept;

    /** Audio thread: playback jumped to seconds on the sample; the message
        thread brings the cursor, the markers' records and the video along. */
    void requestFollowMarkerJump (double seconds) noexcept;
    void followMarkerJump (double seconds);

    /** Every marker of song armed for a start of the transport, counted in
        transportStarts. Message thread. */
    void armMarkersForStart (TV2DataSets::SongStructure& song);

    void processGroups (bool multithreaded);

    // The SoundFont synthesiser (PluginProcessorSynth.cpp).
    void writeSoundFontFile();
    void prepareSynth (double sampleRate, int samplesPerBlock);
    bool synthRenders() const noexcept { return gmSynth != nullptr && gmSynth->isLoaded(); }
    void renderSynth (int numSamples) noexcept;
    void mixSynth (int numSamples) noexcept;

    // The SoundFont file the synthesiser's font was read from, as it was then:
    // a later preparation shares that font while the file is unchanged.
    juce::int64 loadedSoundFontSize = -1;
    juce::Time loadedSoundFontTime;

    /** A strip built for the settings of the last audio preparation. */
    bool isBuiltForCurrentSettings (const TVChannelStripCore& strip) const noexcept;

    float preparedRate = 0.0f;
    int preparedBlockSize = 0;

    // Notices about files set aside at start-up, given out once.
    bool optionsNoticeGiven = false, midiMapNoticeGiven = false;

    // For each strip in the list, the number of the last block it rendered,
    // so that the strips are mixed in list order as they finish. Grown with
    // the list (under the callback lock).
    std::unique_ptr<std::atomic<std::uint32_t>[]> stripRenderStamps;
    int numStripRenderStamps = 0;
    std::uint32_t blockStamp = 0; // audio thread

    // Taken by the one thread that mixes finished strips (never waited for).
    std::atomic<bool> stripsMixing { false };

    // Samples rendered since the transport last played (audio thread). The
    // strips are not heard while it stands; they render silence only until
    // their envelopes and meters have settled, then rest (their meters fall
    // on as over silence). New strips start settled.
    static constexpr double stripsSettleSeconds = 10.0;
    double samplesSinceAudible = 1.0e18;

    // The strips render in packs, one strip in each SIMD lane (StripLanes):
    // a pack is one job of the strip pool.
    static constexpr int maxStripsPerPack = 64;
    const int stripsPerPack = juce::jlimit (1, maxStripsPerPack, StripLanes::lanesPerPack());

    // Seeks (each arms the markers again), starts of the transport (each
    // passes the stop markers where it starts) and marker jumps: counted by
    // the message thread and compared by the audio thread with what it has seen.
    std::atomic<std::uint32_t> seekCount { 0 };
    std::atomic<std::uint32_t> transportStarts { 0 };
    std::atomic<std::uint32_t> markerJumpsCarriedOut { 0 };

    // Odd while the audio thread moves the play position and the produced
    // song time together, so that a reader can take both as of one moment.
    std::atomic<std::uint32_t> positionUpdates { 0 };

    // When the device asked for the block being rendered (the output clock's seconds). Audio thread.
    double blockDeviceTime = 0.0;

    std::uint32_t seeksSeen = 0;           // audio thread
    std::uint32_t transportStartsSeen = 0; // audio thread
    std::uint32_t markerJumpsPosted = 0;   // audio thread
    std::atomic<int> markerJumpsOnTheSample { 0 }, markerJumpsFallenBack { 0 };

    // The marker jumps of the block being rendered, in sample order (room for
    // one per sample of the prepared block); written by runTransport, read by
    // the strips' renders and the click. Audio thread.
    juce::HeapBlock<TVStripStreamer::Jump> blockJumps;
    int numBlockJumps = 0;

    // The current song's jump targets as the strips were given them (message thread).
    std::vector<double> jumpTargets;

    /** The synthesiser of setMidiFileSynth; guarded by the callback lock. */
    MidiFileSynthTarget* midiFileSynth = nullptr;

    // Requests from the audio thread, carried out by the message thread.
    static constexpr auto countInEndRequest = "\x01" "CountInEnd";
    static constexpr auto transportStopRequest = "\x01" "TransportStop";
    static constexpr auto markerJumpRequest = "\x01" "MarkerJump=";
    static constexpr auto markerJumpedRequest = "\x01" "MarkerJumped=";
    static constexpr auto seekFinishedRequest = "\x01" "SeekFinished";
    static constexpr auto groupVolumeRequest = "\x01" "GroupVolume=";
    static constexpr auto groupMuteRequest = "\x01" "GroupMute=";

    // The slow seek's state (message thread).
    bool seekInProgress = false;
    bool seekSuspendedProcessing = false;
    std::unique_ptr<TimeoutManager> waitDialogTimer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProjectAudioProcessor)
};
