/*
 * Keeps the settings widgets and the stored global options in step. One table ties widget ids to
 * option keys and value kinds. RestoreGlobals walks it to show the stored values, while a user's
 * change arrives through the route into optionChanged, which looks the widget up in the same table
 * and stores the value as text. Effects that read the option back run after the store, and a few
 * ids leave optionChanged earlier for a handler of their own. Dialog and folder-chooser answers
 * come back through callbacks that first check that the page still exists.
 */
#include "editor/SettingsPage.h"

#include "editor/AllPages.h"
#include "editor/PluginEditor.h"
#include "engine/TV2EngineControl.h"
#include "library/SafeFiles.h"
#include "library/TV2GlobalOptions.h"
#include "ui/PluginUI.h"
#include "widgets/VrnCustomComboBox.h"
#include "widgets/VrnDialogWindow.h"
#include "widgets/VrnMetronomeFlash.h"
#include "widgets/VrnRockerSwitch.h"
#include "widgets/VrnRollerBox.h"

namespace
{
namespace Keys = TV2OptionKeys;
using Kind = SettingsPage::Kind;

constexpr auto multithreadingTitle = "MULTI-THREADING OPTION";
constexpr auto multithreadingQuestion = "Enabling this option could improve audio performance in most cases, but could "
                                        "also introduce glitches in the audio in some cases.\nIs it OK to enable it?";
} // namespace

SettingsPage::SettingsPage (PluginProjectAudioProcessorEditor& owner) : EditorFeature (owner)
{
    // The folder chooser sits behind a member function object, so chooseImportFolder depends only
    // on a title, a start folder and a callback, and another chooser can be put in its place.
    chooseFolder = [this] (const juce::String& title, const juce::File& start,
                           std::function<void (const juce::File&)> chosen)
    {
        editor.fileChooser.launch ({ title, start, {}, VrnFileChooser::Mode::chooseFolder },
                                   VrnFileChooser::firstFile (std::move (chosen)));
    };
}

SettingsPage::~SettingsPage() = default;

// The two video widgets are looked up as optional and may be null, so code using the pointers
// found here tests them first.
void SettingsPage::attach (EditorWidgets& widgets)
{
    clickGlobalBusOut = widgets.find<VrnCustomComboBox> ("cmb_ClickGlobalBusOut");
    mixerClickGroups = widgets.find<VrnCustomComboBox> ("cmb_Mixer_Click_SubGroup");
    videoDisplaySelect = widgets.find<VrnRollerBox> ("btn_VideoEdit_DisplaySelect", EditorWidgets::Need::optional);
    videoEnable = widgets.find<VrnRockerSwitch> ("btn_VideoEdit_Enable", EditorWidgets::Need::optional);
}

//==============================================================================
const juce::StringArray SettingsPage::optionWidgets {
    "cmb_MidiChannel",          "btn_ReceiveMidiPC",          "btn_ReceiveMidiCC",       "btn_ReceiveMidiMMC",
    "btn_Mixer_SoloMode",       "btn_AutoSaveOnExit",         "btn_RestoreCursorPosition", "btn_RestoreTimelineZoom",
    "btn_SetMissingOutsTo12",   "sld_SetMinOutputs",          "cmb_ImportFileMethod",    "btn_ContinuousPlayback",
    "sld_ClickLevel",           "btn_ClickFlashScreen",       "btn_ClickAccent",         "cmb_ClickLength",
    "cmb_ClickPitch",           "btn_SetImportPath",          "btn_EnableBackgroundAudio", "btn_UseAudioMultithreading",
    "btn_PitchShiftQuality",    "btn_Welcome_DontShow",       "btn_VideoGlobal_AlwaysExt", "cmb_VideoGlobal_ExtDisplay",
    "cmb_ClickGlobalBusOut",    "btn_AutoSelectMarkerEditor", "cmb_MidifileOutPortIndex", "cmb_MidifileResetSysex",
    "cmb_MidifileGMSynthGroup", "cmb_MidifileGMSynthReverb"
};

// Adding a row makes an option both restored and stored, but its widget id must also be in
// optionWidgets, or no change of it reaches optionChanged. Two ids are in optionWidgets and not
// here: btn_SetImportPath, which has its own handler, and btn_Welcome_DontShow, which optionOf
// adds.
const std::vector<SettingsPage::Option>& SettingsPage::restoredOptions()
{
    // Built on the first call and constant from then on, so the pointers optionOf returns into it
    // stay valid.
    static const std::vector<Option> options {
        { "cmb_MidiChannel", Keys::MidiChannel, Kind::whole },
        { "btn_ReceiveMidiPC", Keys::ReceiveMidiPC, Kind::onOff },
        { "btn_ReceiveMidiCC", Keys::ReceiveMidiCC, Kind::onOff },
        { "btn_ReceiveMidiMMC", Keys::ReceiveMidiMMC, Kind::onOff },
        { "cmb_ImportFileMethod", Keys::ImportFileMethod, Kind::whole },
        { "btn_Mixer_SoloMode", Keys::MixerSoloMode, Kind::onOff },
        { "btn_AutoSaveOnExit", Keys::AutoSaveOnExit, Kind::onOff },
        { "btn_RestoreCursorPosition", Keys::RestoreCursorPosition, Kind::onOff },
        { "btn_RestoreTimelineZoom", Keys::RestoreTimelineZoom, Kind::onOff },
        { "btn_SetMissingOutsTo12", Keys::SetMissingOutsTo12, Kind::onOff },
        { "sld_SetMinOutputs", Keys::SetMinOutputs, Kind::whole },
        { "btn_ContinuousPlayback", Keys::ContinuousPlayback, Kind::onOff },
        { "sld_ClickLevel", Keys::ClickLevel, Kind::decimal },
        { "btn_ClickFlashScreen", Keys::ClickFlashScreen, Kind::onOff },
        { "btn_ClickAccent", Keys::ClickAccent, Kind::onOff },
        { "cmb_ClickLength", Keys::ClickLength, Kind::whole },
        { "cmb_ClickPitch", Keys::ClickPitch, Kind::whole },
        { "btn_VideoGlobal_AlwaysExt", Keys::VideoGlobal_AlwaysExt, Kind::onOff },
        { "cmb_VideoGlobal_ExtDisplay", Keys::VideoGlobal_ExtDisplay, Kind::whole },
        { "cmb_ClickGlobalBusOut", Keys::ClickGlobalBusOut, Kind::whole },
        { "btn_EnableBackgroundAudio", Keys::EnableBackgroundAudio, Kind::onOff },
        { "btn_UseAudioMultithreading", Keys::UseAudioMultithreading, Kind::onOff },
        { "btn_PitchShiftQuality", Keys::PitchShiftQuality, Kind::onOff },
        { "btn_AutoSelectMarkerEditor", Keys::AutoSelectMarkerEditor, Kind::onOff },
        { "cmb_MidifileOutPortIndex", Keys::MidifileOutPortIndex, Kind::whole },
        { "cmb_MidifileResetSysex", Keys::MidifileResetSysex, Kind::whole },
        { "cmb_MidifileGMSynthGroup", Keys::MidifileGMSynthGroup, Kind::whole },
        { "cmb_MidifileGMSynthReverb", Keys::MidifileGMSynthReverb, Kind::whole },
    };
    return options;
}

// Null means the id has no stored option. The search is linear over a short table and compares
// whole ids.
const SettingsPage::Option* SettingsPage::optionOf (const juce::String& widgetID)
{
    // The quick guide's switch keeps its prefix and is stored, never restored.
    static const Option welcome { "btn_Welcome_DontShow", Keys::WelcomeDontShow, Kind::whole };
    if (widgetID == welcome.widget)
        return &welcome;

    for (const auto& option : restoredOptions())
        if (widgetID == option.widget)
            return &option;

    return nullptr;
}

// The whole kind drops the fraction towards zero, so 3.0 is stored as "3" and 2.9 as "2". The
// other kinds keep the value as the double prints.
juce::String SettingsPage::storedText (Kind kind, double value)
{
    return kind == Kind::whole ? juce::String ((int) value) : juce::String (value);
}

// Falls back twice: text that does not parse gives the key's default, and a default that does not
// parse gives 0. With a default of "2", an empty option reads as 2.
int SettingsPage::wholeOption (const char* key) const
{
    const auto fallback = SafeFiles::parseIntOr (TV2GlobalOptions::defaultValue (key), 0);
    return SafeFiles::parseIntOr (engine().GetGlobalOption (key, {}), fallback);
}

//==============================================================================
/*  The restore shows each option as the engine reads it: a missing or empty
    option, or text that is not a number, shows the option's default. */
void SettingsPage::RestoreGlobals()
{
    for (const auto& option : restoredOptions())
    {
        // Only the decimal kind is clamped, to 0 to 1, with 0.5 for unreadable text: "1.7" shows
        // as 1.0. Whole and on/off options both go through wholeOption and get no range check
        // here.
        const auto value = option.kind == Kind::decimal
                             ? juce::jlimit (0.0, 1.0, SafeFiles::parseDoubleOr (engine().GetGlobalOption (option.key, {}),
                                                                                 0.5))
                             : (double) wholeOption (option.key);
        show (option.widget, value);
    }

    // The flash view and the caption are not in the table, so they are brought into line
    // separately. A missing flash option counts as off.
    showMetronomeFlash (engine().GetGlobalOption (Keys::ClickFlashScreen, "0") != "0");
    setMinOutputsCaption (engine().GetGlobalOption (Keys::SetMinOutputs, "2"));

    const auto viewType = wholeOption (Keys::songViewType);
    // A stored view type other than 0 becomes 1 in the set-list page's field. Only the field is
    // set here; the page is not rebuilt.
    pages().setList->setListViewType = viewType != 0;
    show ("btn_SetList_ViewType", viewType);

    enableVideoDisplayChoice();
}

//==============================================================================
void SettingsPage::registerRoutes (UiEventRoutes& routes, EditorMessageRoutes&)
{
    routes.addIds (UiRow::settings, optionWidgets, [this] (const UiEvent& e)
    {
        optionChanged (e.componentID, e.value);
        return Chain::stop;
    });
}

/*  Effects marked "first" in the comments run before the option is stored. */
void SettingsPage::optionChanged (const juce::String& id, double value)
{
    if (id == "btn_SetImportPath")
        return chooseImportFolder();

    if (id == "btn_UseAudioMultithreading")
        return multithreadingSwitched (value);

    // Returns before the general store below, so the port number is handed to the engine alone.
    if (id == "cmb_MidifileOutPortIndex")
        return engine().setMidiFileOutput ((int) value); // first the old output falls silent

    // First: turning solo mode off clears every solo through the chain. The
    // solo key is momentary and already shows 0, so setting it would notify
    // no one: the chain hears it directly.
    if (id == "btn_Mixer_SoloMode" && value == 0.0)
    {
        // The stored option still says solo mode is on while the chain clears the solos, because
        // the store comes further down.
        show ("btn_Mixer_ToggleAllSolo", 0.0);
        if (ui().onValueChanged)
            ui().onValueChanged ({}, "btn_Mixer_ToggleAllSolo", 0.0);
    }
    else if (id == "btn_ContinuousPlayback") // first: the button follows its shortcut (End)
        show (id, value);

    const auto* option = optionOf (id);
    // An id without an option ends here with nothing stored.
    if (option == nullptr)
        return;

    // Must come before the effects below: enableVideoDisplayChoice and clickGroupChosen take no
    // value and read the option back, so run earlier they would act on the old setting.
    store (*option, value);

    if (id == "sld_SetMinOutputs")
        setMinOutputsCaption (storedText (Kind::whole, value));
    else if (id == "btn_ClickFlashScreen")
        showMetronomeFlash (value > 0.0);
    else if (id == "btn_PitchShiftQuality")
        engine().setPitchShiftQuality (value > 0.0);
    else if (id == "btn_VideoGlobal_AlwaysExt")
        enableVideoDisplayChoice();
    else if (id == "cmb_ClickGlobalBusOut")
        clickGroupChosen();
}

void SettingsPage::store (const Option& option, double value)
{
    engine().SetGlobalOption (option.key, storedText (option.kind, value));
}

void SettingsPage::setMinOutputsCaption (const juce::String& number)
{
    ui().setLabelText ("label_for_sld_SetMinOutputs", minOutputsCaption + number);
}

void SettingsPage::showMetronomeFlash (bool visible)
{
    if (auto* flash = pages().metronome->getFlashView())
        flash->setVisible (visible);
}

/*  On asks first; Cancel turns the switch off through the chain, which
    stores "0". */
void SettingsPage::multithreadingSwitched (double value)
{
    // Switching off needs no question. This is also where a cancelled dialog ends up, which is why
    // its notification does not open the dialog again.
    if (value <= 0.0)
    {
        engine().SetGlobalOption (Keys::UseAudioMultithreading, "0");
        return;
    }

    dialog().Open (VrnDialogWindow::question, multithreadingTitle, multithreadingQuestion,
                   [this, alive = std::weak_ptr<bool> (alive)] (bool ok)
                   {
                       // The answer can come after the page is gone. The weak pointer is tested
                       // before the captured this is used.
                       if (alive.expired())
                           return;

                       // The option becomes "1" only here, so until the user agrees it keeps its
                       // earlier value.
                       if (ok)
                           engine().SetGlobalOption (Keys::UseAudioMultithreading, "1");
                       else
                           ui().Update ("btn_UseAudioMultithreading", 0.0, juce::sendNotification);
                   },
                   true);
}

/*  A song's click goes to the song's own groups again, or to the group
    chosen for every song; the mixer's click list only counts without one. */
void SettingsPage::clickGroupChosen()
{
    auto* song = engine().getCurrentSong();
    if (song == nullptr)
        return;

    // The song's own groups are passed whichever choice was made; this method does not pick
    // between them and the common group.
    engine().setMetronomeSubOutputs (song->MetronomeSubOutput);
    // Option value 0 is the "OFF" entry. With "Group 3" chosen the option is 3 and the mixer's
    // click list is disabled.
    if (mixerClickGroups != nullptr)
        mixerClickGroups->setEnabled (wholeOption (Keys::ClickGlobalBusOut) == 0);
}

/*  With every video on the external display, the video page's own display
    choice is dimmed and takes no clicks. */
void SettingsPage::enableVideoDisplayChoice()
{
    // Reads the stored option instead of taking a parameter, so the restore and a user's change
    // share this one path.
    const bool enabled = wholeOption (Keys::VideoGlobal_AlwaysExt) == 0;

    if (videoDisplaySelect != nullptr)
        videoDisplaySelect->setEnabled (enabled);

    if (videoEnable != nullptr)
        videoEnable->setEnabled (enabled);
}

//==============================================================================
/*  The chosen folder must exist and take new files; otherwise the user is
    told why and nothing changes. */
void SettingsPage::chooseImportFolder()
{
    const auto current = engine().getImportFolder();
    // The import folder is kept as a URL. One that is not a local file has no path to start from,
    // so the chooser gets an empty File.
    const auto start = current.isLocalFile() ? current.getLocalFile() : juce::File();

    chooseFolder (importFolderChooserTitle, start,
                  [this, alive = std::weak_ptr<bool> (alive)] (const juce::File& folder)
                  {
                      // An empty File means no folder was picked, and the current one stays
                      // without a message.
                      if (alive.expired() || folder == juce::File())
                          return;

                      // Stays empty while the folder is acceptable. Existence is tested first, so
                      // a missing folder is reported as missing and not as unwritable.
                      juce::String refusal;
                      if (! folder.isDirectory())
                          refusal = "The folder " + folder.getFullPathName() + " does not exist.";
                      else if (! folder.hasWriteAccess())
                          refusal = "The folder " + folder.getFullPathName() + " cannot be written to.";

                      if (refusal.isNotEmpty())
                      {
                          dialog().Open (VrnDialogWindow::warning, "IMPORT FOLDER",
                                         refusal + "\nPlease choose a folder where new files can be saved.", nullptr,
                                         false);
                          return;
                      }

                      const juce::URL url (folder);
                      // The engine's current folder and the stored option change together, both
                      // from the same URL; the text is written without URL parameters.
                      engine().setImportFolder (url);
                      engine().SetGlobalOption (Keys::AudioFileImportDirectory, url.toString (false));
                  });
}

// Item ids are the option's values: 0 for "OFF" and the group's index plus one otherwise, so index
// 2 appears as "Group 3" with id 3. clickGroupChosen relies on 0 meaning no common group.
void SettingsPage::FillClickGlobalBusOut()
{
    if (clickGlobalBusOut == nullptr)
        return;

    const auto textColour = juce::Colours::transparentBlack; // the list's own text colour
    // Emptying the list first lets it be refilled when the number of subgroups changes, without
    // duplicate entries. No item is selected here; RestoreGlobals shows the stored choice.
    clickGlobalBusOut->clear();
    clickGlobalBusOut->addItem ("OFF", 0, true, textColour);
    for (int group = 0; group < engine().getNumSubGroups(); ++group)
        clickGlobalBusOut->addItem ("Group " + juce::String (group + 1), group + 1, true, textColour);
}
