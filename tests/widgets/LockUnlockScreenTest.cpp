// The stage lock: what unlocks it, what does not, and that the page beneath
// never receives a click while it is shown.
#include <gtest/gtest.h>

#include "support/SyntheticMouse.h"
#include "support/TestKit.h"
#include "widgets/LockUnlockScreen.h"

namespace
{
/** A page with a button filling it and the lock laid over the whole page. */
struct LockedPage
{
    LockedPage()
    {
        page.setBounds (0, 0, 300, 200);
        button.setBounds (page.getLocalBounds());
        button.onClick = [this] { ++buttonClicks; };
        page.addAndMakeVisible (button);

        // The picture covers only the top-left corner of the page.
        juce::Image picture (juce::Image::ARGB, 100, 80, true);
        juce::Graphics (picture).fillAll (juce::Colours::orange);

        lock = std::make_unique<LockUnlockScreen> (picture);
        page.addChildComponent (*lock);
        lock->setBounds (page.getLocalBounds());
        lock->locked = true;
        lock->setVisible (true);
        lock->repaint();
    }

    juce::Component page;
    juce::TextButton button { "page" };
    std::unique_ptr<LockUnlockScreen> lock;
    int buttonClicks = 0;
    testkit::ScopedWindow window { page };
    testkit::SyntheticMouse mouse { page };
};
} // namespace

TEST (LockUnlockScreen, TripleClickUnlocksAtOnceButADoubleClickDoesNot)
{
    LockedPage p;
    const juce::Point<float> where (150.0f, 150.0f);

    p.mouse.click (where);
    p.mouse.advance (100);
    p.mouse.click (where);
    EXPECT_TRUE (p.lock->isVisible()) << "a double click must not unlock";
    EXPECT_TRUE (p.lock->locked);

    p.mouse.advance (100);
    p.mouse.click (where);
    EXPECT_FALSE (p.lock->isVisible()) << "the third click unlocks without waiting for the hold timer";
    EXPECT_FALSE (p.lock->locked);
    EXPECT_EQ (p.buttonClicks, 0);
}

TEST (LockUnlockScreen, HoldingOneSecondUnlocksWhileStillPressed)
{
    LockedPage p;
    const juce::Point<float> where (40.0f, 40.0f);

    // Released early: the hold does not count, even once a second has passed.
    p.mouse.press (where);
    testkit::pumpFor (600);
    p.mouse.release (where);
    testkit::pumpFor (700);
    EXPECT_TRUE (p.lock->isVisible());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    p.mouse.advance (2000);
    p.mouse.press (where);
    ASSERT_TRUE (testkit::pumpUntil ([&] { return ! p.lock->isVisible(); }, 3000));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 950.0);
    EXPECT_FALSE (p.lock->locked);
    p.mouse.release (where);
    EXPECT_EQ (p.buttonClicks, 0);
}

TEST (LockUnlockScreen, PageBeneathGetsNoClicksAlsoWherePictureDoesNotReach)
{
    LockedPage p;

    for (auto where : { juce::Point<float> (20.0f, 20.0f), juce::Point<float> (250.0f, 180.0f) })
    {
        p.mouse.advance (1000);
        p.mouse.click (where);
    }

    testkit::pumpFor (50);
    EXPECT_EQ (p.buttonClicks, 0);
    EXPECT_TRUE (p.lock->isVisible());

    // Painting shows the picture only: the page shows through elsewhere.
    juce::Image snapshot (juce::Image::ARGB, 300, 200, true);
    {
        juce::Graphics g (snapshot);
        p.lock->paintEntireComponent (g, false);
    }
    EXPECT_EQ (snapshot.getPixelAt (10, 10), juce::Colours::orange);
    EXPECT_EQ (snapshot.getPixelAt (200, 150).getAlpha(), 0);

    // Once unlocked, the same click reaches the page.
    p.lock->locked = false;
    p.lock->setVisible (false);
    p.mouse.advance (1000);
    p.mouse.click ({ 250.0f, 180.0f });
    EXPECT_TRUE (testkit::pumpUntil ([&] { return p.buttonClicks == 1; }, 1000));
}
