#include "widgets/VrnDialogWindow.h"

#include <algorithm>

VrnDialogWindow::VrnDialogWindow (bool isDraggable, bool isModal) : draggable (isDraggable), modal (isModal)
{
    setSize (400, 200);
    addKeyListener (this);
    setWantsKeyboardFocus (true);

    // Return and Escape belong to the box, not to whichever button has focus.
    okButton.setWantsKeyboardFocus (false);
    cancelButton.setWantsKeyboardFocus (false);

    addAndMakeVisible (okButton);
    addChildComponent (cancelButton);
    okButton.setBounds ((getWidth() - 120) / 2, getHeight() - 40, 120, 30);
    cancelButton.setBounds (getWidth() - 160, getHeight() - 40, 120, 30);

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

void VrnDialogWindow::layoutButtons()
{
    switch (kind)
    {
    case message:
    case selfClosingMessage:
    case warning:
        okButton.setBounds ((getWidth() - 120) / 2, getHeight() - 40, 120, 30);
        cancelButton.setVisible (false);
        if (kind == warning)
            backgroundColour = juce::Colour (warningBackground);
        break;

    case question:
        okButton.setBounds (40, getHeight() - 40, 120, 30);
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
    const juce::Colour ink (0xFFFAFAFA);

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

    if (kind == wait)
    {
        const auto s = std::sin (animationPhase);
        const juce::Point<float> pivot ((float) (getWidth() / 2), 100.0f);
        const juce::Point<float> bob (0.5f * w * (1.0f + 0.2f * s), (h - 20.0f) - 10.0f * s * s);
        g.drawLine ({ pivot, bob }, 5.0f);
        g.fillEllipse (juce::Rectangle<float> (40.0f, 40.0f).withCentre (bob));
    }

    g.setFont (16.0f);
    g.drawMultiLineText (text, 10, 60, getWidth() - 20, juce::Justification::left);
}
