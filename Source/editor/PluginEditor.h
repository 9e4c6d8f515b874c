#pragma once

#include "editor/EditorFeature.h"
#include "editor/EditorPages.h"
#include "editor/EditorRoutes.h"
#include "editor/FrameRefresh.h"
#include "editor/PageNavigation.h"
#include "library/TV2FileManager.h"
#include "widgets/VrnFileChooser.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <utility>

class PluginProjectAudioProcessor;
class PluginUI;
class TV2EngineControl;
class VrnDialogWindow;
class MobileStyleTextEditor;
class NotificationsFeature;

/** The content of the main window and the controller of the whole user
    interface: it builds every page from the main UI document "MainUI.xml"
    (MakeUI), adds what the document cannot express (the dialog overlay, the
    timeline, the metronome views, the MIDI-output panel), scales the UI to
    the window, and routes:
    - every widget event through dispatchUiEvent, which walks the chain of
      rows the pages registered (EditorRoutes.h);
    - every action message (the processor's, its own, the MIDI-map
      manager's) through actionListenerCallback, which decodes it into an
      EditorMessage and runs the handler a page registered;
    - every page change through the page navigation (PageNavigation.h);
    - once per displayed frame, refreshDisplays (FrameRefresh.h).

    The editor itself stays thin: each page or feature is one object of its
    own file (EditorPages.h), created here and called in fixed steps (see
    EditorFeature). Pages change the engine only through TV2EngineControl.

    One instance, created by the processor's createEditor and deleted by the
    main window before the processor. Message thread only. */
class PluginProjectAudioProcessorEditor : public juce::AudioProcessorEditor,
                                          public juce::KeyListener,
                                          public juce::Timer,
                                          public juce::ActionListener,
                                          public juce::ActionBroadcaster,
                                          public juce::FileDragAndDropTarget
{
public:
    static constexpr int baseWidth = 1024;
    static constexpr int baseHeight = 768;

    /** Sliders on the pages take at least this many pixels for a full-range drag. */
    static constexpr int minimumDragPixels = 400;

    explicit PluginProjectAudioProcessorEditor (PluginProjectAudioProcessor& processor);
    ~PluginProjectAudioProcessorEditor() override;

    /** Makes this class the editor that every processor creates: the
        application calls it once at start-up, before any window opens. */
    static void makeTheMainEditor();

    //==============================================================================
    // Entry points

    /** The main UI's onValueChanged: runs the widget-event chain. */
    void dispatchUiEvent (const juce::String& uiCode, const juce::String& id, double value);

    /** Every action message: decoded, then the registered handler runs. */
    void actionListenerCallback (const juce::String& message) override;

    /** Once per displayed frame (the refresh attachment), at most every
        32.33 ms: meters, positions, labels and animations follow the engine. */
    void refreshDisplays();

    /** The tab-change handler (the main UI's onTabChanged). */
    void tabChanged (int tabIndex, const juce::String& tabName) { navigation->tabChanged (tabIndex, tabName); }

    void tabBack() { navigation->tabBack(); }
    void ChangeTabWithAnimation (const juce::String& pageID, std::function<void()> onDone)
    {
        navigation->ChangeTabWithAnimation (pageID, std::move (onDone));
    }

    //==============================================================================
    // Construction

    /** Builds the main UI and wires it; called once, by the constructor. */
    void MakeUI();

    /** The value and text conversions of sld_Channel_Volume and sld_Delay_Time. */
    void SetSlidersWithValueConversions();

    //==============================================================================
    // Services for the pages

    TV2EngineControl& engine() noexcept { return engineControl; }
    PluginUI& getMainUI() noexcept { return *mainUI; }
    VrnDialogWindow& getDialog() noexcept { return *dialog; }
    PageNavigator& getNavigation() noexcept { return *navigation; }
    EditorPages& pages() noexcept { return editorPages; }
    EditorWidgets& getWidgets() noexcept { return *widgets; }
    FrameRefresh& getFrameRefresh() noexcept { return frameRefresh; }
    const UiEventRoutes& getUiRoutes() const noexcept { return uiRoutes; }
    const EditorMessageRoutes& getMessageRoutes() const noexcept { return messageRoutes; }

    /** Closes the dialog when it shows a wait box (and only then). */
    void closeWaitDialog();

    /** Gives the keyboard focus back to the editor, unless a text entry is
        open. */
    void takeKeyboardFocus();

    /** The text box of the text entry open now, or nullptr: the text form,
        a table's touch-style cell entry, or a feature's text page. While one
        is open its keys go to it, never to the shortcuts. */
    juce::TextEditor* getOpenTextBox() const;

    /** The notification bell on the main page and the new-version notice. */
    NotificationsFeature& getNotifications() noexcept { return *notifications; }

    /** Replaces the text form with a new one over the whole main UI, showing
        title and defaultText; the caller then sets its onTextConfirmed.
        allowedCharacters empty allows any, maxLength 0 any length. */
    MobileStyleTextEditor& getTextForm (const juce::String& title, const juce::String& defaultText,
                                        const juce::String& allowedCharacters, int maxLength = 0);

    /** The folder that holds media copied or made for a song, ending in "/";
        see MediaFolders::songMediaFolder. Empty without both records, or when
        no folder can be named for the song (whyNot, when given, then says
        why): the caller refuses and writes nothing. Nothing is created. */
    juce::String getSongDocumentPathString (TV2DataSets::SetListStructure* setList,
                                            TV2DataSets::SongStructure* song, juce::String* whyNot = nullptr);

    /** The bounds of a component of the main UI in the main UI's own
        (design) coordinates, wherever it is nested. */
    juce::Rectangle<int> boundsInMainUI (const juce::Component& component) const;

    /** Hangs the MIDI-output panel below the device selector (whose bottom
        edge is selectorBottom) of the audio and MIDI settings panel, as wide
        as the panel, which grows by the panel's height. */
    static void placeMidiOutputPanel (juce::Component& settings, int selectorBottom, juce::Component& panel,
                                      int panelHeight);

    //==============================================================================
    // Framework callbacks

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void timerCallback() override {}
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    using juce::Component::keyPressed;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    PluginProjectAudioProcessor& audioProcessor;

    /** Where the last press in the editor landed: the pressed component's
        bounds in main-UI coordinates, and the position in editor coordinates. */
    juce::Rectangle<int> lastClickedBounds;
    juce::Point<int> lastMousePosition;

    /** The folders of the last file choices (global options of the same
        names): absolute paths, the documents folder when none is stored. */
    juce::String lastUserDirectory, lastAudioFilesDirectory, lastImportExportDirectory, lastVideoFilesDirectory,
        lastMidifileDirectory, lastSrtFileDirectory;

    /** Remembers a file choice's folder under one of those options ("lastUserDirectory",
        say) and takes back what the option then holds: an absolute folder is
        stored, any other is not. */
    void rememberFolder (const juce::String& key, const juce::File& folder);

    /** Each folder option with the member that holds it. */
    static std::array<std::pair<const char*, juce::String PluginProjectAudioProcessorEditor::*>, 6> rememberedFolders();
    /** The folder an option holds, or the documents folder. */
    juce::String readFolderOption (const juce::String& key);

    /** The editor's one file chooser; each launch replaces the chooser showing. */
    VrnFileChooser fileChooser;

    /** The included documents moved between pages. */
    PluginUI* bottomMenu = nullptr;
    PluginUI* fileButtons = nullptr;
    PluginUI* timeLineControls = nullptr;

private:
    void createPages();
    void registerRoutes();
    void registerCoreRoutes();
    void registerNotificationRoutes();
    void embedMidiOutputPanel();
    void showPendingNotices();
    void showNextNotice();

    TV2EngineControl& engineControl;

    juce::VBlankAttachment refreshAttachment; // stopped first by the destructor
    FrameRefresh frameRefresh;

    UiEventRoutes uiRoutes;
    EditorMessageRoutes messageRoutes;

    std::unique_ptr<PluginUI> mainUI;
    std::unique_ptr<VrnDialogWindow> dialog;
    std::unique_ptr<PageNavigator> navigation;
    std::unique_ptr<EditorWidgets> widgets;
    std::unique_ptr<MobileStyleTextEditor> textForm;

    // After the main UI and the dialog: the bell leaves the main page first.
    std::unique_ptr<NotificationsFeature> notifications;

    EditorPages editorPages;

    std::vector<TV2FileManager::Notice> noticesToShow;
    bool showingNotice = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProjectAudioProcessorEditor)
};
