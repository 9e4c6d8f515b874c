/*
 * Keeps the program's global options as text in a JUCE properties file and turns some of them into
 * atomic values for the audio engine. Setting an option first checks the key and any folder path,
 * then stores the text, then runs the side effect that converts it into a mirror; reading returns
 * the stored text or the caller's default. At start-up or after a reload, the engine options have
 * to be applied once in a fixed order, since the mirrors do not follow the file by themselves.
 * Numbers are clamped on conversion, so odd text in the file still yields a usable value.
 */
#include "TV2GlobalOptions.h"

#include "library/MediaFolders.h"
#include "library/SafeFiles.h"

#include <algorithm>
#include <array>

namespace
{
namespace Keys = TV2OptionKeys;

// Each mirror is a value on its own and publishes no other data, so no ordering is needed. A
// reader may therefore see a new beatNote a moment before the matching accentNote.
constexpr auto relaxed = std::memory_order_relaxed;

constexpr std::array<float, 3> clickLengths { 0.05f, 0.15f, 0.35f };
constexpr std::array<int, 3> clickNotes { 72, 84, 96 };
constexpr std::array<float, 3> synthReverbLevels { 0.2f, 0.4f, 0.6f };
// Added to the beat note when the accent is on: 84 + 7 = 91, the initial accentNote in the header.
constexpr int accentInterval = 7;

// Only the exact text "1" is on; "true", "2" and empty text all count as off.
bool isOn (const juce::String& value) { return value == "1"; }

/** An option stored as a number in lo..hi: clamped into the range, and the
    default when the text is not a whole number. */
int rangedIndex (const juce::String& value, int lo, int hi, int fallback)
{
    // With the range 1..9, "12" gives 9 and "0" gives 1. The fallback passes through the clamp
    // too, so it has to lie within lo..hi to come back unchanged.
    return juce::jlimit (lo, hi, SafeFiles::parseIntOr (value, fallback));
}

/** Entry of a three-entry table chosen by an option holding 1, 2 or 3. */
template <typename T>
T threeWay (const std::array<T, 3>& table, const juce::String& value)
{
    // The clamp to 1..3 keeps the index within 0..2: "3" reads entry 2, "7" does as well, and text
    // that is no number reads the middle entry.
    return table[(size_t) (rangedIndex (value, 1, 3, 2) - 1)];
}

juce::String documentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName();
}

struct KeyDefault
{
    const char* key;
    const char* value;
};

// Defaults of the keys with a fixed text; the chooser folders default to the
// documents folder and the MIDI output keys to "".
constexpr KeyDefault keyDefaults[] {
    { Keys::MidiChannel, "17" },           { Keys::ReceiveMidiPC, "1" },
    { Keys::ReceiveMidiCC, "1" },          { Keys::ReceiveMidiMMC, "1" },
    { Keys::MixerSoloMode, "1" },          { Keys::AutoSaveOnExit, "0" },
    { Keys::RestoreCursorPosition, "0" },  { Keys::RestoreTimelineZoom, "0" },
    { Keys::SetMissingOutsTo12, "0" },     { Keys::SetMinOutputs, "2" },
    { Keys::ImportFileMethod, "1" },       { Keys::ContinuousPlayback, "0" },
    { Keys::ClickLevel, "0.5" },           { Keys::ClickFlashScreen, "0" },
    { Keys::ClickAccent, "1" },            { Keys::ClickLength, "2" },
    { Keys::ClickPitch, "2" },             { Keys::ClickGlobalBusOut, "0" },
    { Keys::VideoGlobal_AlwaysExt, "0" },  { Keys::VideoGlobal_ExtDisplay, "1" },
    { Keys::EnableBackgroundAudio, "1" },  { Keys::UseAudioMultithreading, "0" },
    { Keys::PitchShiftQuality, "0" },      { Keys::AutoSelectMarkerEditor, "0" },
    { Keys::MidifileOutPortIndex, "9" },   { Keys::MidifileResetSysex, "1" },
    { Keys::MidifileGMSynthGroup, "8" },   { Keys::MidifileGMSynthReverb, "2" },
    { Keys::songViewType, "0" },           { Keys::WelcomeDontShow, "0" },
    { Keys::AudioFileImportDirectory, "" },
};

// This list decides both which keys default to the documents folder and which accept absolute
// paths only, so a key added here gets both rules.
constexpr const char* chooserFolderKeys[] {
    Keys::lastUserDirectory,       Keys::lastAudioFilesDirectory, Keys::lastImportExportDirectory,
    Keys::lastVideoFilesDirectory, Keys::lastMidifileDirectory,   Keys::lastSrtFileDirectory,
};

/** The folder options hold absolute paths only: a relative one would be read
    from the working folder (an earlier version could store one). */
bool isUnusableFolder (const juce::String& key, const juce::String& value)
{
    // Empty text passes, so a folder option can be cleared; reading it then gives the caller's
    // default.
    return std::any_of (std::begin (chooserFolderKeys), std::end (chooserFolderKeys), [&] (const char* k) { return key == k; })
           && value.isNotEmpty() && ! MediaFolders::isAbsolutePath (value);
}

// The engine keys, in the order the processor applies them at start-up:
// ClickAccent after ClickPitch, so the accent follows the restored click note.
constexpr const char* engineKeysInStartOrder[] {
    // A key that gets a branch in applySideEffect belongs here too; otherwise its mirror keeps its
    // initial value until someone sets the option.
    Keys::ReceiveMidiCC,        Keys::ReceiveMidiMMC,       Keys::AutoSaveOnExit,        Keys::ImportFileMethod,
    Keys::ContinuousPlayback,   Keys::SetMissingOutsTo12,   Keys::MidifileOutPortIndex,  Keys::MidifileGMSynthGroup,
    Keys::MidifileGMSynthReverb, Keys::ClickLevel,          Keys::ClickFlashScreen,      Keys::ClickLength,
    Keys::ClickPitch,           Keys::ClickAccent,          Keys::UseAudioMultithreading,
};
} // namespace

//==============================================================================
juce::PropertiesFile::Options TV2GlobalOptions::fileOptions (const juce::File& dataFolder)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tovrana2";
    options.filenameSuffix = ".globals";
    options.folderName = dataFolder.getFullPathName(); // absolute, so the file lies in the data folder
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = saveDelayMs;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

TV2GlobalOptions::TV2GlobalOptions (const juce::File& dataFolder)
{
    const auto options = fileOptions (dataFolder);
    // Taken from the same options that open the store below, so the check for an unreadable file
    // looks at the very file the framework will load.
    optionsFile = options.getDefaultFile();
    setAsideFile = setAsideIfUnreadable();
    properties = std::make_unique<juce::PropertiesFile> (options);
    // A newly opened store has no unsaved change, so saveIfNeeded would write nothing here.
    properties->save();
}

TV2GlobalOptions::~TV2GlobalOptions()
{
    // A change made within the last saveDelayMs may still be waiting for its delayed write.
    saveIfNeeded();
}

/*  The framework reads the properties file itself: SafeFiles checks it first
    and moves an unreadable one aside before the framework opens it. */
juce::File TV2GlobalOptions::setAsideIfUnreadable()
{
    return SafeFiles::checkFrameworkPropertiesFile (optionsFile, "PROPERTIES");
}

bool TV2GlobalOptions::reload()
{
    // A file set aside earlier stays reported until the store goes: the
    // processor reloads right after the start, before anyone has told the user.
    const auto asideNow = setAsideIfUnreadable();
    if (asideNow != juce::File())
        setAsideFile = asideNow;

    // The framework treats a missing file as a successful load, so a file moved aside just now has
    // to be reported as a failure separately.
    return properties->reload() && asideNow == juce::File();
}

bool TV2GlobalOptions::saveIfNeeded() { return properties->saveIfNeeded(); }
bool TV2GlobalOptions::save() { return properties->save(); }
bool TV2GlobalOptions::needsToBeSaved() const { return properties->needsToBeSaved(); }
juce::File TV2GlobalOptions::getFile() const { return optionsFile; }

//==============================================================================
void TV2GlobalOptions::SetGlobalOption (const juce::String& key, const juce::String& value)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (key.isEmpty() || isUnusableFolder (key, value))
        return;

    // Stored before the side effect because the ClickLength and ClickPitch branches read the
    // option back from the store; in the other order they would apply the previous value.
    properties->setValue (key, value);
    applySideEffect (key, value);
}

juce::String TV2GlobalOptions::GetGlobalOption (const juce::String& key, const juce::String& defaultValue) const
{
    const auto stored = properties->getValue (key);
    // The folder check is repeated on reading because text loaded from the file never went through
    // SetGlobalOption. The stored text itself is left as it is.
    return stored.isEmpty() || isUnusableFolder (key, stored) ? defaultValue : stored;
}

juce::String TV2GlobalOptions::defaultValue (const juce::String& key)
{
    for (const auto& entry : keyDefaults)
        if (key == entry.key)
            return entry.value;

    for (const auto* chooserKey : chooserFolderKeys)
        if (key == chooserKey)
            return documentsFolder();

    return {};
}

void TV2GlobalOptions::applyEngineOptions()
{
    // Goes past SetGlobalOption, so nothing is stored or marked for saving. The reverb callback
    // has to be assigned beforehand to receive the start-up gain.
    for (const auto* key : engineKeysInStartOrder)
        applySideEffect (key, GetGlobalOption (key, defaultValue (key)));
}

// Converts one option's text into its mirror; a key that matches no branch changes nothing.
void TV2GlobalOptions::applySideEffect (const juce::String& key, const juce::String& value)
{
    auto& m = mirrors;
    auto& click = mirrors.click;

    struct Switch
    {
        const char* key;
        // A reference, because atomics cannot be copied and the store must reach the real mirror.
        std::atomic<bool>& mirror;
    };
    for (const auto& s : { Switch { Keys::ReceiveMidiCC, m.receiveMidiCC },
                           Switch { Keys::ReceiveMidiMMC, m.receiveMidiMMC },
                           Switch { Keys::AutoSaveOnExit, m.autoSaveOnExit },
                           Switch { Keys::ContinuousPlayback, m.continuousPlayback },
                           Switch { Keys::SetMissingOutsTo12, m.setMissingOutsTo12 },
                           Switch { Keys::UseAudioMultithreading, m.useAudioMultithreading },
                           Switch { Keys::ClickFlashScreen, click.flashScreen } })
    {
        if (key == s.key)
        {
            s.mirror.store (isOn (value), relaxed);
            return;
        }
    }

    // Derives the accent from the beat note already in the mirror, so beatNote has to be stored
    // first. With beat 96 the accent is 103 when on and 96 when off, the same note as the beat.
    const auto setAccent = [&click] (const juce::String& accentOption)
    {
        const auto beat = click.beatNote.load (relaxed);
        click.accentNote.store (isOn (accentOption) ? beat + accentInterval : beat, relaxed);
    };

    // Port and group options count from 1 but their mirrors from 0: port "9" becomes 8, the
    // internal synthesiser. The import method keeps its 1..3.
    if (key == Keys::ImportFileMethod)
        m.importFileMethod.store (rangedIndex (value, 1, 3, 1), relaxed);
    else if (key == Keys::MidifileOutPortIndex)
        m.midifileOutPort.store (rangedIndex (value, 1, 9, 9) - 1, relaxed);
    else if (key == Keys::MidifileGMSynthGroup)
        m.gmSynthGroup.store (rangedIndex (value, 1, 8, 8) - 1, relaxed);
    else if (key == Keys::MidifileGMSynthReverb)
    {
        // Option "2" gives level 0.4, and the callback receives 0.4 * 0.4 = 0.16. It runs on each
        // application, even when the level is unchanged.
        const auto level = threeWay (synthReverbLevels, value);
        m.gmSynthReverbLevel.store (level, relaxed);
        if (onSynthReverbGain != nullptr)
            onSynthReverbGain (level * level);
    }
    else if (key == Keys::ClickLevel)
        click.clickLevel.store ((float) juce::jlimit (0.0, 1.0, SafeFiles::parseDoubleOr (value, 0.5)), relaxed);
    else if (key == Keys::ClickAccent)
        setAccent (value);
    else if (key == Keys::ClickLength)
        click.clickLength.store (threeWay (clickLengths, GetGlobalOption (key, "2")), relaxed);
    else if (key == Keys::ClickPitch)
    {
        click.beatNote.store (threeWay (clickNotes, GetGlobalOption (key, "2")), relaxed);
        // Without this the accent would stay on the old pitch: option "1" moves the beat to 72,
        // and an enabled accent must move to 79.
        setAccent (GetGlobalOption (Keys::ClickAccent, "1"));
    }
}
