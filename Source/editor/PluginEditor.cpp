#include "editor/PluginEditor.h"

#include "editor/AllPages.h"
#include "editor/NotificationsFeature.h"
#include "engine/PluginProcessor.h"
#include "library/MediaFolders.h"
#include "library/TV2GlobalOptions.h"
#include "media/TV2VideoPlayer.h"
#include "shell/Vrn_StandalonePluginHolder.h"
#include "ui/PluginUI.h"
#include "ui/PluginUIResources.h"
#include "widgets/MobileStyleTextEditor.h"
#include "widgets/VrnDialogWindow.h"
#include "widgets/VrnLongPressSlider.h"

#include <cmath>

namespace
{
/** The conversions of a slider whose value 0..1 stands for min..max on a
    skewed scale: the text shows the scaled value with one decimal, a typed
    value is limited to min..max. */
void setSkewedConversions (juce::Slider& slider, double min, double max, const juce::String& helpText, float skew)
{
    slider.setHelpText (helpText);
    slider.textFromValueFunction = [min, max, skew] (double v)
    {
        const auto scaled = std::pow ((float) v, 1.0f / skew);
        return juce::String::formatted ("%.1f", min + (max - min) * (double) scaled);
    };
    slider.valueFromTextFunction = [min, max, skew] (const juce::String& text)
    {
        const auto d = juce::jlimit (min, max, text.getDoubleValue());
        return std::pow ((d - min) / (max - min), (double) skew);
    };
}
} // namespace

//==============================================================================
/*  Construction, in this order: the refresh (it runs once the window is on
    screen), the pages, the links of the three broadcasters, the folder
    options, the size, the user interface, and last the keyboard focus. */
PluginProjectAudioProcessorEditor::PluginProjectAudioProcessorEditor (PluginProjectAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p), engineControl (p), frameRefresh (*this)
{
    JUCE_ASSERT_MESSAGE_THREAD

    refreshAttachment = juce::VBlankAttachment (this, [this] { refreshDisplays(); });

    createPages();

    // Its questions go to the dialog overlay, which MakeUI creates.
    notifications = std::make_unique<NotificationsFeature> (
        audioProcessor.notificationSystem.get(),
        [this] (const juce::String& title, const juce::String& text, std::function<void (bool)> onAnswer)
        {
            if (dialog != nullptr)
                dialog->Open (VrnDialogWindow::question, title, text, std::move (onAnswer), false);
        });

    addActionListener (this);
    if (audioProcessor.fileManager != nullptr)
        addActionListener (audioProcessor.fileManager.get());
    if (audioProcessor.midiMapManager != nullptr)
        audioProcessor.midiMapManager->addActionListener (this);

    for (const auto& [key, member] : rememberedFolders())
        this->*member = readFolderOption (key);

    setSize (baseWidth, baseHeight);

    MakeUI();

    addKeyListener (this);
    setWantsKeyboardFocus (true);
    sendActionMessage ("grabKeyboardFocus");

    engine().setNoticeCallback ([safe = juce::Component::SafePointer<PluginProjectAudioProcessorEditor> (this)]
                                {
                                    if (safe != nullptr)
                                        safe->showPendingNotices();
                                });
    showPendingNotices();
}

void PluginProjectAudioProcessorEditor::makeTheMainEditor()
{
    PluginProjectAudioProcessor::setEditorFactory (
        [] (PluginProjectAudioProcessor& processor) -> juce::AudioProcessorEditor*
        { return new PluginProjectAudioProcessorEditor (processor); });
}

/*  Destruction: the refresh stops first, then the links go, then
    what the editor shows of the processor's objects is taken out of its
    pages (the processor keeps owning them), and the members go in reverse
    order: the pages before the user interface they live in. */
PluginProjectAudioProcessorEditor::~PluginProjectAudioProcessorEditor()
{
    JUCE_ASSERT_MESSAGE_THREAD

    refreshAttachment = {};

    audioProcessor.removeActionListener (this);
    if (audioProcessor.midiMapManager != nullptr)
        audioProcessor.midiMapManager->removeActionListener (this);
    removeAllActionListeners();

    // The video player is the processor's, shown on a page of this editor.
    if (auto* video = audioProcessor.videoPlayer.get())
        if (auto* parent = video->getParentComponent(); parent != nullptr && isParentOf (video))
            parent->removeChildComponent (video);

    removeKeyListener (this);
    if (mainUI != nullptr)
        mainUI->removeMouseListener (this);
}

std::array<std::pair<const char*, juce::String PluginProjectAudioProcessorEditor::*>, 6>
    PluginProjectAudioProcessorEditor::rememberedFolders()
{
    using Editor = PluginProjectAudioProcessorEditor;
    return { { { TV2OptionKeys::lastUserDirectory, &Editor::lastUserDirectory },
               { TV2OptionKeys::lastAudioFilesDirectory, &Editor::lastAudioFilesDirectory },
               { TV2OptionKeys::lastImportExportDirectory, &Editor::lastImportExportDirectory },
               { TV2OptionKeys::lastVideoFilesDirectory, &Editor::lastVideoFilesDirectory },
               { TV2OptionKeys::lastMidifileDirectory, &Editor::lastMidifileDirectory },
               { TV2OptionKeys::lastSrtFileDirectory, &Editor::lastSrtFileDirectory } } };
}

juce::String PluginProjectAudioProcessorEditor::readFolderOption (const juce::String& key)
{
    return engine().GetGlobalOption (key, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName());
}

void PluginProjectAudioProcessorEditor::rememberFolder (const juce::String& key, const juce::File& folder)
{
    if (folder != juce::File())
        engine().SetGlobalOption (key, folder.getFullPathName());

    for (const auto& [name, member] : rememberedFolders())
        if (key == name)
            this->*member = readFolderOption (key);
}

void PluginProjectAudioProcessorEditor::createPages()
{
    auto& p = editorPages;
    p.main = std::make_unique<MainPage> (*this);
    p.setList = std::make_unique<SetListPage> (*this);
    p.song = std::make_unique<SongPage> (*this);
    p.mixer = std::make_unique<MixerPage> (*this);
    p.trackEdit = std::make_unique<TrackEditPage> (*this);
    p.effects = std::make_unique<EffectsPage> (*this);
    p.timeline = std::make_unique<TimelineFeature> (*this);
    p.markers = std::make_unique<MarkerEditorPage> (*this);
    p.video = std::make_unique<VideoPage> (*this);
    p.midiFile = std::make_unique<MidiFilePage> (*this);
    p.midiMap = std::make_unique<MidiMapPage> (*this);
    p.settings = std::make_unique<SettingsPage> (*this);
    p.help = std::make_unique<HelpPage> (*this);
    p.stageLock = std::make_unique<StageLock> (*this);
    p.valueBubbles = std::make_unique<ValueBubbles> (*this);
    p.keyboard = std::make_unique<KeyboardAndDrop> (*this);
    p.metronome = std::make_unique<MetronomeViews> (*this);
    p.mediaImport = std::make_unique<MediaImport> (*this);
    p.packages = std::make_unique<Packages> (*this);
}

//==============================================================================
/*  The user interface, in this order: the main UI from its document, the
    dialog, the sliders' drag and long press, the value bubble, the MIDI-output
    panel, the shared bars on the main page, the version, the help views, the
    timeline and the metronome views, the history and the page handler, the
    pages' widgets, the preset box, the MIDI-file viewer, the click's group
    list, the routes, the settings, the slider conversions, the preset lists
    and the MIDI map, "UpdateUI", and last the layout. A step whose widget the
    document lacks does nothing. */
void PluginProjectAudioProcessorEditor::MakeUI()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& p = editorPages;

    mainUI = std::make_unique<PluginUI>();
    addAndMakeVisible (*mainUI);
    mainUI->getTabs().setTabBarDepth (0);
    mainUI->ParseXmlUI (PluginUIResources::findDocumentText ("MainUI.xml"));
    mainUI->getTabs().setTabBarDepth (0); // the program alone switches pages
    mainUI->addMouseListener (this, true);

    // Without a tab bar the pages need no outline either: each page, and each
    // included bar, then fills its design area exactly.
    mainUI->getTabs().setOutline (0);
    for (int i = 0; i < mainUI->getNumIncludes(); ++i)
        mainUI->getIncludeAt (i)->getTabs().setOutline (0);

    widgets = std::make_unique<EditorWidgets> (*mainUI);
    navigation = std::make_unique<PageNavigator> (*mainUI);

    dialog = std::make_unique<VrnDialogWindow> (false, true);
    dialog->setTransform (juce::AffineTransform::scale (1.25f));
    dialog->setColour (VrnDialogWindow::backgroundColourId, juce::Colour (0xFA1A1010));
    mainUI->addChildComponent (*dialog);

    // Sliders placed directly on a page: a full-range drag of at least 400
    // pixels, and a long press opens the typed value entry.
    for (int tab = 0; tab < mainUI->getTabs().getNumTabs(); ++tab)
    {
        auto* page = mainUI->getTabs().getTabContentComponent (tab);
        if (page == nullptr)
            continue;

        for (auto* child : page->getChildren())
        {
            if (auto* slider = dynamic_cast<juce::Slider*> (child))
                slider->setMouseDragSensitivity (juce::jmax (slider->getWidth(), minimumDragPixels));

            if (auto* slider = dynamic_cast<VrnLongPressSlider*> (child))
                slider->onLongPress = [this, safe = juce::Component::SafePointer<VrnLongPressSlider> (slider)]
                {
                    if (safe != nullptr)
                        editorPages.valueBubbles->SliderValueEnterForm (*safe);
                };
        }
    }

    p.valueBubbles->createBubble();
    embedMidiOutputPanel();

    bottomMenu = mainUI->getInclude ("BottomMenu");
    fileButtons = mainUI->getInclude ("FileButtons");
    timeLineControls = mainUI->getInclude ("TimeLineControls");
    auto* mainPage = widgets->findPage ("panel_main");
    for (auto* bar : { bottomMenu, fileButtons, timeLineControls })
        if (bar != nullptr && mainPage != nullptr)
            mainPage->addAndMakeVisible (bar);

    if (auto* version = widgets->find<juce::Label> ("lbl_VersionInfo"))
        version->setText (juce::String ("v.") + JUCE_APPLICATION_VERSION_STRING, juce::dontSendNotification);

    p.help->attachViews (*widgets);
    p.timeline->place (*widgets);
    p.metronome->place (*widgets, bottomMenu);

    navigation->setBars (bottomMenu, fileButtons, timeLineControls, p.timeline->getTimelineComponent());
    navigation->resetHistory();
    navigation->onPageShown = [this] (int index, const juce::String& name)
    {
        for (auto* feature : editorPages.all())
            feature->pageShown (index, name);
    };
    mainUI->onTabChanged = [this] (int index, const juce::String& name) { tabChanged (index, name); };

    frameRefresh.attach();
    for (auto* feature : p.all())
        feature->attach (*widgets);

    p.mixer->ShowHideGroupPresetBox (false);
    p.midiFile->createViewer (*widgets);
    p.settings->FillClickGlobalBusOut();

    registerRoutes();
    mainUI->onValueChanged = [this] (const juce::String& code, const juce::String& id, double value)
    { dispatchUiEvent (code, id, value); };

    p.settings->RestoreGlobals();
    SetSlidersWithValueConversions();
    p.effects->FillAllPresetLists();
    p.midiMap->CreateMidiMap();

    actionListenerCallback ("UpdateUI");

    resized();
}

void PluginProjectAudioProcessorEditor::SetSlidersWithValueConversions()
{
    if (auto* volume = widgets->find<juce::Slider> ("sld_Channel_Volume"))
        setSkewedConversions (*volume, -72.0, 6.0, "Enter new value in dB between -72 and 6.", 3.5f);

    if (auto* delay = widgets->find<juce::Slider> ("sld_Delay_Time"))
        setSkewedConversions (*delay, 0.0, 5000.0, "Enter new value in ms.", 1.0f);
}

//==============================================================================
/*  The MIDI-output panel hangs below the device selector of the audio and
    MIDI settings panel, as wide as the panel, which grows by its height; it
    is laid out again after every change of device. */
void PluginProjectAudioProcessorEditor::embedMidiOutputPanel()
{
    auto* settings = dynamic_cast<VrnStandalone::StandalonePluginHolder::SettingsComponent*> (
        mainUI->getSettingsComponent());
    int height = 0;
    auto* panel = editorPages.midiMap->getMidiOutputPanel (height);

    if (settings == nullptr || panel == nullptr)
        return;

    placeMidiOutputPanel (*settings, settings->getSelector().getBottom(), *panel, height);
    settings->onChannelCountsChanged = [this] (int, int) { embedMidiOutputPanel(); };
}

void PluginProjectAudioProcessorEditor::placeMidiOutputPanel (juce::Component& settings, int selectorBottom,
                                                              juce::Component& panel, int panelHeight)
{
    const auto width = settings.getWidth();
    panel.setBounds (0, selectorBottom - 10, width, panelHeight);
    settings.setSize (width, selectorBottom + panelHeight);
    settings.addAndMakeVisible (panel);
}

//==============================================================================
void PluginProjectAudioProcessorEditor::registerRoutes()
{
    registerCoreRoutes();
    registerNotificationRoutes();

    for (auto* feature : editorPages.all())
        feature->registerRoutes (uiRoutes, messageRoutes);
}

/*  The page buttons, "UpdateUI" and "SwitchPanel=": what page navigation and
    construction need of the dispatcher and of the message handler. */
void PluginProjectAudioProcessorEditor::registerCoreRoutes()
{
    const auto showPage = [this] (const char* pageID)
    {
        return [this, pageID] (const UiEvent&)
        {
            navigation->showPage (pageID);
            return Chain::stop;
        };
    };

    uiRoutes.addIds (UiRow::pageButtons, { "btn_Tab_Home" }, showPage ("panel_main"));
    uiRoutes.addIds (UiRow::pageButtons, { "btn_Tab_SetList" }, showPage ("panel_setlist"));
    uiRoutes.addIds (UiRow::pageButtons, { "btn_Tab_Mixer" }, showPage ("panel_mixer"));
    uiRoutes.addIds (UiRow::pageButtons, { "btn_Tab_MidiMap" }, showPage ("panel_midimap"));
    uiRoutes.addIds (UiRow::pageButtons, { "btn_Tab_Globals" }, showPage ("panel_settings"));
    uiRoutes.addIds (UiRow::pageButtons, { "btn_Tab_Devices" }, showPage ("panel_device_settings"));
    uiRoutes.addIds (UiRow::editorCloseButtons, { "btn_ChEdit_close", "btn_FxEdit_close" }, showPage ("panel_mixer"));

    messageRoutes.add (EditorMessage::UpdateUI, [this] (const juce::String&)
    {
        editorPages.mixer->CreateSubGroups();
        editorPages.setList->CreateSetListPage();
        editorPages.mixer->CreateMixer();
    });

    messageRoutes.add (EditorMessage::SwitchPanel,
                       [this] (const juce::String& pageID) { navigation->showPage (pageID); });

    messageRoutes.add (EditorMessage::OpenWaitDialog, [this] (const juce::String& argument)
    {
        const auto parts = juce::StringArray::fromTokens (argument, ";", "");
        dialog->Open (VrnDialogWindow::wait, parts[0], parts[1], nullptr, false);
    });

    messageRoutes.add (EditorMessage::CloseDialog, [this] (const juce::String&) { closeWaitDialog(); });

    messageRoutes.add (EditorMessage::grabKeyboardFocus, [this] (const juce::String&) { takeKeyboardFocus(); });
}

/*  A wait box closes; a question the user is answering, or a notice, stays. */
void PluginProjectAudioProcessorEditor::closeWaitDialog()
{
    if (dialog != nullptr && dialog->getKind() == VrnDialogWindow::wait)
        dialog->Close();
}

/*  After a file chooser, an import or a page's own field, the keys come
    back to the editor (and so to the shortcuts), unless the text form is
    being typed into. */
void PluginProjectAudioProcessorEditor::takeKeyboardFocus()
{
    if (getOpenTextBox() != nullptr)
        return;

    if (isShowing())
        grabKeyboardFocus();
}

/*  Text entries lie over the whole main UI as its direct children (the
    text form, and the cell entries the tables' pages put there); a text
    page is its feature's to tell. */
juce::TextEditor* PluginProjectAudioProcessorEditor::getOpenTextBox() const
{
    if (mainUI == nullptr)
        return nullptr;

    for (auto* child : mainUI->getChildren())
        if (auto* form = dynamic_cast<MobileStyleTextEditor*> (child); form != nullptr && form->isVisible())
            return &form->getTextField();

    for (auto* feature : editorPages.all())
        if (auto* box = feature->getOpenTextBox())
            return box;

    return nullptr;
}

/*  "ShowNotifications" puts the bell on the main page (the first tab's
    content); "NewUpdateAvailable=" asks whether to open the download link. */
void PluginProjectAudioProcessorEditor::registerNotificationRoutes()
{
    messageRoutes.add (EditorMessage::ShowNotifications, [this] (const juce::String&)
    {
        if (auto* home = mainUI->getTabs().getTabContentComponent (0))
            notifications->showNotifications (*home);
    });

    messageRoutes.add (EditorMessage::NewUpdateAvailable,
                       [this] (const juce::String& versionAndLink) { notifications->newUpdateAvailable (versionAndLink); });
}

void PluginProjectAudioProcessorEditor::dispatchUiEvent (const juce::String& uiCode, const juce::String& id,
                                                         double value)
{
    JUCE_ASSERT_MESSAGE_THREAD
    uiRoutes.dispatch ({ uiCode, id, value });
}

void PluginProjectAudioProcessorEditor::actionListenerCallback (const juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD
    messageRoutes.dispatch (message);
}

void PluginProjectAudioProcessorEditor::refreshDisplays()
{
    if (mainUI != nullptr)
        frameRefresh.runNow();
}

//==============================================================================
/*  The main UI keeps its design size and is scaled uniformly to fit the
    editor, centred: black bars fill the rest. */
void PluginProjectAudioProcessorEditor::resized()
{
    if (mainUI == nullptr)
        return;

    const auto scale = juce::jmin ((float) getWidth() / (float) baseWidth, (float) getHeight() / (float) baseHeight);

    // A window of no size has no scale to show the UI at: it keeps the last one.
    if (scale > 0.0f)
    {
        if (scale != 1.0f)
            mainUI->setTransform (juce::AffineTransform::scale (scale));
        else if (! mainUI->getTransform().isIdentity())
            mainUI->setTransform ({});
    }

    mainUI->centreWithSize (mainUI->getWidth(), mainUI->getHeight());
}

void PluginProjectAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

juce::String PluginProjectAudioProcessorEditor::getSongDocumentPathString (TV2DataSets::SetListStructure* setList,
                                                                        TV2DataSets::SongStructure* song,
                                                                        juce::String* whyNot)
{
    if (setList == nullptr || song == nullptr)
        return {};

    const auto base = MediaFolders::baseFolder (engine().getImportFolder());
    const auto folder = MediaFolders::songMediaFolder (base, *setList, *song, whyNot);
    return folder != juce::File() ? folder.getFullPathName() + "/" : juce::String();
}

juce::Rectangle<int> PluginProjectAudioProcessorEditor::boundsInMainUI (const juce::Component& component) const
{
    if (mainUI == nullptr || (&component != mainUI.get() && ! mainUI->isParentOf (&component)))
        return component.getBounds();

    return mainUI->getLocalArea (&component, component.getLocalBounds());
}

/*  Every press in the editor, on any of its children: a press on the value
    bubble opens the typed value entry of its slider; any other press is
    remembered (where, and the bounds of what was pressed, in the main UI's
    coordinates, so that a bubble lands on it even when it is nested), and a
    press on a slider is reported with the slider's unchanged value so that
    its bubble shows. */
void PluginProjectAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    auto* pressed = e.originalComponent;
    if (pressed == nullptr || mainUI == nullptr)
        return;

    if (auto* bubble = editorPages.valueBubbles->getBubble(); bubble != nullptr
        && (pressed == bubble || bubble->isParentOf (pressed)))
    {
        const auto sliderID = bubble->getComponentID().substring (ValueBubbles::bubbleIdPrefixLength);
        if (auto* slider = dynamic_cast<VrnLongPressSlider*> (mainUI->getSlider (sliderID)))
        {
            editorPages.valueBubbles->SliderValueEnterForm (*slider);
            return;
        }
    }

    lastClickedBounds = boundsInMainUI (*pressed);
    lastMousePosition = e.getEventRelativeTo (this).getPosition();

    if (auto* slider = dynamic_cast<juce::Slider*> (pressed))
        if (mainUI->onValueChanged)
            mainUI->onValueChanged ({}, slider->getComponentID(), slider->getValue());
}

void PluginProjectAudioProcessorEditor::mouseUp (const juce::MouseEvent&) {}

bool PluginProjectAudioProcessorEditor::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    return editorPages.keyboard->keyPressed (key, origin);
}

bool PluginProjectAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    return editorPages.keyboard->isInterestedInFileDrag (files);
}

void PluginProjectAudioProcessorEditor::filesDropped (const juce::StringArray& files, int x, int y)
{
    editorPages.keyboard->filesDropped (files, x, y);
}

//==============================================================================
MobileStyleTextEditor& PluginProjectAudioProcessorEditor::getTextForm (const juce::String& title,
                                                                      const juce::String& defaultText,
                                                                      const juce::String& allowedCharacters,
                                                                      int maxLength)
{
    textForm = std::make_unique<MobileStyleTextEditor> (maxLength, allowedCharacters);
    textForm->setColour (juce::Label::backgroundColourId, juce::Colour (0xF02A2A2A));
    textForm->setBounds (mainUI->getLocalBounds());
    mainUI->addChildComponent (*textForm); // ShowHide fades it in and gives its field the keys
    textForm->ShowHide (true, title, defaultText, 560, 36);
    return *textForm;
}

//==============================================================================
/*  The stores keep a notice when a file of the user's could not be read and
    was set aside: each is shown once, one after the other, as a warning in
    the dialog. */
void PluginProjectAudioProcessorEditor::showPendingNotices()
{
    for (auto& notice : engine().takePendingNotices())
        noticesToShow.push_back (std::move (notice));

    if (! showingNotice)
        showNextNotice();
}

void PluginProjectAudioProcessorEditor::showNextNotice()
{
    showingNotice = ! noticesToShow.empty() && dialog != nullptr;
    if (! showingNotice)
        return;

    const auto notice = noticesToShow.front();
    noticesToShow.erase (noticesToShow.begin());

    dialog->Open (VrnDialogWindow::warning, notice.title, notice.text,
                  [safe = juce::Component::SafePointer<PluginProjectAudioProcessorEditor> (this)] (bool)
                  {
                      if (safe != nullptr)
                          safe->showNextNotice();
                  },
                  false);
}
