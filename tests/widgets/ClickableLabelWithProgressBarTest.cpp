// The progress label: reports from a worker thread reach the screen on the
// message thread, the bar covers the reported fraction of the width, and a
// click (not a drag) is reported.
#include "support/TestKit.h"

#include "widgets/ClickableLabelWithProgressBar.h"

#include <thread>

namespace
{
juce::MouseEvent mouseAt (juce::Component& c, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> p (5.0f, 5.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, p, now, 1, dragged);
}

/** The share of the label's top row painted in the bar's colour. */
double barShare (ClickableLabelWithProgressBar& label)
{
    const auto image = label.createComponentSnapshot (label.getLocalBounds(), true, 1.0f);
    const auto bar = juce::Colour (ClickableLabelWithProgressBar::barColour);
    int covered = 0;
    for (int x = 0; x < image.getWidth(); ++x)
    {
        const auto c = image.getPixelAt (x, 0);
        if (std::abs ((int) c.getBlue() - (int) bar.getBlue()) < 4 && c.getAlpha() > 0)
            ++covered;
    }
    return (double) covered / (double) image.getWidth();
}
} // namespace

// Reports from another thread show once the message loop runs: the last
// text, a bar of the last fraction (clamped to 0..1, not a number as 0); an
// empty text moves only the bar.
TEST (ClickableLabelWithProgressBarTest, WorkerReportsShowOnTheMessageThread)
{
    ClickableLabelWithProgressBar label ("ProgressBar", "Adding audio files...");
    label.setBounds (0, 0, 200, 80);
    EXPECT_EQ (label.getComponentID(), "ProgressBar");
    EXPECT_DOUBLE_EQ (barShare (label), 0.0);

    std::thread worker ([&]
    {
        for (int i = 1; i <= 50; ++i)
            label.setTextAndProgress ("Adding: bass.wav (" + juce::String (i) + "/50)", i / 100.0);
    });
    worker.join();
    ASSERT_TRUE (testkit::pumpUntil ([&] { return label.getText() == "Adding: bass.wav (50/50)"; }));
    EXPECT_NEAR (barShare (label), 0.5, 0.01);

    struct Case
    {
        double reported, shown;
    };
    for (const auto& c : { Case { 1.5, 1.0 }, Case { -0.2, 0.0 }, Case { std::nan (""), 0.0 }, Case { 0.25, 0.25 } })
    {
        SCOPED_TRACE (c.reported);
        label.setTextAndProgress ({}, c.reported);
        testkit::pumpFor (20);
        EXPECT_DOUBLE_EQ (label.getProgress(), c.shown);
        EXPECT_NEAR (barShare (label), c.shown, 0.01);
        EXPECT_EQ (label.getText(), "Adding: bass.wav (50/50)");
    }
}

// A click reaches onClick; a drag does not; without onClick nothing fails.
TEST (ClickableLabelWithProgressBarTest, ClicksButNotDragsAreReported)
{
    ClickableLabelWithProgressBar label ("ProgressBar", "x");
    label.setBounds (0, 0, 100, 40);
    label.mouseUp (mouseAt (label, false));

    int clicks = 0;
    label.onClick = [&] (const juce::MouseEvent&) { ++clicks; };
    label.mouseUp (mouseAt (label, true));
    EXPECT_EQ (clicks, 0);
    label.mouseUp (mouseAt (label, false));
    EXPECT_EQ (clicks, 1);
}
