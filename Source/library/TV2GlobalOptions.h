#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>

/** Keys of the global options, spelled once for every reader and writer. */
namespace TV2OptionKeys
{
constexpr auto MidiChannel = "MidiChannel";
constexpr auto ReceiveMidiPC = "ReceiveMidiPC";
constexpr auto ReceiveMidiCC = "ReceiveMidiCC";
constexpr auto ReceiveMidiMMC = "ReceiveMidiMMC";
constexpr auto MixerSoloMode = "MixerSoloMode";
constexpr auto AutoSaveOnExit = "AutoSaveOnExit";
constexpr auto RestoreCursorPosition = "RestoreCursorPosition";
constexpr auto RestoreTimelineZoom = "RestoreTimelineZoom";
constexpr auto SetMissingOutsTo12 = "SetMissingOutsTo12";
constexpr auto SetMinOutputs = "SetMinOutputs";
constexpr auto ImportFileMethod = "ImportFileMethod";
constexpr auto ContinuousPlayback = "ContinuousPlayback";
constexpr auto ClickLevel = "ClickLevel";
constexpr auto ClickFlashScreen = "ClickFlashScreen";
constexpr auto ClickAccent = "ClickAccent";
constexpr auto ClickLength = "ClickLength";
constexpr auto ClickPitch = "ClickPitch";
constexpr auto ClickGlobalBusOut = "ClickGlobalBusOut";
constexpr auto VideoGlobal_AlwaysExt = "VideoGlobal_AlwaysExt";
constexpr auto VideoGlobal_ExtDisplay = "VideoGlobal_ExtDisplay";
constexpr auto EnableBackgroundAudio = "EnableBackgroundAudio";
constexpr auto UseAudioMultithreading = "UseAudioMultithreading";
constexpr auto PitchShiftQuality = "PitchShiftQuality";
constexpr auto AutoSelectMarkerEditor = "AutoSelectMarkerEditor";
constexpr auto MidifileOutPortIndex = "MidifileOutPortIndex";
constexpr auto MidifileResetSysex = "MidifileResetSysex";
constexpr auto MidifileGMSynthGroup = "MidifileGMSynthGroup";
constexpr auto MidifileGMSynthReverb = "MidifileGMSynthReverb";
constexpr auto songViewType = "songViewType";
constexpr auto WelcomeDontShow = "btn_Welcome_DontShow";
constexpr auto AudioFileImportDirectory = "AudioFileImportDirectory";
constexpr auto lastUserDirectory = "lastUserDirectory";
constexpr auto lastAudioFilesDirectory = "lastAudioFilesDirectory";
constexpr auto lastImportExportDirectory = "lastImportExportDirectory";
constexpr auto lastVideoFilesDirectory = "lastVideoFilesDirectory";
constexpr auto lastMidifileDirectory = "lastMidifileDirectory";
constexpr auto lastSrtFileDirectory = "lastSrtFileDirectory";

/** "MidiOutput0" to "MidiOutput7": the device identifier of a MIDI output port. */
inline juce::String midiOutput (int port) { return "MidiOutput" + juce::String (port); }
} // namespace TV2OptionKeys

/** The metronome's sound as the options set it. The metronome reads these on
    the audio thread; only the options store writes them. */
struct TV2ClickSettings
{
    std::atomic<float> clickLevel { 0.5f };
    std::atomic<float> clickLength { 0.15f }; // seconds
    std::atomic<int> beatNote { 84 };
    std::atomic<int> accentNote { 91 };
    std::atomic<bool> flashScreen { true };
};

/** The option values that the engine consults on the audio thread. Written on
    the message thread by the options store, read anywhere; single values with
    relaxed ordering, so a change takes effect at the next block that reads it. */
struct TV2OptionMirrors
{
    std::atomic<bool> receiveMidiCC { true };
    std::atomic<bool> receiveMidiMMC { true };
    std::atomic<bool> autoSaveOnExit { false };
    std::atomic<bool> continuousPlayback { false };
    std::atomic<bool> setMissingOutsTo12 { false };
    std::atomic<bool> useAudioMultithreading { false };
    std::atomic<int> importFileMethod { 1 };   // 1 ask, 2 always convert, 3 never convert
    std::atomic<int> midifileOutPort { 8 };    // 0..7 output port, 8 the internal synthesiser
    std::atomic<int> gmSynthGroup { 7 };       // subgroup index 0..7
    std::atomic<float> gmSynthReverbLevel { 0.4f };
    TV2ClickSettings click;
};

/** The global options: user settings that belong to no song, kept as text in
    "Tovrana2.globals" in the data folder.

    Owned by the processor, which forwards its SetGlobalOption/GetGlobalOption
    here. Setting an option stores its text (a change is written 3000 ms after
    the last change of a burst) and copies the converted value of the keys that
    the engine reads into the mirrors. Message thread only, except the mirrors.

    A file that cannot be read is moved aside as "Tovrana2.globals.unreadable"
    and the store starts empty, so every reader gets its default.
*/
class TV2GlobalOptions
{
public:
    static constexpr int saveDelayMs = 3000;

    /** Opens (or creates) the options file in dataFolder and writes it at once,
        so that the folder and the file exist after the first start. */
    explicit TV2GlobalOptions (const juce::File& dataFolder);
    ~TV2GlobalOptions();

    /** Stores value under key (an empty key is ignored; an unchanged value does
        not mark the file for saving) and applies the key's engine side effect.
        A folder option (the six "last...Directory" keys) takes an absolute
        path only; any other text is ignored. */
    void SetGlobalOption (const juce::String& key, const juce::String& value);

    /** The stored text, or defaultValue when the key is missing or its text is
        empty, or when a folder option holds no absolute path. */
    juce::String GetGlobalOption (const juce::String& key, const juce::String& defaultValue) const;

    /** The documented default of a key ("" for keys without one). */
    static juce::String defaultValue (const juce::String& key);

    /** Applies the engine options from the stored values, in start-up order. */
    void applyEngineOptions();

    /** Rereads the file from disk. Returns false when it could not be read. */
    bool reload();

    /** Writes the file now when it has unsaved changes; false when a write failed. */
    bool saveIfNeeded();
    bool save();
    bool needsToBeSaved() const;

    juce::File getFile() const;

    /** Where the last unreadable options file was moved, or an invalid File
        when nothing was set aside. The caller tells the user. */
    juce::File getSetAsideFile() const { return setAsideFile; }

    TV2OptionMirrors& getMirrors() noexcept { return mirrors; }
    const TV2OptionMirrors& getMirrors() const noexcept { return mirrors; }

    /** Called with the new output gain (the level squared) of the SoundFont
        synthesiser's reverb when MidifileGMSynthReverb changes; the processor
        applies it when that reverb exists. */
    std::function<void (float outputGain)> onSynthReverbGain;

    /** The framework options of the file: "Tovrana2" + ".globals" in dataFolder. */
    static juce::PropertiesFile::Options fileOptions (const juce::File& dataFolder);

private:
    void applySideEffect (const juce::String& key, const juce::String& value);
    /** Moves an unreadable options file aside; returns where, or an invalid File. */
    juce::File setAsideIfUnreadable();

    TV2OptionMirrors mirrors;
    juce::File optionsFile, setAsideFile;
    std::unique_ptr<juce::PropertiesFile> properties;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TV2GlobalOptions)
};
