// The metronome's views on their own: the pendulum (switch colours, rod,
// click) and the beat flash (colours, fade, mouse events passing through),
// both repainting from the display refresh only when something moves.
#include "widgets/WidgetTestKit.h"
#include "support/SyntheticMouse.h"
#include "support/PaintCounted.h"
#include "support/TestKit.h"

#include "widgets/VrnAnimatedMetronome.h"
#include "widgets/VrnMetronomeFlash.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Metronome
{
    Metronome()
    {
        metronome.prepare (48000.0);
        TV2DataSets::SongStructure song;
        song.MetronomeSwitch = true;
        metronome.configureForSong (song);
    }

    /** Plays from position for numSamples samples. */
    void play (double position, int numSamples)
    {
        std::vector<float> out ((size_t) numSamples);
        std::vector<double> positions ((size_t) numSamples);
        for (int i = 0; i < numSamples; ++i)
            positions[(size_t) i] = position + i;
        metronome.renderBlock (out.data(), positions.data(), numSamples);
    }

    TV2ClickSettings settings;
    VrnSimpleMetronome metronome { settings };
};

/** Whether a refresh leads to a paint (within 400 ms). */
template <typename View>
bool repaintsOnRefresh (testkit::PaintCounted<View>& view)
{
    // Paints asked for before land first: on a loaded machine the window's
    // own first paints can come well after it shows, so wait for 100 ms
    // without one (at most 2 s).
    for (int waited = 0, last = -1; waited < 2000 && view.paints != last; waited += 100)
    {
        last = view.paints;
        testkit::pumpFor (100);
    }
    view.paints = 0;
    view.refresh();
    return testkit::pumpUntil ([&view] { return view.paints > 0; }, 400);
}

juce::Colour pixel (const juce::Image& image, float x, float y)
{
    return image.getPixelAt ((int) x, (int) y);
}
} // namespace

//==============================================================================
// Green when the metronome is on, grey when off; at rest the rod stands
// straight up from the pivot, and while it swings it leans out.
TEST (MetronomeViews, PendulumShowsTheSwitchAndTheSwing)
{
    Metronome m;
    VrnAnimatedMetronome pendulum (m.metronome);
    pendulum.setSize (100, 60);
    EXPECT_EQ (pendulum.getTitle(), "Enable or Disable Metronome");
    EXPECT_EQ (pendulum.pivotY, 48);
    EXPECT_EQ (pendulum.bodyX, 38);

    const auto above = juce::Point<float> (50.0f, 20.0f); // on the rod when it stands up
    for (const bool on : { false, true })
    {
        SCOPED_TRACE (on ? "on" : "off");
        m.metronome.setEnabled (on);
        pendulum.refresh();
        const auto colour = juce::Colour (on ? VrnAnimatedMetronome::onColour : VrnAnimatedMetronome::offColour);
        const auto image = widgettest::paintToImage (pendulum);
        EXPECT_TRUE (widgettest::near (pixel (image, 40.0f, 5.0f), colour)) << "body";
        EXPECT_TRUE (widgettest::near (pixel (image, above.x, above.y), colour.brighter (0.9f))) << "rod";
        EXPECT_TRUE (widgettest::near (pixel (image, 40.0f, 55.0f), colour.darker (0.1f))) << "base";
    }

    // Half-way through a beat the rod leans out by the swing's amplitude.
    m.metronome.setState (true);
    m.play (0.0, 12000);
    pendulum.refresh();
    const auto image = widgettest::paintToImage (pendulum);
    const auto rodColour = juce::Colour (VrnAnimatedMetronome::onColour).brighter (0.9f);
    EXPECT_FALSE (widgettest::near (pixel (image, above.x, above.y), rodColour)) << "no longer up";
    const auto angle = -juce::MathConstants<float>::halfPi - VrnSimpleMetronome::swingAmplitudeFor (120.0);
    const auto along = juce::Point<float> (50.0f, 48.0f) + juce::Point<float> (std::cos (angle), std::sin (angle)) * 20.0f;
    EXPECT_TRUE (widgettest::near (pixel (image, along.x, along.y), rodColour, 40)) << "leaning";
}

// A click on the pendulum is the metronome's switch.
TEST (MetronomeViews, PendulumClickCallsTheSwitch)
{
    Metronome m;
    VrnAnimatedMetronome pendulum (m.metronome);
    pendulum.setSize (100, 60);
    int clicks = 0;
    pendulum.onClick = [&clicks] { ++clicks; };

    testkit::ScopedWindow window (pendulum);
    testkit::SyntheticMouse mouse (pendulum);
    mouse.click ({ 50.0f, 30.0f });
    EXPECT_EQ (clicks, 1);
}

// The views repaint from the display refresh when what they show moves (a
// swing, a flash fading) or changes (a reset, the switch), never else: a
// running metronome whose position stands still needs no frame.
TEST (MetronomeViews, ViewsRepaintWhenWhatTheyShowMovesOrChanges)
{
    Metronome m;
    testkit::PaintCounted<VrnAnimatedMetronome> pendulum (m.metronome);
    testkit::PaintCounted<VrnMetronomeFlash> flash (m.metronome);
    pendulum.setSize (100, 60);
    flash.setSize (200, 100);
    testkit::ScopedWindow pendulumWindow (pendulum), flashWindow (flash);

    const auto both = [&] { return std::make_pair (repaintsOnRefresh (pendulum), repaintsOnRefresh (flash)); };
    const auto yes = std::make_pair (true, true), no = std::make_pair (false, false);
    // A window system paints a window of its own accord now and then (a
    // loaded machine, a sanitizer build): a view that needs no frame shows
    // that in one of three refreshes, one that always repaints never does.
    const auto neither = [&]
    {
        for (int tries = 0; tries < 3; ++tries)
            if (both() == no)
                return true;
        return false;
    };
    both();
    EXPECT_TRUE (neither()) << "stopped and unchanged";

    m.metronome.Reset();
    EXPECT_EQ (both(), yes) << "after a reset";
    EXPECT_TRUE (neither());

    m.settings.flashScreen = true;
    m.metronome.setState (true);
    both();
    EXPECT_TRUE (neither()) << "running, but nothing has played";
    for (int frame = 0; frame < 3; ++frame)
    {
        m.play (frame * 1600.0, 1600); // a third of the click's fade per frame
        EXPECT_EQ (both(), yes) << "swinging and fading, frame " << frame;
    }

    m.metronome.setState (false);
    both();
    m.metronome.setEnabled (false);
    EXPECT_EQ (both(), yes) << "after the switch";
}

// The flash lights red on a bar's first beat and blue on the others, fully
// at the click and fading with it; with the option off it paints nothing.
TEST (MetronomeViews, FlashColoursAndFade)
{
    Metronome m;
    VrnMetronomeFlash flash (m.metronome);
    flash.setSize (40, 30);
    m.metronome.setState (true);

    m.play (0.0, 1);
    EXPECT_TRUE (widgettest::near (pixel (widgettest::paintToImage (flash), 20, 15), juce::Colours::red, 3));

    m.play (1.0, 3599); // half of the 0.15 s click
    EXPECT_NEAR (flash.getFlashColour().getFloatAlpha(), 0.5f, 0.01f);
    EXPECT_EQ (flash.getFlashColour().withAlpha (1.0f), juce::Colours::red);

    m.play (24000.0, 1); // beat 2
    EXPECT_TRUE (widgettest::near (pixel (widgettest::paintToImage (flash), 20, 15), juce::Colours::blue, 3));

    m.settings.flashScreen = false;
    EXPECT_TRUE (flash.getFlashColour().isTransparent());
    EXPECT_EQ (pixel (widgettest::paintToImage (flash), 20, 15).getAlpha(), 0);
}

// Laid over a page, the flash lets clicks through to the page's widgets.
TEST (MetronomeViews, FlashLetsClicksThrough)
{
    Metronome m;
    juce::Component page;
    page.setSize (200, 100);
    juce::TextButton button ("under");
    button.setBounds (50, 30, 100, 40);
    page.addAndMakeVisible (button);
    VrnMetronomeFlash flash (m.metronome);
    flash.setBounds (page.getLocalBounds());
    page.addAndMakeVisible (flash);

    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    testkit::ScopedWindow window (page);
    testkit::SyntheticMouse mouse (page);
    mouse.click ({ 100.0f, 50.0f });
    EXPECT_EQ (clicks, 1);
}
