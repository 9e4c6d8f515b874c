/*
 * Exercises a key/text options store that lives in a properties file, looking at it from three
 * sides: the text read back by key, the typed atomic mirrors, and the file on disk. A test builds
 * TV2GlobalOptions on the fixture's data folder, stores text with SetGlobalOption and expects the
 * matching mirror to have changed when that call returns. Mirrors for values already in the file,
 * or for defaults, are checked after applyEngineOptions. Restart cases end one object's scope
 * before opening the next on the same folder, and cases about existing files write the file before
 * constructing the object.
 */
#include "support/TestKit.h"

#include "library/TV2GlobalOptions.h"

namespace
{
// Relaxed order is enough because each test stores options and loads the mirrors on one thread,
// which sees its own earlier writes.
constexpr auto relaxed = std::memory_order_relaxed;

// Both paths are derived from the base fixture's home, so a test can prepare or inspect the very
// file the options object opens.
class TV2GlobalOptionsTest : public testkit::TempHomeTest
{
protected:
    // Only a path is built here; nothing is created. Tests that place a file beforehand must
    // create the folder first, while the others leave that to the options object.
    juce::File dataFolder() const { return home.getChildFile (".config/Varnook Sonics/Tovrana2"); }
    juce::File optionsFile() const { return dataFolder().getChildFile ("Tovrana2.globals"); }
};
} // namespace

TEST_F (TV2GlobalOptionsTest, FreshFileAnswersEveryKeyWithItsDefaultAndTheEngineStartsFromThem)
{
    TV2GlobalOptions options (dataFolder());
    EXPECT_EQ (options.getFile(), optionsFile());
    EXPECT_TRUE (optionsFile().existsAsFile()) << "the file is written at once";

    // Looked up at run time because the documents folder depends on the user and the machine, so
    // the expected text can't be a literal.
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName();
    const std::pair<const char*, juce::String> defaults[] {
        { "MidiChannel", "17" }, { "ReceiveMidiPC", "1" }, { "ReceiveMidiCC", "1" }, { "ReceiveMidiMMC", "1" },
        { "MixerSoloMode", "1" }, { "AutoSaveOnExit", "0" }, { "RestoreCursorPosition", "0" },
        { "RestoreTimelineZoom", "0" }, { "SetMissingOutsTo12", "0" }, { "SetMinOutputs", "2" },
        { "ImportFileMethod", "1" }, { "ContinuousPlayback", "0" }, { "ClickLevel", "0.5" },
        { "ClickFlashScreen", "0" }, { "ClickAccent", "1" }, { "ClickLength", "2" }, { "ClickPitch", "2" },
        { "ClickGlobalBusOut", "0" }, { "VideoGlobal_AlwaysExt", "0" }, { "VideoGlobal_ExtDisplay", "1" },
        { "EnableBackgroundAudio", "1" }, { "UseAudioMultithreading", "0" }, { "PitchShiftQuality", "0" },
        { "AutoSelectMarkerEditor", "0" }, { "MidifileOutPortIndex", "9" }, { "MidifileResetSysex", "1" },
        { "MidifileGMSynthGroup", "8" }, { "MidifileGMSynthReverb", "2" }, { "songViewType", "0" },
        { "btn_Welcome_DontShow", "0" }, { "AudioFileImportDirectory", "" }, { "lastUserDirectory", documents },
        { "lastAudioFilesDirectory", documents }, { "lastImportExportDirectory", documents },
        { "lastVideoFilesDirectory", documents }, { "lastMidifileDirectory", documents },
        { "lastSrtFileDirectory", documents }, { "MidiOutput0", "" }, { "MidiOutput7", "" },
    };
    // The key's own default is passed as the fallback, so the check holds whether the fresh file
    // stores a value or leaves the key out, and a wrong entry in defaultValue shows up here.
    for (const auto& [key, expected] : defaults)
        EXPECT_EQ (options.GetGlobalOption (key, TV2GlobalOptions::defaultValue (key)), expected) << key;

    // Fills the mirrors from the option texts. No option has been set in this test, so the values
    // below come from the defaults alone.
    options.applyEngineOptions();
    const auto& m = options.getMirrors();
    EXPECT_TRUE (m.receiveMidiCC.load (relaxed));
    EXPECT_TRUE (m.receiveMidiMMC.load (relaxed));
    EXPECT_FALSE (m.autoSaveOnExit.load (relaxed));
    EXPECT_FALSE (m.continuousPlayback.load (relaxed));
    EXPECT_FALSE (m.setMissingOutsTo12.load (relaxed));
    EXPECT_FALSE (m.useAudioMultithreading.load (relaxed));
    EXPECT_EQ (m.importFileMethod.load (relaxed), 1);
    // The option text counts from 1 and the mirror from 0: the default "9" becomes 8 here, and the
    // synth group's "8" becomes 7 below.
    EXPECT_EQ (m.midifileOutPort.load (relaxed), 8);
    EXPECT_EQ (m.gmSynthGroup.load (relaxed), 7);
    EXPECT_FLOAT_EQ (m.gmSynthReverbLevel.load (relaxed), 0.4f);
    EXPECT_FLOAT_EQ (m.click.clickLevel.load (relaxed), 0.5f);
    EXPECT_FLOAT_EQ (m.click.clickLength.load (relaxed), 0.15f);
    // The default pitch "2" gives note 84, and with the accent on the accent note lies 7 semitones
    // higher, 84 + 7 = 91.
    EXPECT_EQ (m.click.beatNote.load (relaxed), 84);
    EXPECT_EQ (m.click.accentNote.load (relaxed), 91);
    EXPECT_FALSE (m.click.flashScreen.load (relaxed));
    EXPECT_FALSE (options.needsToBeSaved()) << "applying the options stores nothing";
}

TEST_F (TV2GlobalOptionsTest, ValuesSurviveARestartAndEmptyTextCountsAsMissing)
{
    {
        // No save is requested in this scope, and it ends well within the three-second save delay,
        // so the values reach the second object only if they are written when this one is
        // destroyed.
        TV2GlobalOptions options (dataFolder());
        options.SetGlobalOption ("ClickPitch", "3");
        options.SetGlobalOption ("ClickAccent", "0");
        options.SetGlobalOption ("lastUserDirectory", "/tmp/some folder");
        options.SetGlobalOption ("MixerSoloMode", "");
        options.SetGlobalOption ("", "ignored");
        options.SetGlobalOption ("mixersolomode", "0"); // keys are case-sensitive
    }

    TV2GlobalOptions options (dataFolder());
    EXPECT_EQ (options.GetGlobalOption ("lastUserDirectory", "x"), "/tmp/some folder");
    // The stored empty text yields the fallback "1". If keys ignored case, the "0" stored under
    // the lower-case spelling would come back here instead.
    EXPECT_EQ (options.GetGlobalOption ("MixerSoloMode", "1"), "1");
    EXPECT_EQ (options.GetGlobalOption ("mixersolomode", "1"), "0");
    EXPECT_EQ (options.GetGlobalOption ("", "d"), "d");

    options.applyEngineOptions();
    // Pitch "3" gives 96. The stored accent "0" puts the accent on the same note; without it the
    // accent would be 96 + 7 = 103.
    EXPECT_EQ (options.getMirrors().click.beatNote.load (relaxed), 96);
    EXPECT_EQ (options.getMirrors().click.accentNote.load (relaxed), 96) << "ClickAccent follows the restored pitch";

    // Storing the text a key already holds does not mark the file for saving.
    ASSERT_FALSE (options.needsToBeSaved());
    options.SetGlobalOption ("ClickPitch", "3");
    EXPECT_FALSE (options.needsToBeSaved());
    options.SetGlobalOption ("ClickPitch", "1");
    EXPECT_TRUE (options.needsToBeSaved());
}

TEST_F (TV2GlobalOptionsTest, SwitchesAndRangedOptionsReachTheMirrors)
{
    TV2GlobalOptions options (dataFolder());
    const auto& m = options.getMirrors();

    struct SwitchCase
    {
        const char* key;
        // A reference to the live atomic, so each load sees the latest value; the options object
        // must outlive the table.
        const std::atomic<bool>& mirror;
    };
    for (const auto& c : { SwitchCase { "ReceiveMidiCC", m.receiveMidiCC },
                           SwitchCase { "ReceiveMidiMMC", m.receiveMidiMMC },
                           SwitchCase { "AutoSaveOnExit", m.autoSaveOnExit },
                           SwitchCase { "ContinuousPlayback", m.continuousPlayback },
                           SwitchCase { "SetMissingOutsTo12", m.setMissingOutsTo12 },
                           SwitchCase { "UseAudioMultithreading", m.useAudioMultithreading },
                           SwitchCase { "ClickFlashScreen", m.click.flashScreen } })
    {
        SCOPED_TRACE (c.key);
        options.SetGlobalOption (c.key, "1");
        EXPECT_TRUE (c.mirror.load (relaxed));
        // Follows a "1", so the mirror has to drop from true to false for this to pass.
        options.SetGlobalOption (c.key, "true"); // only "1" is on
        EXPECT_FALSE (c.mirror.load (relaxed));
        // Switched on again first; otherwise the mirror would already be false and storing "0"
        // would prove nothing.
        options.SetGlobalOption (c.key, "1");
        options.SetGlobalOption (c.key, "0");
        EXPECT_FALSE (c.mirror.load (relaxed));
    }

    // Index options are clamped into their range; text that is not a whole
    // number takes the option's default.
    struct RangedCase
    {
        const char* key;
        const char* value;
        const std::atomic<int>& mirror;
        int expected;
    };
    // ImportFileMethod is clamped to 1..3 and mirrored unchanged. The other two are clamped and
    // then lowered by one: port "12" is held at 9 and gives 8, "-4" is held at 1 and gives 0.
    // "2.5" is not a whole number, so the group takes its default "8" and gives 7.
    for (const auto& c : { RangedCase { "ImportFileMethod", "2", m.importFileMethod, 2 },
                           RangedCase { "ImportFileMethod", "7", m.importFileMethod, 3 },
                           RangedCase { "ImportFileMethod", "0", m.importFileMethod, 1 },
                           RangedCase { "ImportFileMethod", "abc", m.importFileMethod, 1 },
                           RangedCase { "MidifileOutPortIndex", "1", m.midifileOutPort, 0 },
                           RangedCase { "MidifileOutPortIndex", "12", m.midifileOutPort, 8 },
                           RangedCase { "MidifileOutPortIndex", "-4", m.midifileOutPort, 0 },
                           RangedCase { "MidifileOutPortIndex", "x", m.midifileOutPort, 8 },
                           RangedCase { "MidifileOutPortIndex", "", m.midifileOutPort, 8 },
                           RangedCase { "MidifileGMSynthGroup", "3", m.gmSynthGroup, 2 },
                           RangedCase { "MidifileGMSynthGroup", "0", m.gmSynthGroup, 0 },
                           RangedCase { "MidifileGMSynthGroup", "99", m.gmSynthGroup, 7 },
                           RangedCase { "MidifileGMSynthGroup", "2.5", m.gmSynthGroup, 7 } })
    {
        // The cases run in order on one object, so each starts from the previous value. Port "x"
        // comes after "-4" left 0, so the expected 8 shows that the default replaces the old
        // value.
        options.SetGlobalOption (c.key, c.value);
        EXPECT_EQ (c.mirror.load (relaxed), c.expected) << c.key << " = \"" << c.value << "\"";
    }
}

TEST_F (TV2GlobalOptionsTest, LookupTableOptionsMapTheirValues)
{
    TV2GlobalOptions options (dataFolder());
    const auto& m = options.getMirrors();

    struct FloatCase
    {
        const char* key;
        const char* value;
        const std::atomic<float>& mirror;
        float expected;
    };
    // ClickLength and the reverb option pick one of three table entries, with the index held in
    // 1..3: length "7" acts as 3 and gives 0.35, "-3" acts as 1 and gives 0.05. ClickLevel is used
    // as a number limited to 0..1. "nan" needs its own case because NaN compares false with both
    // limits, so a clamp built on comparisons need not catch it.
    for (const auto& c : { FloatCase { "ClickLength", "1", m.click.clickLength, 0.05f },
                           FloatCase { "ClickLength", "0", m.click.clickLength, 0.05f },
                           FloatCase { "ClickLength", "-3", m.click.clickLength, 0.05f },
                           FloatCase { "ClickLength", "7", m.click.clickLength, 0.35f },
                           FloatCase { "ClickLength", "3", m.click.clickLength, 0.35f },
                           FloatCase { "ClickLength", "", m.click.clickLength, 0.15f },
                           FloatCase { "ClickLength", "x", m.click.clickLength, 0.15f },
                           FloatCase { "MidifileGMSynthReverb", "1", m.gmSynthReverbLevel, 0.2f },
                           FloatCase { "MidifileGMSynthReverb", "9", m.gmSynthReverbLevel, 0.6f },
                           FloatCase { "MidifileGMSynthReverb", "-1", m.gmSynthReverbLevel, 0.2f },
                           FloatCase { "MidifileGMSynthReverb", "x", m.gmSynthReverbLevel, 0.4f },
                           FloatCase { "ClickLevel", "0.25", m.click.clickLevel, 0.25f },
                           FloatCase { "ClickLevel", "7", m.click.clickLevel, 1.0f },
                           FloatCase { "ClickLevel", "-1", m.click.clickLevel, 0.0f },
                           FloatCase { "ClickLevel", "nan", m.click.clickLevel, 0.5f },
                           FloatCase { "ClickLevel", "loud", m.click.clickLevel, 0.5f } })
    {
        options.SetGlobalOption (c.key, c.value);
        EXPECT_FLOAT_EQ (c.mirror.load (relaxed), c.expected) << c.key << " = \"" << c.value << "\"";
    }

    // Pitch: with ClickAccent missing the accent is a fifth above the click.
    options.SetGlobalOption ("ClickPitch", "2");
    // ClickAccent has not been stored yet in this test, so it counts as on until the "0" further
    // down.
    EXPECT_EQ (m.click.beatNote.load (relaxed), 84);
    options.SetGlobalOption ("ClickPitch", "3");
    EXPECT_EQ (m.click.beatNote.load (relaxed), 96);
    EXPECT_EQ (m.click.accentNote.load (relaxed), 103);
    options.SetGlobalOption ("ClickPitch", "0");
    EXPECT_EQ (m.click.beatNote.load (relaxed), 72);
    EXPECT_EQ (m.click.accentNote.load (relaxed), 79);
    options.SetGlobalOption ("ClickAccent", "0");
    EXPECT_EQ (m.click.accentNote.load (relaxed), 72);
    // Out of range, so it acts like "3" with note 96. The accent is worked out again from the new
    // note and the stored "0", giving 96 rather than 103.
    options.SetGlobalOption ("ClickPitch", "9");
    EXPECT_EQ (m.click.accentNote.load (relaxed), 96) << "a new pitch keeps the stored accent switch";
    options.SetGlobalOption ("ClickAccent", "1");
    EXPECT_EQ (m.click.accentNote.load (relaxed), 103);

    // The synthesiser's reverb gain is the level squared, once someone listens.
    float gain = -1.0f;
    // Starting from -1, which no square can equal, the check passes only if the callback ran. The
    // earlier reverb changes were made with no callback set, so that state has to be allowed.
    options.onSynthReverbGain = [&gain] (float g) { gain = g; };
    options.SetGlobalOption ("MidifileGMSynthReverb", "3");
    // Reverb "3" is level 0.6, and 0.6 * 0.6 = 0.36.
    EXPECT_FLOAT_EQ (gain, 0.36f);
}

TEST_F (TV2GlobalOptionsTest, AChangeIsWrittenThreeSecondsAfterTheLastChangeOfABurst)
{
    TV2GlobalOptions options (dataFolder());
    // Reads the file afresh on every call, so it reports what has been written rather than what
    // the object holds in memory.
    const auto onDisk = [this] (const char* text) { return optionsFile().loadFileAsString().contains (text); };

    options.SetGlobalOption ("songViewType", "first");
    testkit::pumpFor (1500);
    options.SetGlobalOption ("songViewType", "second");
    // Now 3.5 seconds after the first change but only 2 after the second. A delay counted from the
    // first change would already have written the file.
    testkit::pumpFor (2000);
    EXPECT_FALSE (onDisk ("first")) << "a later change restarts the delay";
    EXPECT_FALSE (onDisk ("second"));
    EXPECT_TRUE (options.needsToBeSaved());

    // The write is due about one second from here; the 2.5 second limit leaves room for a slow
    // machine.
    EXPECT_TRUE (testkit::pumpUntil ([&] { return onDisk ("second"); }, 2500));
    EXPECT_FALSE (options.needsToBeSaved());

    // The file holds the standard properties form.
    const auto xml = juce::parseXML (optionsFile().loadFileAsString());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    const auto* value = xml->getChildByAttribute ("name", "songViewType");
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getStringAttribute ("val"), "second");
}

TEST_F (TV2GlobalOptionsTest, AnUnreadableFileIsKeptAsideAndTheDefaultsApply)
{
    struct Case
    {
        const char* what;
        juce::String text;
    };
    const auto secret = home.getChildFile ("secret.txt");
    // The external entity case points at this file. Were the entity resolved, MidiChannel would
    // read "7" instead of the fallback "17".
    ASSERT_TRUE (secret.replaceWithText ("7"));

    for (const auto& c : {
             Case { "broken XML", "<PROPERTIES><VALUE name=\"ClickPitch\" val=\"3\"" },
             Case { "another root", "<OPTIONS><VALUE name=\"ClickPitch\" val=\"3\"/></OPTIONS>" },
             Case { "external entity", "<!DOCTYPE PROPERTIES [<!ENTITY x SYSTEM \"" + secret.getFullPathName()
                                           + "\">]><PROPERTIES><VALUE name=\"MidiChannel\" val=\"&x;\"/></PROPERTIES>" },
         })
    {
        SCOPED_TRACE (c.what);
        // Clears the set-aside file and the new options file of the previous case, so each case
        // starts with only its own text on disk.
        dataFolder().deleteRecursively();
        ASSERT_TRUE (dataFolder().createDirectory().wasOk());
        ASSERT_TRUE (optionsFile().replaceWithText (c.text));

        {
            TV2GlobalOptions options (dataFolder());
            const auto aside = options.getSetAsideFile();
            EXPECT_EQ (aside.getFileName(), "Tovrana2.globals.unreadable");
            EXPECT_EQ (aside.loadFileAsString(), c.text) << "the unreadable file is kept as it was";
            // The first two texts carry ClickPitch "3", so a value salvaged from a rejected file
            // would show up as "3" here.
            EXPECT_EQ (options.GetGlobalOption ("ClickPitch", "2"), "2");
            EXPECT_EQ (options.GetGlobalOption ("MidiChannel", "17"), "17");
            EXPECT_TRUE (optionsFile().existsAsFile());
        }

        // Opened after the first object is gone, so it reads the replacement file; an empty File
        // means nothing was set aside this time.
        TV2GlobalOptions again (dataFolder());
        EXPECT_EQ (again.getSetAsideFile(), juce::File()) << "the new file reads back";
    }
}

// The framework reads the options file itself, with a parser that looped for
// ever on a processing instruction before text. A readable file that is not in
// the framework's own form is written back in that form before it reads it.
TEST_F (TV2GlobalOptionsTest, AReadableFileInAnotherFormIsReadThroughTheFrameworksOwnForm)
{
    ASSERT_TRUE (dataFolder().createDirectory().wasOk());
    // Well-formed and with the right root, but holding a processing instruction, loose text and a
    // comment beside the value.
    ASSERT_TRUE (optionsFile().replaceWithText ("<PROPERTIES><?x?>a<VALUE name=\"ClickPitch\" val=\"3\"/><!-- c --></PROPERTIES>"));

    TV2GlobalOptions options (dataFolder());
    EXPECT_EQ (options.getSetAsideFile(), juce::File());
    EXPECT_EQ (options.GetGlobalOption ("ClickPitch", "2"), "3");
    // Checked straight after construction, with no wait for the delayed save, so the rewrite has
    // to happen while the object is being built.
    EXPECT_FALSE (optionsFile().loadFileAsString().contains ("<?x?>"));
}

// A folder option is an absolute path or none: a relative one, which an
// earlier version could store, would be read from the working folder.
TEST_F (TV2GlobalOptionsTest, AFolderOptionHoldsAnAbsolutePathOrCountsAsNone)
{
    const juce::StringArray keys { "lastUserDirectory", "lastAudioFilesDirectory", "lastImportExportDirectory",
                                   "lastVideoFilesDirectory", "lastMidifileDirectory", "lastSrtFileDirectory" };
    // None of these starts with a slash. The home shorthand and the drive-letter path must be
    // turned down as well, not just plain relative names.
    const juce::StringArray relative { "~sub", "~/Music", "Exchange/~sub", "./x", "C:\\Users\\band" };
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName();
    {
        // As an earlier version left them in the file.
        juce::PropertiesFile earlier (TV2GlobalOptions::fileOptions (dataFolder()));
        // Written through the framework's class because SetGlobalOption would refuse these texts.
        // With six keys and five texts, the last key uses "~sub" again.
        for (int i = 0; i < keys.size(); ++i)
            earlier.setValue (keys[i], relative[i % relative.size()]);
        // Saved explicitly, and the scope closes afterwards, so the file is complete before the
        // options object opens it.
        ASSERT_TRUE (earlier.save());
    }

    TV2GlobalOptions options (dataFolder());
    for (int i = 0; i < keys.size(); ++i)
    {
        SCOPED_TRACE (keys[i] + " " + relative[i % relative.size()]);
        EXPECT_EQ (options.GetGlobalOption (keys[i], documents), documents);

        // A valid path goes in first, so the check below shows that a refused text leaves the
        // stored path alone rather than clearing it.
        options.SetGlobalOption (keys[i], "/tmp/Exchange");
        for (const auto& text : relative)
            options.SetGlobalOption (keys[i], text);
        EXPECT_EQ (options.GetGlobalOption (keys[i], documents), "/tmp/Exchange");
    }

    // Other options keep any text.
    options.SetGlobalOption ("MidiOutput0", "~sub");
    EXPECT_EQ (options.GetGlobalOption ("MidiOutput0", {}), "~sub");
}
