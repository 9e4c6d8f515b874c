#include "widgets/VrnDialogWindow.h"

#include "widgets/TextFit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int textViewTop = 36; // the title bar ends at 32
constexpr int scrollBarThickness = 8;
const juce::Colour ink (0xFFFAFAFA);

/** The space below the text: the buttons with a gap of 4 above them, or the
    pendulum of a wait box (it swings from 100 pixels above the bottom). */
int footerHeight (int kind)
{
    return kind == VrnDialogWindow::wait ? 104 : 44;
}
} // namespace

VrnDialogWindow::VrnDialogWindow (bool isDraggable, bool isModal) : draggable (isDraggable), modal (isModal)
{
    setSize (width, minimumHeight);
    addKeyListener (this);
    setWantsKeyboardFocus (true);

    // Return and Escape belong to the box, not to whichever button has focus.
    okButton.setWantsKeyboardFocus (false);
    cancelButton.setWantsKeyboardFocus (false);

    // The text scrolls by wheel, drag or bar when it is taller than its place.
    textView.setViewedComponent (&textBody, false);
    textView.setScrollBarsShown (true, false);
    textView.setScrollBarThickness (scrollBarThickness);
    textView.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    textView.setWantsKeyboardFocus (false);
    addAndMakeVisible (textView);

    // The buttons go in front of the text's view, so nothing of it can ever
    // take their clicks.
    addAndMakeVisible (okButton);
    addChildComponent (cancelButton);
    okButton.setBounds ((getWidth() - 120) / 2, getHeight() - 40, 120, 30);
    layoutButtons();

    okButton.onMouseClick = [this] (const juce::MouseEvent&) { finish (true); };
    cancelButton.onMouseClick = [this] (const juce::MouseEvent&) { finish (false); };

    animationSpeed = (float) (getWidth() / 150);
}

VrnDialogWindow::~VrnDialogWindow()
{
    *alive = false;
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);

    if (isCurrentlyModal (false))
        exitModalState (0);

    removeKeyListener (this);
}

//==============================================================================
void VrnDialogWindow::Open (int newKind, const juce::String& newTitle, const juce::String& newText,
                            std::function<void (bool)> callback, bool native)
{
    const auto request = ++requestCounter;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        openOnMessageThread (request, newKind, newTitle, newText, std::move (callback), native);
        return;
    }

    // From a worker: the components are only touched on the message thread,
    // and the caller never waits for it.
    juce::MessageManager::callAsync (
        [life = alive, this, request, newKind, newTitle, newText, callback = std::move (callback), native]() mutable
        {
            if (*life)
                openOnMessageThread (request, newKind, newTitle, newText, std::move (callback), native);
        });
}

void VrnDialogWindow::openOnMessageThread (juce::uint32 request, int newKind, const juce::String& newTitle,
                                           const juce::String& newText, std::function<void (bool)> callback,
                                           bool native)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (native && newKind <= question)
    {
        openNative (request, newKind, newTitle, newText, std::move (callback));
        return;
    }

    shownRequest = request;
    kind = newKind;
    title = newTitle;
    text = newText;
    pending = std::make_shared<PendingResult> (std::move (callback));

    animationPhase = 0.0f;
    backgroundColour = findColour (backgroundColourId);
    setDescription ("Alert window: " + title + "Text: " + text);

    okButton.setVisible (true);
    if (isCurrentlyModal (false))
        exitModalState (0);

    layoutForText();
    layoutButtons();
    repaint();
    centreWithSize (getWidth(), getHeight());

    juce::Desktop::getInstance().getAnimator().fadeIn (this, fadeMs);

    juce::MessageManager::callAsync (
        [life = alive, this]
        {
            if (*life && isVisible())
                toFront (true);
        });

    if (modal && ! isCurrentlyModal (false))
        enterModalState (true, nullptr, false);

    if (kind == wait && pending->fn)
    {
        waitCallbacks.erase (std::remove_if (waitCallbacks.begin(), waitCallbacks.end(),
                                             [] (const auto& w) { return ! w->isWaiting(); }),
                             waitCallbacks.end());
        waitCallbacks.push_back (std::make_unique<WidgetClock::Wait> ([result = pending] { result->fire (false); }));
        waitCallbacks.back()->start (waitCallbackDelayMs);
    }
}

void VrnDialogWindow::openNative (juce::uint32 request, int newKind, const juce::String& newTitle,
                                  const juce::String& newText, std::function<void (bool)> callback)
{
    // An in-app box that may be showing goes away.
    postCloseUpTo (request);

    auto& boxes = nativeBoxes != nullptr ? *nativeBoxes : NativeMessageBoxes::platform();
    auto* parent = getParentComponent();

    switch (newKind)
    {
    case message:
    case selfClosingMessage:
        boxes.showMessage (NativeMessageBoxes::Icon::info, newTitle, newText, parent);
        break;

    case warning:
        boxes.showMessage (NativeMessageBoxes::Icon::warning, newTitle, newText, parent);
        break;

    case question:
        boxes.askOkCancel (newTitle, newText, parent,
                           [life = alive, callback = std::move (callback)] (bool ok)
                           {
                               if (*life && callback)
                                   callback (ok);
                           });
        break;

    default:
        break;
    }
}

//==============================================================================
int VrnDialogWindow::heightFor (int boxKind, const juce::String& bodyText, int availableHeight, bool& textScrolls)
{
    const auto area = TextFit::multiLineTextArea (bodyText, textFont(), (float) textX, (float) firstBaseline,
                                                  (float) (width - 2 * textX));
    const auto needed = juce::jmax (minimumHeight, (int) std::ceil (area.getBottom()) + footerHeight (boxKind));
    const auto room = juce::jmax (minimumHeight, availableHeight);

    textScrolls = needed > room;
    return juce::jmin (needed, room);
}

/*  The box takes the height its text needs, within its parent (seen through
    the box's own scale); the text's view fills the space between the title
    bar and the buttons or the pendulum, and its content holds the whole
    text, narrower by the scroll bar when it has to scroll. */
void VrnDialogWindow::layoutForText()
{
    auto available = std::numeric_limits<int>::max() / 2;
    if (auto* parent = getParentComponent())
    {
        const auto area = parent->getLocalBounds().toFloat().transformedBy (getTransform().inverted());
        available = (int) std::floor (area.getHeight()) - 2 * margin;
    }

    bool scrolls = false;
    const auto h = heightFor (kind, text, available, scrolls);
    setSize (width, h);

    const auto viewWidth = width - 2 * textX;
    const auto bodyWidth = scrolls ? viewWidth - scrollBarThickness : viewWidth;
    const auto baseline = (float) (firstBaseline - textViewTop);
    const auto area = TextFit::multiLineTextArea (text, textFont(), 0.0f, baseline, (float) bodyWidth);

    textBody.text = text;
    textBody.setSize (bodyWidth, juce::jmax (1, (int) std::ceil (area.getBottom())));
    textView.setBounds (textX, textViewTop, viewWidth, h - footerHeight (kind) - textViewTop);
    textView.setViewPosition (0, 0);
    textBody.repaint();
}

void VrnDialogWindow::TextBody::paint (juce::Graphics& g)
{
    g.setColour (ink);
    g.setFont (textFont());
    g.drawMultiLineText (text, 0, firstBaseline - textViewTop, getWidth(), juce::Justification::left);
}

/*  The buttons stand 40 pixels above the box's bottom edge, whatever height
    its text has given it: OK centred alone, or OK at the left and Cancel at
    the right of a question. */
void VrnDialogWindow::layoutButtons()
{
    const auto y = getHeight() - 40;
    cancelButton.setBounds (getWidth() - 160, y, 120, 30);

    switch (kind)
    {
    case message:
    case selfClosingMessage:
    case warning:
        okButton.setBounds ((getWidth() - 120) / 2, y, 120, 30);
        cancelButton.setVisible (false);
        if (kind == warning)
            backgroundColour = juce::Colour (warningBackground);
        break;

    case question:
        okButton.setBounds (40, y, 120, 30);
        cancelButton.setVisible (true);
        break;

    case wait:
        okButton.setVisible (false);
        cancelButton.setVisible (false);
        break;

    default:
        break;
    }
}

//==============================================================================
void VrnDialogWindow::Close()
{
    postCloseUpTo (requestCounter.load());
}

void VrnDialogWindow::postCloseUpTo (juce::uint32 request)
{
    juce::MessageManager::callAsync (
        [life = alive, this, request]
        {
            if (*life && shownRequest <= request)
                closeNow();
        });
}

void VrnDialogWindow::postCloseOfShownBox()
{
    juce::MessageManager::callAsync (
        [life = alive, this, request = shownRequest]
        {
            if (*life && shownRequest == request)
                closeNow();
        });
}

void VrnDialogWindow::closeNow()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The animator fades a snapshot (only when showing) and hides the box.
    juce::Desktop::getInstance().getAnimator().fadeOut (this, fadeMs);
    setVisible (false);

    if (isCurrentlyModal (false))
        exitModalState (0);

    kind = closed;
}

void VrnDialogWindow::finish (bool result)
{
    postCloseOfShownBox();

    if (auto answer = pending)
        answer->fire (result);
}

//==============================================================================
void VrnDialogWindow::advanceAnimation()
{
    if (kind == selfClosingMessage)
    {
        const auto wasOpen = animationPhase < (float) getWidth();
        animationPhase += animationSpeed;

        if (wasOpen && animationPhase >= (float) getWidth())
            postCloseOfShownBox();

        repaint();
    }
    else if (kind == wait)
    {
        animationPhase += 0.2f;
        if (animationPhase > juce::MathConstants<float>::pi)
            animationPhase -= juce::MathConstants<float>::twoPi;

        repaint();
    }
}

bool VrnDialogWindow::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    const auto plain = ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
    const auto code = key.getKeyCode();

    if (plain && (code == juce::KeyPress::returnKey || code == juce::KeyPress::escapeKey))
        finish (code == juce::KeyPress::returnKey);

    // Every key goes on to the window behind, whatever the kind: a message
    // or a wait box up on stage never keeps Space from stopping the song.
    return false;
}

void VrnDialogWindow::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent != nullptr)
        e.eventComponent->toFront (true);

    if (draggable)
        dragger.startDraggingComponent (this, e.getEventRelativeTo (this));
}

void VrnDialogWindow::mouseDrag (const juce::MouseEvent& e)
{
    if (draggable)
        dragger.dragComponent (this, e.getEventRelativeTo (this), nullptr);
}

void VrnDialogWindow::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (backgroundColour);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);

    g.setColour (juce::Colour (0xFFA0A0A0));
    g.fillRoundedRectangle (2.0f, 2.0f, w - 4.0f, 30.0f, 5.0f);

    g.setColour (ink);
    g.setFont (22.0f);
    g.drawText (title, juce::Rectangle<float> (6.0f, 4.0f, w - 12.0f, 30.0f), juce::Justification::centredLeft, true);

    if (kind == selfClosingMessage)
    {
        g.setColour (juce::Colour (0x80FFFFFF));
        if (w - animationPhase > 0.0f)
            g.fillRoundedRectangle (2.0f, 2.0f, w - animationPhase, 30.0f, 5.0f);
    }

    g.setColour (ink);

    // The pendulum hangs 100 pixels above the bottom, below the text
    // however tall the box has grown (the text itself is the text view's).
    if (kind == wait)
    {
        const auto s = std::sin (animationPhase);
        const juce::Point<float> pivot ((float) (getWidth() / 2), h - 100.0f);
        const juce::Point<float> bob (0.5f * w * (1.0f + 0.2f * s), (h - 20.0f) - 10.0f * s * s);
        g.drawLine ({ pivot, bob }, 5.0f);
        g.fillEllipse (juce::Rectangle<float> (40.0f, 40.0f).withCentre (bob));
    }
}
