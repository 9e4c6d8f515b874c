#pragma once

#include "editor/EditorFeature.h"

#include <functional>
#include <memory>

class TV2VideoPlayer;
class TV2VideoWindow;
namespace TV2DataSets { struct SongStructure; }

/** The video page: the song's video in its box, at full size over the main
    user interface or full screen on another display; and the editor's
    displays: their count, the display pickers and the one external window,
    which the karaoke view also uses. Owned by the editor; message thread only. */
class VideoPage : public EditorFeature
{
public:
    explicit VideoPage (PluginProjectAudioProcessorEditor& owner);
    ~VideoPage() override;

    void attach (EditorWidgets& widgets) override;
    void registerRoutes (UiEventRoutes& ui, EditorMessageRoutes& messages) override;

    /** Loads the current song's video into the player and places it: on the
        display the song (or the global options) chooses when `external` and
        there are two displays or more, else over the whole main user
        interface (`fullSize`) or in its box on the video page. */
    void ShowVideo (bool external, bool fullSize);

    /** The video chooser for the current song (the "Add Video" button). */
    void chooseVideoFile();

    /** The last fullSize given to ShowVideo: a rebuilt mixer keeps it. */
    bool videoFullSize = false;

    /** The box of the video on its page. */
    static juce::Rectangle<int> videoBox() { return { 88, 160, 848, 477 }; }

    //==============================================================================
    // Displays and the external window (shared with the karaoke view)

    /** Counts the desktop's displays (numberOfDisplays), shows the external
        choices of the video and MIDI-file pages only with two or more,
        refills both display pickers ("Display # 1", ... with the 0-based
        index as id) and selects the current song's displays in them. */
    int getNumberOfDisplays();

    /** The displays at the last getNumberOfDisplays. */
    int numberOfDisplays = 1;

    /** The smaller of the index and the last display; 0 for a negative one. */
    int clampDisplayIndex (int index) const noexcept;

    /** Puts the view full screen on the display (clamped index) inside the
        external window, created when there is none; the view is not owned
        by the window and replaces what it showed. */
    void showOnExternalDisplay (juce::Component& view, int displayIndex);

    /** The window shows this view on the display with this (clamped) index. */
    bool externalWindowShows (const juce::Component& view, int displayIndex) const;

    /** Takes the view out of the external window when the window shows it;
        the window stays where it is, empty. */
    void releaseFromExternalWindow (juce::Component& view);

    /** The external window, or nullptr before its first use. */
    TV2VideoWindow* getExternalWindow() const noexcept { return videoWindow.get(); }
    void deleteExternalWindow();

    /** The areas of the desktop's displays, in its order; tests replace it. */
    std::function<juce::Array<juce::Rectangle<int>>()> displayAreas;

    /** Asks for a video file and calls back with the choice (File() when
        cancelled); the editor's chooser by default, replaced in tests. */
    std::function<void (const juce::File& start, std::function<void (const juce::File&)>)> chooseFile;

private:
    TV2VideoPlayer* player() const;
    void placeInMainWindow (TV2VideoPlayer& video, bool fullSize);
    void videoFailed (const juce::String& error);
    void removeVideo (const juce::String& songUUID);
    void setEditVideoAlpha (const TV2DataSets::SongStructure& song);

    std::unique_ptr<TV2VideoWindow> videoWindow;

    JUCE_DECLARE_NON_COPYABLE (VideoPage)
};
