// The external window on a real second screen: the suite runs this test
// again in a child process under an X server of two screens joined by
// Xinerama, where the desktop lists two displays.
#include "editor/MixerTestSupport.h"
#include "editor/TV2VideoWindow.h"
#include "editor/VideoPage.h"
#include "media/TV2VideoPlayer.h"

namespace
{
constexpr auto childFlag = "TOVRANA_TWO_SCREENS_CHILD";

class VideoTwoScreens : public editortest::MixerTest {};
} // namespace

TEST_F (VideoTwoScreens, TheVideoFillsTheChosenSecondScreen)
{
    if (juce::SystemStats::getEnvironmentVariable (childFlag, {}).isEmpty())
    {
        if (! juce::File ("/usr/bin/xvfb-run").existsAsFile())
            GTEST_SKIP() << "xvfb-run is not installed";

        juce::ChildProcess child;
        const juce::StringArray command { "env", juce::String (childFlag) + "=1", "xvfb-run", "-a", "-s",
                                          "-screen 0 1024x768x24 -screen 1 800x600x24 +xinerama",
                                          testkit::testExecutable().getFullPathName(),
                                          "--gtest_filter=VideoTwoScreens.*" };
        ASSERT_TRUE (child.start (command));
        const auto output = child.readAllProcessOutput();
        child.waitForProcessToFinish (60000);
        EXPECT_EQ (child.getExitCode(), 0u) << output;
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
        return;
    }

    const auto& displays = juce::Desktop::getInstance().getDisplays().displays;
    ASSERT_EQ (displays.size(), 2);

    openWithSong();
    song->videoDisplay = 1;
    showSong();
    auto& videoPage = *pages().video;
    EXPECT_EQ (videoPage.getNumberOfDisplays(), 2);
    EXPECT_TRUE (ui().getChildComponentByID ("btn_VideoEdit_Enable")->isVisible());

    operate ("btn_VideoEdit_Enable", 1.0);
    auto* window = videoPage.getExternalWindow();
    ASSERT_NE (window, nullptr);
    testkit::pumpFor (300);
    EXPECT_EQ (window->getContentComponent(), processor->videoPlayer.get());
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isVisible());
    EXPECT_FALSE (window->getBounds().isEmpty());
    EXPECT_EQ (processor->videoPlayer->getBounds(), window->getLocalBounds()) << "no title bar, no border";
    EXPECT_EQ (processor->videoPlayer->getParentComponent(), window);

    // Back to the page: the window stays, empty.
    operate ("btn_VideoEdit_Enable", 0.0);
    EXPECT_EQ (videoPage.getExternalWindow(), window);
    EXPECT_EQ (window->getContentComponent(), nullptr);
    EXPECT_EQ (processor->videoPlayer->getParentComponent(), page ("panel_video"));
}
