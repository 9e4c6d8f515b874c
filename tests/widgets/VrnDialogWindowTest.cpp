/*
 * Drives an in-app dialog box through its kinds, its answers, its timed behaviour, its native
 * counterparts and calls from other threads, and then tests its button type alone. The fixture
 * hangs one dialog in an 800 by 600 page on the desktop and swaps the platform's message boxes for
 * a recording fake. A test calls Open with a callback from Results, sends keys, clicks, ticks or
 * clock time, and compares the recorded answers. Answers are read straight after the input, while
 * closing is awaited by pumping messages, because it may finish later.
 */
#include "support/SyntheticMouse.h"
#include "support/TestKit.h"
#include "widgets/DialogFit.h"
#include "widgets/VrnDialogWindow.h"
#include "widgets/WidgetTestKit.h"

#include <gtest/gtest.h>

#include <thread>

using namespace widgettest;

namespace
{
// Set on the dialog in SetUp, so the expected colour does not depend on a default and differs
// clearly from the warning's red.
const juce::Colour normalBackground (0xFA1A1010);

/** Stands in for the platform's message boxes and lets the test answer them. */
struct FakeMessageBoxes : NativeMessageBoxes
{
    // Takes no callback, so a message can only be recorded, never answered.
    void showMessage (Icon icon, const juce::String& title, const juce::String&, juce::Component*) override
    {
        messages.push_back ({ icon, title });
    }

    // Keeps the callback instead of calling it, so the test picks both the moment and the answer.
    // A further question would overwrite the callback still held.
    void askOkCancel (const juce::String& title, const juce::String&, juce::Component*,
                      std::function<void (bool)> onResult) override
    {
        questions.push_back (title);
        answer = std::move (onResult);
    }

    std::vector<std::pair<Icon, juce::String>> messages;
    std::vector<juce::String> questions;
    std::function<void (bool)> answer;
};

/** Records the results a dialog callback receives, and on which thread. */
struct Results
{
    // The returned function holds a pointer to this object, so a Results must outlive any call the
    // dialog may still make to it.
    std::function<void (bool)> callback()
    {
        return [this] (bool r)
        {
            values.push_back (r);
            // Once false it stays false, so a single call from another thread is remembered
            // whatever calls follow.
            onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
            when = juce::Time::getMillisecondCounterHiRes();
        };
    }

    std::vector<bool> values;
    // Starts true and says nothing until a call has come, so tests check it together with values.
    bool onMessageThread = true;
    double when = 0.0;
};

// The members are public because the answer table in QuestionAnswers reaches them through a
// reference to this base class, which protected access would not allow from a derived test.
class VrnDialogWindowTest : public ::testing::Test
{
public:
    // The dialog is added without being made visible, so it stays hidden until a test calls Open.
    // The fake boxes are passed as a plain pointer and must stay alive as long as the dialog.
    void SetUp() override
    {
        page.setBounds (0, 0, 800, 600);
        showOnDesktop (page);

        dialog = std::make_unique<VrnDialogWindow> (false, true);
        dialog->setColour (VrnDialogWindow::backgroundColourId, normalBackground);
        dialog->setNativeMessageBoxes (&boxes);
        page.addChildComponent (*dialog);
    }

    void TearDown() override
    {
        // The dialog goes first, while its parent page and the boxes it points to still exist.
        // Pumping afterwards lets messages that were already posted run out before the next test.
        dialog.reset();
        testkit::pumpFor (20);
    }

    // Needs both a visible component and a kind other than closed, so a box counts as closed as
    // soon as either one changes.
    bool isOpen() const { return dialog->isVisible() && dialog->getKind() != VrnDialogWindow::closed; }
    bool waitUntilClosed()
    {
        return testkit::pumpUntil ([this] { return ! isOpen(); }, 2000);
    }

    void pressKey (int keyCode, juce::ModifierKeys mods = {})
    {
        // Calls the handler directly, so the tests need no keyboard focus. The return value is
        // dropped here; KeysGoOnToTheWindowBehind checks it.
        dialog->keyPressed (juce::KeyPress (keyCode, mods, 0), dialog.get());
    }

    juce::Component page;
    FakeMessageBoxes boxes;
    std::unique_ptr<VrnDialogWindow> dialog;
};
} // namespace

// Opens each kind over the one before without closing it, so state left from the previous kind
// would show up in the next case.
TEST_F (VrnDialogWindowTest, ButtonsAndBackgroundByKind)
{
    struct Case
    {
        int kind;
        bool okVisible;
        // Compared only when okVisible is true, so the row without buttons leaves it empty. One
        // button is centred, (400 - 120) / 2 = 140; with two, each stands 40 from its side, at 40
        // and at 400 - 40 - 120 = 240.
        juce::Rectangle<int> ok;
        bool cancelVisible;
        juce::Colour background;
    };
    const Case cases[] = {
        { 0, true, { 140, 160, 120, 30 }, false, normalBackground },
        { 1, true, { 140, 160, 120, 30 }, false, normalBackground },
        { 2, true, { 140, 160, 120, 30 }, false, juce::Colour (0xFAC02020) },
        { 3, true, { 40, 160, 120, 30 }, true, normalBackground },
        { 4, false, {}, false, normalBackground },
        { 0, true, { 140, 160, 120, 30 }, false, normalBackground }, // after a warning: normal again
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        dialog->Open (c.kind, "TITLE", "A sentence.", nullptr, false);

        EXPECT_TRUE (isOpen());
        EXPECT_TRUE (dialog->isShowing());
        EXPECT_EQ (dialog->getKind(), c.kind);
        EXPECT_TRUE (dialog->isCurrentlyModal());
        // The page is 800 by 600 and the box 400 by 200, so x is (800 - 400) / 2 = 200 and y is
        // (600 - 200) / 2 = 200.
        EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (200, 200, 400, 200)); // centred in the page
        EXPECT_EQ (dialog->getOkButton().isVisible(), c.okVisible);
        if (c.okVisible)
            EXPECT_EQ (dialog->getOkButton().getBounds(), c.ok);
        EXPECT_EQ (dialog->getCancelButton().isVisible(), c.cancelVisible);
        if (c.cancelVisible)
            EXPECT_EQ (dialog->getCancelButton().getBounds(), juce::Rectangle<int> (240, 160, 120, 30));
        EXPECT_EQ (dialog->getBackgroundColour(), c.background);
        // Title and text are joined with no separator between them, hence "TITLEText:".
        EXPECT_EQ (dialog->getDescription(), "Alert window: TITLEText: A sentence.");
    }

    dialog->Close();
    EXPECT_TRUE (waitUntilClosed());
    EXPECT_FALSE (dialog->isCurrentlyModal());
}

TEST_F (VrnDialogWindowTest, QuestionAnswers)
{
    struct Case
    {
        const char* name;
        // Receives the fixture as an argument, so the table's lambdas need no capture.
        std::function<void (VrnDialogWindowTest&)> answer;
        bool expected;
    };
    const Case cases[] = {
        { "Return", [] (VrnDialogWindowTest& t) { t.pressKey (juce::KeyPress::returnKey); }, true },
        { "Escape", [] (VrnDialogWindowTest& t) { t.pressKey (juce::KeyPress::escapeKey); }, false },
        { "OK", [] (VrnDialogWindowTest& t) { click (t.dialog->getOkButton()); }, true },
        { "Cancel", [] (VrnDialogWindowTest& t) { click (t.dialog->getCancelButton()); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Results results;
        dialog->Open (VrnDialogWindow::question, "DELETE THIS SONG?", "This cannot be undone.", results.callback(),
                      false);
        c.answer (*this);
        // Checked before any pumping, so the answer has to arrive within the key press or click
        // itself. The count is read again after closing, to catch a second call.
        EXPECT_EQ (results.values, std::vector<bool>{ c.expected });
        EXPECT_TRUE (waitUntilClosed());
        EXPECT_EQ (results.values.size(), 1u);
    }

    // Modified Return/Escape, or a button release that moved, do not answer.
    Results results;
    dialog->Open (VrnDialogWindow::question, "Q?", "", results.callback(), false);
    pressKey (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier);
    pressKey (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier);
    press (dialog->getOkButton());
    release (dialog->getOkButton(), 8.0f, 0.0f);
    // Leaves time for a late answer or close to turn up before checking that neither came.
    testkit::pumpFor (50);
    EXPECT_TRUE (results.values.empty());
    EXPECT_TRUE (isOpen());
}

// A box as tall as its window holds (a long text) keeps its buttons at its
// bottom, inside it and in front of the text: a real click on each, where a
// touch lands, answers the box.
TEST_F (VrnDialogWindowTest, TheTallestBoxOfEachKindShowsItsButtonsAndTheyAnswer)
{
    juce::StringArray lines;
    for (int i = 1; i <= 80; ++i)
        lines.add ("Line " + juce::String (i) + " of a text longer than the window holds.");
    const auto longText = lines.joinIntoString ("\n");

    struct Case
    {
        int kind;
        bool cancelShown;
        bool clickCancel;
    };
    const Case cases[] = {
        { VrnDialogWindow::message, false, false },  { VrnDialogWindow::selfClosingMessage, false, false },
        { VrnDialogWindow::warning, false, false },  { VrnDialogWindow::question, true, false }, // OK
        { VrnDialogWindow::question, true, true }, // Cancel
    };

    testkit::SyntheticMouse mouse (page);
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("kind " + juce::String (c.kind) + (c.clickCancel ? ", Cancel" : ", OK"));
        Results results;
        dialog->Open (c.kind, "Open Link?", longText, results.callback(), false);
        // Bounds are measured only once the desktop animator has finished with the box; before
        // that they could be values on the way.
        ASSERT_TRUE (testkit::pumpUntil (
            [this] { return ! juce::Desktop::getInstance().getAnimator().isAnimating (dialog.get()); }, 2000));
        // Asserted, not just expected, because the rest of the case is about a box at its full
        // height: 600 less the margin above and below.
        ASSERT_EQ (dialog->getHeight(), page.getHeight() - 2 * VrnDialogWindow::margin) << "the tallest box";
        EXPECT_EQ (dialogfit::inAppProblems (*dialog).joinIntoString ("\n"), juce::String());

        auto& ok = dialog->getOkButton();
        auto& cancel = dialog->getCancelButton();
        ASSERT_EQ (cancel.isVisible(), c.cancelShown);

        std::vector<SquareButton*> shown{ &ok };
        if (c.cancelShown)
            shown.push_back (&cancel);

        for (auto* button : shown)
        {
            SCOPED_TRACE (button->getButtonText());
            EXPECT_TRUE (button->isShowing());
            EXPECT_EQ (button->getBottom(), dialog->getHeight() - 10) << "at the box's bottom";

            // The pointer over any part of the button reaches the button
            // (inside the box, nothing over it: inAppProblems above).
            const auto area = button->getBounds();
            // The centre and two opposite corners. The bottom right point of a rectangle lies just
            // past its last pixel, so moving back by 2 lands one pixel inside the edge, as the 1
            // does at the top left.
            for (auto at : { area.getCentre(), area.getTopLeft().translated (1, 1),
                             area.getBottomRight().translated (-2, -2) })
                EXPECT_TRUE (dialog->getComponentAt (at) == button)
                    << "another child takes the pointer at " << at.toString();
        }
        // The same place as in the small box, counted from the right edge: 400 - 160 = 240.
        if (c.cancelShown)
            EXPECT_EQ (cancel.getX(), dialog->getWidth() - 160);

        auto& target = c.clickCancel ? cancel : ok;
        mouse.advance (1000);
        // The mouse works in the page's coordinates, so the button's centre is converted from its
        // own first.
        mouse.click (page.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat());
        EXPECT_EQ (results.values, std::vector<bool>{ ! c.clickCancel });
        EXPECT_TRUE (waitUntilClosed());
    }
}

// Keys go on to the window behind the box, whatever its kind (Return and
// Escape after answering it): a notice or a wait box never holds back the
// shortcuts.
TEST_F (VrnDialogWindowTest, KeysGoOnToTheWindowBehind)
{
    for (int kind : { (int) VrnDialogWindow::question, (int) VrnDialogWindow::selfClosingMessage,
                      (int) VrnDialogWindow::wait })
    {
        Results results;
        dialog->Open (kind, "Box", "", results.callback(), false);
        // The casts give the braced list one element type; a mix of char and int would not
        // compile. False means the key was not consumed, which is how JUCE lets it travel on to
        // other handlers.
        for (int key : { (int) ' ', (int) 'a', juce::KeyPress::leftKey, juce::KeyPress::F1Key })
            EXPECT_FALSE (dialog->keyPressed (juce::KeyPress (key), dialog.get())) << "kind " << kind << " key " << key;
        EXPECT_TRUE (isOpen());

        // Escape both answers the box and reports itself as unused, so a false result does not
        // mean that nothing happened.
        EXPECT_FALSE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), dialog.get()));
        ASSERT_TRUE (waitUntilClosed());
        // Longer than the wait box's 150 ms delay, so a late call would be among the values
        // checked next.
        testkit::pumpFor (200);
        ASSERT_FALSE (results.values.empty()) << "kind " << kind;
        EXPECT_FALSE (results.values.back());
    }
}

TEST_F (VrnDialogWindowTest, WaitBoxCallbackRunsOnce150msAfterItShows)
{
    WidgetClock::ScopedTestClock clock;
    {
        Results results;
        dialog->Open (VrnDialogWindow::wait, "PLEASE WAIT", "Working...", results.callback(), true); // always in-app
        EXPECT_TRUE (isOpen());
        EXPECT_FALSE (dialog->getOkButton().isVisible());
        EXPECT_TRUE (boxes.messages.empty() && boxes.questions.empty());
        EXPECT_TRUE (results.values.empty());

        // Real timers firing (early or not) do nothing while the widgets'
        // clock stands; the job starts 150 ms after the box shows.
        testkit::pumpFor (300);
        EXPECT_TRUE (results.values.empty());
        // The callback runs inside advance(), with no pumping between: after 149 ms it has not
        // run, and one more millisecond reaches 150 and runs it.
        clock.advance (149);
        EXPECT_TRUE (results.values.empty());
        clock.advance (1);
        EXPECT_EQ (results.values, std::vector<bool>{ false });
        EXPECT_TRUE (results.onMessageThread);

        // Escape after the callback closes the box without calling it again.
        pressKey (juce::KeyPress::escapeKey);
        EXPECT_TRUE (waitUntilClosed());
        testkit::pumpFor (50);
        EXPECT_EQ (results.values.size(), 1u);
    }
    {
        // Escape during the wait answers once; the delayed call then does nothing.
        Results results;
        dialog->Open (VrnDialogWindow::wait, "PLEASE WAIT", "", results.callback(), false);
        // The clock has not moved since Open, so the answer comes from the key alone. Advancing by
        // 300 then passes the 150 ms mark, where a second call would appear.
        pressKey (juce::KeyPress::escapeKey);
        EXPECT_EQ (results.values, std::vector<bool>{ false });
        clock.advance (300);
        EXPECT_EQ (results.values.size(), 1u);
        EXPECT_TRUE (waitUntilClosed());
    }
}

TEST_F (VrnDialogWindowTest, WaitCallbackOfAReplacedBoxStillRunsOnce)
{
    WidgetClock::ScopedTestClock clock;
    Results first, second;
    dialog->Open (VrnDialogWindow::wait, "IMPORTING", "", first.callback(), false);
    dialog->Open (VrnDialogWindow::question, "Q?", "", second.callback(), false);
    // Pumping does not move the test clock, so the first box's 150 ms are still wholly ahead when
    // the question has taken its place.
    ASSERT_TRUE (testkit::pumpUntil ([&] { return dialog->getKind() == VrnDialogWindow::question; }, 3000));
    clock.advance (150);
    EXPECT_EQ (first.values, std::vector<bool>{ false }); // the work it stands for is not lost
    EXPECT_TRUE (second.values.empty());
    EXPECT_EQ (dialog->getKind(), VrnDialogWindow::question);
}

TEST_F (VrnDialogWindowTest, SelfClosingMessageClosesAfter200Ticks)
{
    dialog->Open (VrnDialogWindow::selfClosingMessage, "SAVED", "", nullptr, false);
    // Ticks are sent by hand. These 150 and the 199 after reopening make 349, well past 200, so
    // the box could not still be open if the count had carried on.
    for (int i = 0; i < 150; ++i)
        dialog->advanceAnimation();

    // Opening it again restarts the count.
    dialog->Open (VrnDialogWindow::selfClosingMessage, "SAVED", "", nullptr, false);
    EXPECT_EQ (dialog->getAnimationPhase(), 0.0f);
    for (int i = 0; i < 199; ++i)
        dialog->advanceAnimation();
    testkit::pumpFor (50);
    EXPECT_TRUE (isOpen());

    // The 200th tick since reopening, the one that closes the box.
    dialog->advanceAnimation();
    EXPECT_TRUE (waitUntilClosed());

    // Other kinds are not closed by the animation.
    dialog->Open (VrnDialogWindow::message, "HELLO", "", nullptr, false);
    // Twice the count that closes the self-closing kind.
    for (int i = 0; i < 400; ++i)
        dialog->advanceAnimation();
    testkit::pumpFor (50);
    EXPECT_TRUE (isOpen());
}

TEST_F (VrnDialogWindowTest, NativeBoxes)
{
    Results results;
    dialog->Open (VrnDialogWindow::message, "IN APP", "", nullptr, false);
    ASSERT_TRUE (isOpen());

    dialog->Open (VrnDialogWindow::question, "REMOVE?", "", results.callback(), true);
    ASSERT_EQ (boxes.questions, std::vector<juce::String>{ "REMOVE?" });
    EXPECT_TRUE (waitUntilClosed()); // the in-app box that was showing goes away
    // Calling an empty std::function throws, so the test stops here if no callback was handed
    // over.
    ASSERT_TRUE (boxes.answer);
    boxes.answer (true);
    EXPECT_EQ (results.values, std::vector<bool>{ true });
    EXPECT_FALSE (dialog->isVisible());

    // Shared by all three messages, so one check at the end shows that none of them called back.
    Results unused;
    dialog->Open (VrnDialogWindow::message, "INFO", "", unused.callback(), true);
    dialog->Open (VrnDialogWindow::selfClosingMessage, "INFO 2", "", unused.callback(), true);
    dialog->Open (VrnDialogWindow::warning, "CAREFUL", "", unused.callback(), true);
    testkit::pumpFor (50);
    ASSERT_EQ (boxes.messages.size(), 3u);
    EXPECT_EQ (boxes.messages[0].first, NativeMessageBoxes::Icon::info);
    EXPECT_EQ (boxes.messages[1].first, NativeMessageBoxes::Icon::info);
    EXPECT_EQ (boxes.messages[2].first, NativeMessageBoxes::Icon::warning);
    EXPECT_TRUE (unused.values.empty()); // native messages report nothing
    EXPECT_FALSE (dialog->isVisible());
}

TEST_F (VrnDialogWindowTest, OpenFromAWorkerShowsTheBoxOnTheMessageThread)
{
    Results results;
    // The message thread blocks in join(): Open must not wait for it.
    std::thread worker (
        [&] { dialog->Open (VrnDialogWindow::question, "FROM WORKER", "text", results.callback(), false); });
    // Joining before any pumping proves that Open returns without the message thread's help. The
    // box can appear only once the pumping below begins.
    worker.join();

    ASSERT_TRUE (testkit::pumpUntil ([&] { return isOpen(); }, 2000));
    EXPECT_EQ (dialog->getTitle(), "FROM WORKER");
    EXPECT_EQ (dialog->getKind(), VrnDialogWindow::question);

    pressKey (juce::KeyPress::returnKey);
    EXPECT_EQ (results.values, std::vector<bool>{ true });
    EXPECT_TRUE (results.onMessageThread);
    EXPECT_TRUE (waitUntilClosed());

    // A worker that opens a wait box and closes it when done: the close,
    // asked after the open, closes it.
    std::thread job (
        [&]
        {
            dialog->Open (VrnDialogWindow::wait, "PLEASE WAIT", "", nullptr, false);
            dialog->Close();
        });
    job.join();
    EXPECT_TRUE (testkit::pumpUntil ([&] { return ! isOpen(); }, 3000));
}

TEST_F (VrnDialogWindowTest, APendingCloseNeverHidesABoxOpenedAfterIt)
{
    // The three calls follow each other with no pumping between, so the close is still pending
    // when the second box opens.
    dialog->Open (VrnDialogWindow::message, "FIRST", "", nullptr, false);
    dialog->Close();
    dialog->Open (VrnDialogWindow::question, "SECOND?", "", nullptr, false);
    // Pumps for a fixed time instead of until a condition, because the point is that something
    // does not happen.
    testkit::pumpFor (300);
    EXPECT_TRUE (isOpen());
    EXPECT_EQ (dialog->getTitle(), "SECOND?");

    // An answer that opens the next box at once keeps that box on screen.
    dialog->Open (
        VrnDialogWindow::question, "CONTINUE?", "",
        [this] (bool ok) { dialog->Open (VrnDialogWindow::message, ok ? "DONE" : "STOPPED", "", nullptr, false); },
        false);
    // The callback runs during this click and opens the next box while the question is still being
    // answered, so the question's own closing must not take the new box with it.
    click (dialog->getOkButton());
    testkit::pumpFor (300);
    EXPECT_TRUE (isOpen());
    EXPECT_EQ (dialog->getTitle(), "DONE");
    EXPECT_EQ (dialog->getKind(), VrnDialogWindow::message);
}

// Leaves two things outstanding, the delayed callback and the close, then deletes the dialog.
// Pumping for 300 ms goes past the 150 ms delay, so a surviving callback would have been recorded.
TEST_F (VrnDialogWindowTest, DeletingTheDialogCancelsItsPendingWork)
{
    Results results;
    dialog->Open (VrnDialogWindow::wait, "PLEASE WAIT", "", results.callback(), false);
    dialog->Close();
    dialog.reset();
    testkit::pumpFor (300);
    EXPECT_TRUE (results.values.empty());
}

// A button built with 0 stays on after a click, while one built with 1 is off again afterwards.
// The pixel near the corner tells the two states apart by their fill.
TEST (SquareButton, ClicksToggleAndIgnoredReleases)
{
    juce::Component parent;
    SquareButton toggle ("Snap", 0);
    parent.addAndMakeVisible (toggle);
    toggle.setBounds (0, 0, 120, 30);
    int clicks = 0;
    toggle.onMouseClick = [&] (const juce::MouseEvent&) { ++clicks; };

    click (toggle);
    EXPECT_TRUE (toggle.isOn());
    EXPECT_EQ (paintToImage (toggle).getPixelAt (2, 2), juce::Colour (0xFFFFFAFA));

    press (toggle);
    release (toggle, 10.0f, 0.0f); // moved since the press
    EXPECT_TRUE (toggle.isOn());

    // In JUCE a component counts as disabled when its parent is, so the button ignores the click
    // though its own flag is untouched.
    parent.setEnabled (false);
    click (toggle);
    EXPECT_TRUE (toggle.isOn());
    // Three presses were made, but neither the one that moved nor the one under a disabled parent
    // reached the callback.
    EXPECT_EQ (clicks, 1);

    SquareButton momentary ("OK", 1);
    momentary.setBounds (0, 0, 120, 30);
    click (momentary);
    EXPECT_FALSE (momentary.isOn());
    EXPECT_EQ (paintToImage (momentary).getPixelAt (2, 2), juce::Colour (0xFF404244));
}
