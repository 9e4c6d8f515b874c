// The video page: where the song's video is shown (its box, full size, an
// external display), the display pickers, and the page's commands.
#include "editor/MixerTestSupport.h"
#include "editor/TV2VideoWindow.h"
#include "editor/VideoPage.h"
#include "library/LocalMediaFile.h"
#include "media/TV2VideoPlayer.h"
#include "support/VideoWriter.h"
#include "widgets/VrnRollerBox.h"

namespace
{
using namespace editortest;
using testkit::pumpFor;
using testkit::pumpUntil;

class VideoPageTest : public MixerTest
{
protected:
    // The displays are replaced before the song is shown, so the pages are filled from one pretend
    // display and not from the desktop of the machine running the tests. The scratch folder has to
    // exist before a clip is written into it.
    void SetUp() override
    {
        MixerTest::SetUp();
        openWithSong();
        scratch().createDirectory();
        setDisplays (1);
        showSong();
    }

    /** The desktop seen by the page: count displays side by side, 1920 x 1080 each. */
    void setDisplays (int count)
    {
        // The page calls this function whenever it needs the displays, long after setDisplays has
        // returned, so count is captured by value. Replacing it doesn't refresh the page; that
        // takes a later call into the page.
        videoPage().displayAreas = [count]
        {
            juce::Array<juce::Rectangle<int>> areas;
            for (int i = 0; i < count; ++i)
                areas.add ({ 1920 * i, 0, 1920, 1080 });
            return areas;
        };
    }

    juce::File writeClip (const juce::String& name = "clip.mp4")
    {
        const auto file = scratch().getChildFile (name);
        juce::String error;
        // EXPECT and not ASSERT, because an ASSERT can't be used in a function that returns a
        // value. The test goes on after a failed write, with the writer's error in the log.
        EXPECT_TRUE (testvideo::write (file, {}, &error)) << error;
        return file;
    }

    VideoPage& videoPage() const { return *pages().video; }
    TV2VideoPlayer& player() const { return *processor->videoPlayer; }
    // The ID has to name a roller box in the editor, since the result of the cast is dereferenced
    // at once.
    VrnRollerBox& roller (const juce::String& id) const
    {
        return *dynamic_cast<VrnRollerBox*> (ui().getChildComponentByID (id));
    }
    juce::StringArray rollerTexts (const juce::String& id) const
    {
        juce::StringArray texts;
        for (const auto& item : roller (id).getItems())
            texts.add (item.text);
        return texts;
    }
    bool visible (const juce::String& id) const { return ui().getChildComponentByID (id)->isVisible(); }
    juce::String infoLabel() const
    {
        return dynamic_cast<juce::Label*> (ui().getChildComponentByID ("lbl_VideoEdit_Info"))->getText();
    }
    float editVideoAlpha() const { return ui().getChildComponentByID ("btn_Main_EditVideo")->getAlpha(); }
};
} // namespace

TEST_F (VideoPageTest, ThePickersListTheDisplaysAndSelectTheSongsClamped)
{
    // Display numbers count from 0 and are clamped to the displays there are: with three, 5
    // selects 2 and -2 selects 0; with one, both pickers select 0. The labels count from 1.
    const struct { int displays, videoDisplay, karaokeDisplay, videoSelected, karaokeSelected; } cases[] = {
        { 2, 1, 0, 1, 0 },
        { 3, 5, -2, 2, 0 },
        { 1, 1, 1, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.displays);
        setDisplays (c.displays);
        song->videoDisplay = c.videoDisplay;
        song->karaokeDisplaySelect = c.karaokeDisplay;
        // This call comes first because it makes the pages read the displays again. The stored
        // count and the pickers checked below would otherwise still be those of the case before.
        EXPECT_EQ (pages().midiFile->getNumberOfDisplays(), c.displays);
        EXPECT_EQ (videoPage().numberOfDisplays, c.displays);

        juce::StringArray expected;
        for (int i = 1; i <= c.displays; ++i)
            expected.add ("Display # " + juce::String (i));
        EXPECT_EQ (rollerTexts ("btn_VideoEdit_DisplaySelect"), expected);
        EXPECT_EQ (rollerTexts ("btn_MidifileEdit_DisplaySelect"), expected);
        EXPECT_EQ (roller ("btn_VideoEdit_DisplaySelect").getSelectedID(), c.videoSelected);
        EXPECT_EQ (roller ("btn_MidifileEdit_DisplaySelect").getSelectedID(), c.karaokeSelected);

        // Choosing a display makes sense only when there is more than one, so these controls are
        // hidden with a single display.
        for (auto* id : { "btn_VideoEdit_Enable", "btn_VideoEdit_DisplaySelect", "btn_MidifileEdit_ExtScreen",
                          "btn_MidifileEdit_DisplaySelect" })
            EXPECT_EQ (visible (id), c.displays > 1) << id;
    }
}

TEST_F (VideoPageTest, TheVideoGoesToItsBoxFullSizeAndBackOnADoubleClick)
{
    song->videoURL = juce::URL (writeClip());
    operate ("btn_Main_EditVideo", 0.0);
    EXPECT_EQ (shownPage(), "panel_video");
    EXPECT_EQ (player().getParentComponent(), page ("panel_video"));
    // The video's box on the page is 16:9: 848 x 9 / 16 is 477.
    EXPECT_EQ (player().getBounds(), juce::Rectangle<int> (88, 160, 848, 477));
    // The clip is loaded in the background, so its name and length appear only after messages have
    // been pumped. The default clip lasts two seconds.
    EXPECT_TRUE (pumpUntil ([&] { return infoLabel() == "clip.mp4 (00:00:02.00)"; }, 10000));
    EXPECT_EQ (editVideoAlpha(), 1.0f);

    // In its box a double click does nothing.
    player().onDoubleClick();
    EXPECT_EQ (player().getParentComponent(), page ("panel_video"));

    song->modified = false;
    // Sets the button on, so that its return to 0.0 shows that full size switches the external
    // choice off. Full size is a matter of the view, so the song must not become modified by it.
    ui().Update ("btn_VideoEdit_Enable", 1.0);
    operate ("btn_VideoEdit_BoxSize", 0.0);
    EXPECT_EQ (player().getParentComponent(), &ui());
    EXPECT_EQ (player().getBounds(), ui().getLocalBounds());
    EXPECT_EQ (ui().GetValue ("btn_VideoEdit_Enable"), 0.0);
    EXPECT_FALSE (song->modified);
    EXPECT_TRUE (videoPage().videoFullSize);

    player().onDoubleClick();
    EXPECT_EQ (player().getParentComponent(), page ("panel_video"));
    EXPECT_EQ (player().getBounds(), juce::Rectangle<int> (88, 160, 848, 477));
}

TEST_F (VideoPageTest, WithTwoDisplaysTheVideoFillsTheExternalWindowWhichStaysWhenItComesBack)
{
    song->videoURL = juce::URL (writeClip());
    setDisplays (2);
    // The song may carry a display number from a bigger desktop; with two displays, 3 means the
    // one at index 1.
    song->videoDisplay = 3; // clamped to the second display
    operate ("btn_VideoEdit_Enable", 1.0);
    EXPECT_TRUE (song->videoEnable);
    EXPECT_TRUE (song->modified);

    auto* window = videoPage().getExternalWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getContentComponent(), &player());
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getTitleBarHeight(), 0);
    EXPECT_FALSE (window->isResizable());

    // Full size in the main window: the external window stays, empty.
    operate ("btn_VideoEdit_BoxSize", 0.0);
    EXPECT_EQ (player().getParentComponent(), &ui());
    // The same pointer as before: the window is kept and only its content is taken out, so it can
    // be used again without being made anew.
    ASSERT_EQ (videoPage().getExternalWindow(), window);
    EXPECT_EQ (window->getContentComponent(), nullptr);
    EXPECT_FALSE (song->videoEnable);

    // A close request hides it; the next external choice shows it again.
    window->closeButtonPressed();
    EXPECT_FALSE (window->isVisible());
    operate ("btn_VideoEdit_Enable", 1.0);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getContentComponent(), &player());

    // The second display gone: the video comes back to its page, the window
    // is deleted and the song's external choice reset.
    setDisplays (1);
    // ShowVideo reads the displays again and deletes the window, so the window pointer must not be
    // used from here on; the checks below ask the page instead.
    videoPage().ShowVideo (true, false);
    EXPECT_EQ (videoPage().getExternalWindow(), nullptr);
    EXPECT_EQ (player().getParentComponent(), page ("panel_video"));
    EXPECT_FALSE (song->videoEnable);
    EXPECT_EQ (song->videoDisplay, 0);
    EXPECT_FALSE (visible ("btn_VideoEdit_Enable"));
}

TEST_F (VideoPageTest, TheExternalChoiceGivesWayToTheKaraokeAndFollowsTheGlobalOption)
{
    setDisplays (2);
    // Karaoke and video share the one external window, and the karaoke has it. The video's choice
    // is turned down with a single message, and both the song's flag and the button go back to
    // off.
    song->karaokeExtScreen = true;
    operate ("btn_VideoEdit_Enable", 1.0);
    EXPECT_EQ (boxes.messages, juce::StringArray ({ "EXTERNAL WINDOW" }));
    EXPECT_FALSE (song->videoEnable);
    EXPECT_EQ (ui().GetValue ("btn_VideoEdit_Enable"), 0.0);
    EXPECT_EQ (videoPage().getExternalWindow(), nullptr);

    // Always external: whatever the song says, on the option's display.
    song->karaokeExtScreen = false;
    processor->SetGlobalOption ("VideoGlobal_AlwaysExt", "1");
    processor->SetGlobalOption ("VideoGlobal_ExtDisplay", "1");
    // The song's own videoEnable is still false here, so it is the global option alone that opens
    // the window and switches the button on.
    videoPage().ShowVideo (false, false);
    ASSERT_NE (videoPage().getExternalWindow(), nullptr);
    EXPECT_EQ (videoPage().getExternalWindow()->getContentComponent(), &player());
    EXPECT_EQ (ui().GetValue ("btn_VideoEdit_Enable"), 1.0);

    // With one display the option has no effect.
    setDisplays (1);
    videoPage().ShowVideo (false, false);
    EXPECT_EQ (player().getParentComponent(), page ("panel_video"));
}

TEST_F (VideoPageTest, AddRemoveAndLoopChangeTheSongsVideo)
{
    for (const auto& [id, text] : { std::pair<const char*, const char*> { "btn_VideoEdit_Add", "Add Video" },
                                    { "btn_VideoEdit_Remove", "Remove" },
                                    { "btn_VideoEdit_Loop", "Loop" } })
    {
        auto* button = dynamic_cast<juce::Button*> (ui().getChildComponentByID (id));
        ASSERT_NE (button, nullptr) << id;
        EXPECT_EQ (button->getButtonText(), text) << id;
    }

    const auto clip = writeClip ("stage.mp4");
    juce::File offeredFolder;
    // Stands in for the file dialog and answers at once, inside the button's call: first with an
    // empty file, as a cancelled dialog does, then with the clip. The checks between the two
    // answers show that cancelling leaves the song alone.
    videoPage().chooseFile = [&] (const juce::File& start, std::function<void (const juce::File&)> chosen)
    {
        offeredFolder = start;
        chosen (juce::File()); // cancelled: nothing changes
        EXPECT_TRUE (song->videoURL.isEmpty());
        EXPECT_FALSE (song->modified);
        chosen (clip);
    };
    song->modified = false;
    operate ("btn_VideoEdit_Add", 0.0);
    EXPECT_EQ (localMediaFile (song->videoURL), clip);
    EXPECT_TRUE (song->modified);
    // The folder of the chosen file is remembered, not the file itself.
    EXPECT_EQ (processor->GetGlobalOption ("lastVideoFilesDirectory", {}), scratch().getFullPathName());
    EXPECT_TRUE (pumpUntil ([&] { return player().getInfoText().startsWith ("stage.mp4 ("); }, 10000));

    // The loop setting has to reach both the song, which keeps it, and the player, which uses it
    // now.
    operate ("btn_VideoEdit_Loop", 1.0);
    EXPECT_TRUE (song->videoLoop);
    EXPECT_TRUE (player().loopVideo);

    // Answered after another song with a video was chosen (from the MIDI
    // map, while the question was open): the question was about this song,
    // and neither loses its video.
    auto& other = processor->setLists.getLast().songs.add (*song);
    other.ID = 2;
    other.UUID = juce::Uuid().toString();
    operate ("btn_VideoEdit_Remove", 0.0);
    ASSERT_EQ (boxes.questions, juce::StringArray ({ "REMOVE VIDEO?" }));
    // Selecting the other song and rebuilding the mixer happen while the question is still open,
    // so the yes that follows arrives with the wrong song in front.
    processor->selectSongByID (2);
    mixer().CreateMixer();
    boxes.answer (true);
    EXPECT_FALSE (other.videoURL.isEmpty());
    EXPECT_FALSE (song->videoURL.isEmpty());
    processor->selectSongByID (song->ID);
    mixer().CreateMixer();
    // Answered questions stay in the list, so it is emptied for the next check to see just the new
    // one.
    boxes.questions.clear();

    song->modified = false;
    operate ("btn_VideoEdit_Remove", 0.0);
    ASSERT_EQ (boxes.questions, juce::StringArray ({ "REMOVE VIDEO?" }));
    boxes.answer (true);
    EXPECT_TRUE (song->videoURL.isEmpty());
    EXPECT_TRUE (song->modified);
    EXPECT_EQ (player().getInfoText(), "No Video.");
    EXPECT_EQ (editVideoAlpha(), 0.2f);

    // Without a video there is nothing to confirm.
    operate ("btn_VideoEdit_Remove", 0.0);
    // Still the one question from the removal above: the second press asked nothing.
    EXPECT_EQ (boxes.questions.size(), 1);
}

TEST_F (VideoPageTest, APlaybackFailureForgetsTheVideoWithAWarning)
{
    song->videoURL = juce::URL (writeClip());
    videoPage().ShowVideo (false, false);
    song->modified = false;
    // Calls the player's error callback directly, in place of a real failure. Unlike Remove, this
    // drops the video without marking the song as modified, so the failure alone leaves no unsaved
    // change behind.
    player().onError ("The video stopped.");
    EXPECT_TRUE (song->videoURL.isEmpty());
    EXPECT_FALSE (song->modified);
    EXPECT_EQ (player().getInfoText(), "No Video.");
    EXPECT_EQ (boxes.messages, juce::StringArray ({ "VIDEO" }));
}

TEST_F (VideoPageTest, WithoutAPlayerTheButtonsDoNothing)
{
    const auto before = shownPage();
    // The player is moved out, not destroyed, so the component stays alive while the processor has
    // none. It goes back at the end so that the fixture is torn down with its player in place.
    auto held = std::move (processor->videoPlayer);
    // Every button is operated with 1.0, so a handler that ran without a player would leave the
    // enable or loop flag set.
    for (auto* id : { "btn_VideoEdit_close", "btn_VideoEdit_Add", "btn_VideoEdit_Remove", "btn_VideoEdit_Enable",
                      "btn_VideoEdit_DisplaySelect", "btn_VideoEdit_BoxSize", "btn_VideoEdit_Loop" })
        operate (id, 1.0);
    EXPECT_EQ (shownPage(), before);
    EXPECT_FALSE (song->modified);
    EXPECT_FALSE (song->videoEnable);
    EXPECT_FALSE (song->videoLoop);
    processor->videoPlayer = std::move (held);
}

// The song's video follows the transport: it plays with the song and shows
// the frame at a new position while stopped.
TEST_F (VideoPageTest, TheSongsVideoFollowsTheTransport)
{
    addTrack ("Long", 0, stem ("long.wav", 4.0));
    song->videoURL = juce::URL (writeClip());
    showSong();
    operate ("btn_Main_EditVideo", 0.0);
    auto& video = player().getVideoComponent();
    // The video's player is made in the background and must exist before the position is changed,
    // or there would be no frame to look for.
    ASSERT_TRUE (pumpUntil ([&] { return video.hasPlayer(); }, 10000));

    processor->setPlayPosition (1.0);
    // Position 1.0 has to show frame 25, which is 25 frames a second counted from 0. The transport
    // is stopped, so the new position alone brings the frame.
    EXPECT_TRUE (pumpUntil ([&] { return testvideo::frameNumberIn (video.getCurrentFrame()) == 25; }));

    processor->Transport (true);
    // The player's own state follows the transport at once, while the video component starts and
    // stops a little later and has to be waited for.
    EXPECT_TRUE (player().isPlaying());
    EXPECT_TRUE (pumpUntil ([&] { return video.isPlaying(); }));
    processor->Transport (false);
    EXPECT_TRUE (pumpUntil ([&] { return ! video.isPlaying(); }));
}
