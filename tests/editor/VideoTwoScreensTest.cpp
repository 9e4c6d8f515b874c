// The external window on a real second screen: the suite runs each test
// again in a child process under an X server of two screens joined by
// Xinerama (tests/support/two_screens.sh), where the desktop lists two
// displays. Under Xorg's dummy driver they lie side by side and the window's
// place is checked; under Xvfb both start at 0,0 and the framework reports
// the second one's area as empty, so only the window and its content are.
#include "editor/MidiFilePage.h"
#include "editor/MixerTestSupport.h"
#include "editor/TV2VideoWindow.h"
#include "editor/VideoPage.h"
#include "media/TV2VideoPlayer.h"
#include "support/MidiFixtures.h"
#include "support/SpawnedProcess.h"
#include "widgets/HighlightTextComponent.h"

namespace
{
constexpr auto childFlag = "TOVRANA_TWO_SCREENS_CHILD";

class VideoTwoScreens : public editortest::MixerTest
{
protected:
    /** In the parent: runs this test in the child and checks it passed
        (true: the parent is done). In the child: false, the test goes on. */
    static bool ranInChild()
    {
        if (juce::SystemStats::getEnvironmentVariable (childFlag, {}).isNotEmpty())
            return false;

        // The script ends with the test program's exit status (128 plus the
        // signal's number when a signal, a sanitizer's too, ended it).
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto outputFile = juce::File::createTempFile (".txt");
        juce::String output;
        {
            testkit::SpawnedProcess child ("/bin/bash",
                                           { TOVRANA_TWO_SCREENS, testkit::testExecutable().getFullPathName().toStdString(),
                                             std::string ("--gtest_filter=VideoTwoScreens.") + test->name() },
                                           { std::string (childFlag) + "=1" }, outputFile.getFullPathName().toStdString());
            EXPECT_TRUE (child.started());
            EXPECT_TRUE (child.waitForEnd (60000));
            output = outputFile.loadFileAsString();
            EXPECT_EQ (child.exitCode(), 0) << output;
        }
        outputFile.deleteFile();
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
        return true;
    }

    /** The window covers the second display, where the desktop gives its area. */
    static void expectOnSecondDisplay (const juce::Component& window)
    {
        const auto second = juce::Desktop::getInstance().getDisplays().displays[1].totalArea;
        if (! second.isEmpty())
            EXPECT_EQ (window.getScreenBounds(), second);
    }
};
} // namespace

TEST_F (VideoTwoScreens, TheVideoFillsTheChosenSecondScreen)
{
    if (ranInChild())
        return;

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
    expectOnSecondDisplay (*window);

    // Back to the page: the window stays, empty.
    operate ("btn_VideoEdit_Enable", 0.0);
    EXPECT_EQ (videoPage.getExternalWindow(), window);
    EXPECT_EQ (window->getContentComponent(), nullptr);
    EXPECT_EQ (processor->videoPlayer->getParentComponent(), page ("panel_video"));
}

TEST_F (VideoTwoScreens, TheKaraokeFillsTheSecondScreenWhileTheSongPlays)
{
    if (ranInChild())
        return;

    ASSERT_EQ (juce::Desktop::getInstance().getDisplays().displays.size(), 2);

    openWithSong();
    auto lyric = [] (const char* text, double tick)
    { return testkit::at (juce::MidiMessage::textMetaEvent (5, text), tick); };
    const auto file = testkit::writeMidiFile (
        scratch().getChildFile ("Lyrics.mid"),
        testkit::midiFileBytes ({ testkit::midiTrack ({ lyric ("Hello ", 0), lyric ("world\r", 480), lyric ("Again\r", 7680) }) }));
    song->midifileURL = juce::URL (file);
    song->karaokeExtScreen = true;
    song->karaokeDisplaySelect = 1;
    showSong();

    auto* window = pages().video->getExternalWindow();
    ASSERT_NE (window, nullptr);
    auto* view = pages().midiFile->getKaraokeView();
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (window->getContentComponent(), view);
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isVisible());
    EXPECT_FALSE (window->getBounds().isEmpty());
    EXPECT_EQ (view->getBounds(), window->getLocalBounds());
    expectOnSecondDisplay (*window);

    // Played past the second syllable, the main window's refresh writes the
    // line there with both syllables lit.
    processor->setPlayPosition (0.0);
    processor->Transport (true);
    for (int block = 0; block < 1000 && processor->getPlayPositionSeconds() < 0.6; ++block)
        render();
    processor->Transport (false);
    ASSERT_GE (processor->getPlayPositionSeconds(), 0.6);
    ASSERT_TRUE (editor->getFrameRefresh().run (1.0e6));
    EXPECT_EQ (view->text, "Hello world");
    EXPECT_EQ (view->highlightEnd, 11);
    testkit::pumpFor (300);

    // Drawn: the whole line in the highlight colour, nothing in the other.
    const auto picture = view->createComponentSnapshot (view->getLocalBounds());
    int lit = 0, unlit = 0;
    for (int y = 0; y < picture.getHeight(); y += 2)
        for (int x = 0; x < picture.getWidth(); x += 2)
        {
            const auto pixel = picture.getPixelAt (x, y);
            lit += pixel.getRed() > 200 && pixel.getGreen() > 180 && pixel.getBlue() < 160 ? 1 : 0;
            unlit += pixel.getRed() > 200 && pixel.getBlue() > 200 ? 1 : 0;
        }
    EXPECT_EQ (unlit, 0);
    EXPECT_GT (lit, 50);

    // The first display chosen on the MIDI-file page: a new view goes there.
    operate ("btn_MidifileEdit_DisplaySelect", 0.0);
    ASSERT_EQ (pages().video->getExternalWindow(), window);
    EXPECT_EQ (window->getContentComponent(), pages().midiFile->getKaraokeView());
    if (const auto first = juce::Desktop::getInstance().getDisplays().displays[0].totalArea; ! first.isEmpty())
        EXPECT_EQ (window->getScreenBounds(), first);
}
