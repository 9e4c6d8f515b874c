/*
 * Moves the one video player component between its page, the whole main UI and a single external
 * window, and keeps the song's video settings and the widgets in step. Button events change the
 * current song and mostly end in ShowVideo, which counts the displays, places the player and then
 * loads the song's video. The display count has to be refreshed before an index is clamped,
 * because clamping uses the stored count. The external window only borrows its content and is
 * shared with the karaoke view, so views are released from it and not deleted with it.
 */
#include "editor/VideoPage.h"

#include "editor/EditorPages.h"
#include "editor/MidiFilePage.h"
#include "editor/MixerPage.h"
#include "editor/PageNavigation.h"
#include "editor/PluginEditor.h"
#include "editor/TV2VideoWindow.h"
#include "engine/TV2EngineControl.h"
#include "library/LocalMediaFile.h"
#include "library/TV2DataSets.h"
#include "media/TV2VideoPlayer.h"
#include "ui/PluginUI.h"
#include "widgets/VrnDialogWindow.h"
#include "widgets/VrnRollerBox.h"

VideoPage::VideoPage (PluginProjectAudioProcessorEditor& owner) : EditorFeature (owner)
{
    displayAreas = []
    {
        juce::Array<juce::Rectangle<int>> areas;
        // totalArea is the whole display, including space the system keeps for its own bars, which
        // full-screen video should cover.
        for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
            areas.add (display.totalArea);
        return areas;
    };

    chooseFile = [this] (const juce::File& start, std::function<void (const juce::File&)> chosen)
    {
        editor.fileChooser.launch ({ "Select Video File", start, "*", VrnFileChooser::Mode::openFile },
                                   VrnFileChooser::firstFile (std::move (chosen)));
    };
}

VideoPage::~VideoPage()
{
    // The player belongs to the processor and outlives this editor: it keeps
    // no call into the editor, and leaves the external window before it goes.
    if (auto* video = player())
    {
        video->onDoubleClick = nullptr;
        video->onInfoText = nullptr;
        video->onError = nullptr;
        releaseFromExternalWindow (*video);
    }
    // Any view still in the window was set as non-owned content, so deleting the window leaves
    // that view alive.
    videoWindow.reset();
}

TV2VideoPlayer* VideoPage::player() const { return engine().getVideoPlayer(); }

void VideoPage::attach (EditorWidgets& widgets)
{
    widgets.find<VrnRollerBox> ("btn_VideoEdit_DisplaySelect");
    widgets.find<juce::Component> ("btn_VideoEdit_Enable");
    widgets.find<juce::Label> ("lbl_VideoEdit_Info");
}

/*  The video page's row of the widget-event chain: nothing without a video
    player; every entry but close needs a current song. */
void VideoPage::registerRoutes (UiEventRoutes& routes, EditorMessageRoutes& messages)
{
    // Looks up the song when the event arrives, not when the route is registered, so the action
    // gets the song that is current at that moment. Without one, the event does nothing.
    const auto withSong = [this] (std::function<void (TV2DataSets::SongStructure&, const UiEvent&)> action)
    {
        return [this, action] (const UiEvent& e)
        {
            if (auto* song = engine().getCurrentSong())
                action (*song, e);
        };
    };
    const auto modified = [this] (TV2DataSets::SongStructure& song) { pages().mixer->SetSongAsModified (song); };

    const auto closeButton = SuffixBranch (Chain::next).on ("close", [this] (const UiEvent&) { navigation().tabBack(); });
    auto buttons = SuffixBranch (Chain::next)
                       .on ("Add", withSong ([this] (auto&, auto&) { chooseVideoFile(); }))
                       .on ("Remove", withSong ([this] (TV2DataSets::SongStructure& song, auto&)
                       {
                           if (song.videoURL.isEmpty())
                               return;
                           // The UUID is copied into the callback because the song reference may
                           // no longer be valid, or current, when the answer comes.
                           dialog().Open (VrnDialogWindow::question, "REMOVE VIDEO?",
                                          "Are you sure you want to remove the Video?",
                                          [this, uuid = song.UUID] (bool ok) { if (ok) removeVideo (uuid); }, true);
                       }))
                       .on ("Enable", withSong ([this, modified] (TV2DataSets::SongStructure& song, const UiEvent& e)
                       {
                           song.videoEnable = e.value > 0;
                           // ShowVideo runs before the song is marked, because it can set
                           // videoEnable back to false when the karaoke output holds the external
                           // window.
                           ShowVideo (e.value > 0, false);
                           modified (song);
                       }))
                       .on ("DisplaySelect", withSong ([this, modified] (TV2DataSets::SongStructure& song, const UiEvent& e)
                       {
                           // The picker's item IDs are the 0-based display indexes, so the value
                           // is stored as it is.
                           song.videoDisplay = (int) e.value;
                           ShowVideo (song.videoEnable, false);
                           modified (song);
                       }))
                       .on ("BoxSize", withSong ([this] (TV2DataSets::SongStructure& song, const UiEvent& e)
                       {
                           song.videoEnable = e.value > 0;
                           ui().Update ("btn_VideoEdit_Enable", 0.0, juce::dontSendNotification);
                           ShowVideo (false, true);
                       }))
                       .on ("Loop", withSong ([this, modified] (TV2DataSets::SongStructure& song, const UiEvent& e)
                       {
                           song.videoLoop = e.value > 0;
                           // Set on the player directly, without ShowVideo, so the video is
                           // neither placed nor loaded again. The route below has already ruled
                           // out a missing player.
                           player()->loopVideo = e.value > 0;
                           modified (song);
                       }));

    routes.addPrefix (UiRow::videoButtons, "btn_VideoEdit", [this, closeButton, buttons] (const UiEvent& e)
    {
        if (player() == nullptr)
            return Chain::stop;
        // Close is tried before the song is checked, so the page can be left with no song loaded.
        if (closeButton (e) == Chain::stop)
            return Chain::stop;
        return engine().getCurrentSong() == nullptr ? Chain::stop : buttons (e);
    });

    messages.add (EditorMessage::ResumeVideo, [this] (const juce::String&)
    {
        // Acts only while the video page is open and the player holds a video; the video then
        // returns to its box.
        if (auto* video = player(); video != nullptr && navigation().getCurrentPageID() == "panel_video"
                                    && video->getVideoComponent().hasPlayer())
            ShowVideo (false, false);
    });
}

void VideoPage::setEditVideoAlpha (const TV2DataSets::SongStructure& song)
{
    // The alpha only shows whether the song has a video: 0.2 without, 1 with. The button is not
    // disabled.
    if (auto* button = ui().getChildComponentByID ("btn_Main_EditVideo"))
        button->setAlpha (song.videoURL.isEmpty() ? 0.2f : 1.0f);
}

// Works in a fixed order: settle whether and where to show externally, update the widgets, return
// early if the video is already there, place the component, then load. Does nothing without a
// player or a current song.
void VideoPage::ShowVideo (bool external, bool fullSize)
{
    auto* video = player();
    auto* song = engine().getCurrentSong();
    if (video == nullptr || song == nullptr)
        return;

    // There is one external window, and a song that sends karaoke to it keeps it. The request is
    // refused before anything is moved or loaded, and the enable button goes back to off.
    if (external && song->karaokeExtScreen)
    {
        dialog().Open (VrnDialogWindow::message, "EXTERNAL WINDOW", "External Windows is already busy for Karaoke output.",
                       nullptr, true);
        ui().Update ("btn_VideoEdit_Enable", 0.0, juce::dontSendNotification);
        song->videoEnable = false;
        return;
    }

    // Must come before clampDisplayIndex below, which reads the count this call stores.
    const auto displays = getNumberOfDisplays();
    ui().setLabelText ("lbl_VideoEdit_Info", video->getInfoText());
    videoFullSize = fullSize;
    auto displayIndex = song->videoDisplay;

    // With two or more displays, the global option overrides both the request and the song's own
    // display. Only the local variables change, so the song keeps its settings.
    if (displays > 1 && engine().GetGlobalOption ("VideoGlobal_AlwaysExt", "0") == "1")
    {
        displayIndex = engine().GetGlobalOption ("VideoGlobal_ExtDisplay", "1").getIntValue();
        external = true;
    }
    displayIndex = clampDisplayIndex (displayIndex);

    setEditVideoAlpha (*song);
    // Sent without notification, as the button's own route would call ShowVideo again.
    ui().Update ("btn_VideoEdit_Enable", external ? 1.0 : 0.0, juce::dontSendNotification);
    ui().Update ("btn_VideoEdit_Loop", song->videoLoop ? 1.0 : 0.0, juce::dontSendNotification);

    // Keeps a video that already fills the right display from being moved and reloaded.
    if (external && video->getVideoComponent().hasPlayer() && externalWindowShows (*video, displayIndex))
        return; // already there

    // Detaches the player only from the main UI or the video page. When its parent is the external
    // window, the placing code below deals with it. The null test also keeps a missing page from
    // matching a missing parent.
    if (auto* parent = video->getParentComponent();
        parent != nullptr && (parent == &ui() || parent == ui().getTabContentComponentByTabID ("panel_video")))
        parent->removeChildComponent (video);

    // With a single display, an external request falls back to the main window.
    if (! external || displays < 2)
        placeInMainWindow (*video, fullSize);
    else
        showOnExternalDisplay (*video, displayIndex);

    // Set before the load, so an error raised while loading already reaches the dialog.
    video->onError = [this] (const juce::String& error) { videoFailed (error); };

    auto& e = engine();
    // These callbacks capture the engine and not this page: the player outlives the editor, and
    // the destructor clears only the three "on" callbacks.
    video->LoadSetPlay (song->videoURL, [&e] { return e.getPlayPositionSeconds(); },
                        [&e] (double& rate, bool& play)
                        {
                            rate = e.getPlaySpeed();
                            play = e.isPlaying();
                        });
    video->onInfoText = [this] (const juce::String& text) { ui().setLabelText ("lbl_VideoEdit_Info", text); };

    // Handles a display that went away. With fewer than two displays the player was placed in the
    // main window above, so the external window can go, and the song returns to the first display.
    if (displays == 1 && videoWindow != nullptr)
    {
        deleteExternalWindow();
        song->videoEnable = false;
        song->videoDisplay = 0;
    }
}

void VideoPage::placeInMainWindow (TV2VideoPlayer& video, bool fullSize)
{
    // Empties the window first, so that it does not go on treating the player as its content after
    // the player gets a new parent.
    releaseFromExternalWindow (video);

    // A double click on the full-size video brings it back to its box.
    video.onDoubleClick = [this, &video]
    {
        // The bounds tell the two states apart: at full size they equal the UI's local bounds, in
        // the box they are videoBox(), and a double click there does nothing.
        if (video.getBounds() == ui().getLocalBounds())
            ShowVideo (false, false);
    };

    if (fullSize)
    {
        video.setBounds (ui().getLocalBounds());
        ui().addAndMakeVisible (video);
        // Passing false raises the video without taking the keyboard focus.
        video.toFront (false);
    }
    else if (auto* page = ui().getTabContentComponentByTabID ("panel_video"))
    {
        video.setBounds (videoBox());
        page->addAndMakeVisible (video);
    }
}

/*  A failure of the playing video: it is unloaded and the song forgets it
    (without being marked modified), with a warning. */
void VideoPage::videoFailed (const juce::String& error)
{
    if (auto* video = player())
        video->Unload();
    // With the URL emptied, a later ShowVideo does not try the failing file again.
    if (auto* song = engine().getCurrentSong())
        song->videoURL = juce::URL();
    dialog().Open (VrnDialogWindow::warning, "VIDEO", error, nullptr, true);
}

// The answer may come after another song was chosen: it is for the one asked about.
void VideoPage::removeVideo (const juce::String& songUUID)
{
    auto* song = engine().getCurrentSong();
    // Compares UUIDs, as the song object in use may have changed since the question was asked.
    if (song == nullptr || song->UUID != songUUID)
        return;
    song->videoURL = juce::URL();
    if (auto* video = player())
        video->Unload();
    setEditVideoAlpha (*song);
    pages().mixer->SetSongAsModified (*song);
}

void VideoPage::chooseVideoFile()
{
    if (engine().getCurrentSong() == nullptr)
        return;

    chooseFile (juce::File (editor.lastVideoFilesDirectory), [this] (const juce::File& chosen)
    {
        // The choice arrives later, so the song is looked up again and the file goes to the song
        // that is current then. An empty File means the chooser was cancelled.
        auto* song = engine().getCurrentSong();
        if (chosen == juce::File() || song == nullptr)
            return;

        editor.rememberFolder ("lastVideoFilesDirectory", chosen.getParentDirectory());
        song->videoURL = juce::URL (chosen);
        pages().mixer->SetSongAsModified (*song);
        ShowVideo (song->videoEnable, false);
    });
}

//==============================================================================
int VideoPage::getNumberOfDisplays()
{
    const auto areas = displayAreas();
    // Kept at 1 or more even for an empty display list, so that index 0 stays valid for clamping.
    numberOfDisplays = juce::jmax (1, areas.size());

    auto* song = engine().getCurrentSong();
    // Brings one page's enable button and display picker up to date. Widgets that are not found
    // are skipped.
    const auto refresh = [this, song] (const char* enable, const char* picker, int songDisplay)
    {
        if (auto* widget = ui().getChildComponentByID (enable))
            widget->setVisible (numberOfDisplays > 1);
        auto* roller = dynamic_cast<VrnRollerBox*> (ui().getChildComponentByID (picker));
        if (roller == nullptr)
            return;
        roller->setVisible (numberOfDisplays > 1);
        roller->clear();
        for (int i = 0; i < numberOfDisplays; ++i)
            roller->addItem ("Display # " + juce::String (i + 1), i, i);
        // A song saved with display index 2 selects 1 on a desktop with two displays, while the
        // song's own value stays. Notifying would run the picker's route, which leads through
        // ShowVideo back to here.
        if (song != nullptr)
            roller->setSelectedId (clampDisplayIndex (songDisplay), juce::dontSendNotification);
    };

    refresh ("btn_VideoEdit_Enable", "btn_VideoEdit_DisplaySelect", song != nullptr ? song->videoDisplay : 0);
    refresh ("btn_MidifileEdit_ExtScreen", "btn_MidifileEdit_DisplaySelect",
             song != nullptr ? song->karaokeDisplaySelect : 0);
    return numberOfDisplays;
}

int VideoPage::clampDisplayIndex (int index) const noexcept
{
    return index < 0 ? 0 : juce::jmin (index, numberOfDisplays - 1);
}

void VideoPage::showOnExternalDisplay (juce::Component& view, int displayIndex)
{
    if (videoWindow == nullptr)
        videoWindow = std::make_unique<TV2VideoWindow>();

    // The false keeps the window from resizing to its content, since the bounds are set from the
    // display below.
    videoWindow->setContentNonOwned (&view, false);
    videoWindow->setVisible (true);

    const auto areas = displayAreas();
    const auto index = clampDisplayIndex (displayIndex);
    // The display list is read afresh and may be shorter than the stored count, so the index is
    // tested before use.
    videoWindow->setBounds (index < areas.size() ? areas[index] : juce::Rectangle<int>());
    // Comes after the bounds, because full screen fills the display the window is on.
    videoWindow->setFullScreen (true);
}

bool VideoPage::externalWindowShows (const juce::Component& view, int displayIndex) const
{
    if (videoWindow == nullptr || videoWindow->getContentComponent() != &view)
        return false;
    const auto areas = displayAreas();
    const auto index = clampDisplayIndex (displayIndex);
    // Bounds that no longer match, as after a change of resolution, count as not shown, which
    // makes ShowVideo place the view again.
    return index < areas.size() && videoWindow->getBounds() == areas[index];
}

void VideoPage::releaseFromExternalWindow (juce::Component& view)
{
    // The test keeps the release of one view from clearing another that has since taken over the
    // window.
    if (videoWindow != nullptr && videoWindow->getContentComponent() == &view)
        videoWindow->clearContentComponent();
}

void VideoPage::deleteExternalWindow()
{
    videoWindow.reset();
}
