/*
 * Puts the processor's editor on screen in a window whose size, the content component's size and
 * the editor's size follow one another. The constructor builds the holder first, because the
 * content component gets the editor from it, and restores the stored bounds last, once the size
 * limits are set. A change of the editor's size travels outwards through
 * componentMovedOrResized(), a change of the window's size inwards through the content's
 * resized(). A mute value shared with the holder decides whether a bar takes height above the
 * editor. Teardown keeps the holder alive until the editor has gone.
 */
#include "Vrn_StandaloneFilterWindow.h"

namespace VrnStandalone
{
StandaloneFilterWindow::StandaloneFilterWindow (const juce::String& title,
                                                juce::Colour background,
                                                juce::PropertySet* settings,
                                                bool ownsSettings,
                                                const juce::String& preferredDeviceName,
                                                const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetup,
                                                const juce::Array<PluginInOuts>& channelLayouts,
                                                bool autoOpenMidiInputs,
                                                StandalonePluginHolder::ProcessorFactory makeProcessor)
    : juce::DocumentWindow (title, background, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    JUCE_ASSERT_MESSAGE_THREAD

    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
    setWantsKeyboardFocus (false);
    // Registered before the holder exists, so a host call may arrive during construction;
    // createAudioMidiSettingsComponent() answers null then.
    PluginUIShell::addHost (*this);

    // Stored only once built: until then getPluginHolder() answers null, also
    // to the processor's preparation that the device start runs meanwhile.
    holder = std::make_unique<StandalonePluginHolder> (settings, ownsSettings, preferredDeviceName, preferredSetup,
                                                       channelLayouts, autoOpenMidiInputs, std::move (makeProcessor));

    // The content reaches the holder through getPluginHolder(), so it must already be stored. With
    // true the window takes its size from the content, which has sized itself to the editor by
    // then.
    setContentOwned (new MainContentComponent (*this), true);

    // The flag is read once, from the editor that the content component has just created, and
    // later tells restoreBounds() whether the stored size counts. Without an editor the window
    // stays fixed.
    if (auto* processor = holder->processor.get())
    {
        const juce::ScopedLock lock (processor->getCallbackLock());
        if (auto* editor = processor->getActiveEditor())
            editorResizable = editor->isResizable();
    }

    setResizable (editorResizable, false);
    if (editorResizable)
        setTitleBarButtonsRequired (juce::DocumentWindow::allButtons, false);

    // The framework's default limits; with them every placement below goes
    // through a constrainer that keeps the window reachable on a display.
    if (getConstrainer() == nullptr)
        setResizeLimits (128, 128, 32768, 32768);

    // This placement stands when no bounds are stored.
    centreWithSize (getWidth(), getHeight());
    restoreBounds();
}

StandaloneFilterWindow::~StandaloneFilterWindow()
{
    JUCE_ASSERT_MESSAGE_THREAD
    PluginUIShell::removeHost (*this);

    // The settings are reached through the holder, so the bounds are written before it goes.
    if (auto* settings = holder->settingsFile.get())
        settings->setValue (windowBoundsKey, getWindowStateAsString());

    // The player lets go of the processor first, so no audio block runs while its state is read.
    // The content's destructor still asks the holder for the processor, hence the holder is
    // released last.
    holder->player.setProcessor (nullptr);
    holder->savePluginState();
    clearContentComponent();
    holder = nullptr;
}

void StandaloneFilterWindow::restoreBounds()
{
    auto* settings = holder->settingsFile.get();
    if (settings == nullptr || ! settings->containsKey (windowBoundsKey))
        return;

    const auto stored = settings->getValue (windowBoundsKey);

    if (isResizable())
    {
        // For "fs 100 80 900 600" the bounds are read from "100 80 900 600"; with the prefix left
        // in, "fs" would count as x = 0 and the rest would shift by one place. The full text then
        // brings back the full-screen state.
        const auto boundsText = stored.startsWithIgnoreCase ("fs ") ? stored.substring (3) : stored;
        setBounds (juce::Rectangle<int>::fromString (boundsText));
        restoreWindowStateFromString (stored);
        return;
    }

    // A fixed-size window takes only the position; its size is the editor's.
    const auto position = juce::Rectangle<int>::fromString (stored).getPosition();
    // With "40 60 900 600" stored, a window of 1000 by 700 stays 1000 by 700 and moves to 40, 60,
    // subject to the constrainer.
    setBoundsConstrained (getBounds().withPosition (position));
}

void StandaloneFilterWindow::resized()
{
    juce::DocumentWindow::resized();
}

void StandaloneFilterWindow::closeButtonPressed()
{
    // Ends the message loop directly, without passing through systemRequestedQuit(); the window's
    // destructor stores the processor state.
    juce::JUCEApplicationBase::quit();
}

StandalonePluginHolder* StandaloneFilterWindow::getPluginHolder()
{
    return holder.get();
}

std::unique_ptr<juce::Component> StandaloneFilterWindow::createAudioMidiSettingsComponent()
{
    if (holder == nullptr)
        return nullptr;

    return holder->createSettingsComponent();
}

StandaloneFilterWindow* StandaloneFilterWindow::findOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<StandaloneFilterWindow*> (desktop.getComponent (i)))
            return window;

    return nullptr;
}

//==============================================================================
StandaloneFilterWindow::MainContentComponent::MainContentComponent (StandaloneFilterWindow& window)
    : owner (window)
{
    auto& holder = *owner.getPluginHolder();

    if (holder.processor != nullptr)
        editor.reset (holder.processor->createEditorIfNeeded());

    if (editor != nullptr)
    {
        editor->addComponentListener (this);
        // Called by hand once, since the editor got its present size before the listener was
        // attached.
        componentMovedOrResized (*editor, false, true);
        addAndMakeVisible (editor.get());
    }

    addChildComponent (notificationBar);

    // Without a feedback risk the value stays unconnected and the bar hidden. The current state is
    // read here because a listener hears of later changes only.
    if (holder.feedbackRisk)
    {
        inputMutedValue.referTo (holder.muteInputValue);
        inputMutedValue.addListener (this);
        showsNotification = (bool) inputMutedValue.getValue();
    }

    inputMutedChanged (showsNotification);
}

StandaloneFilterWindow::MainContentComponent::~MainContentComponent()
{
    inputMutedValue.removeListener (this);

    if (editor != nullptr)
    {
        // The listener goes first so that the deletion causes no layout, and the processor must be
        // told before the editor is deleted, or it would keep a dangling pointer.
        editor->removeComponentListener (this);

        if (auto* processor = owner.getPluginHolder()->processor.get())
            processor->editorBeingDeleted (editor.get());

        editor = nullptr;
    }
}

juce::Rectangle<int> StandaloneFilterWindow::MainContentComponent::editorArea() const
{
    return editor != nullptr ? getLocalArea (editor.get(), editor->getLocalBounds()) : juce::Rectangle<int>();
}

void StandaloneFilterWindow::MainContentComponent::inputMutedChanged (bool shown)
{
    // Set before setSize(), whose call to resized() reads it.
    showsNotification = shown;
    notificationBar.setVisible (shown);

    if (editor == nullptr)
        return;

    const auto extra = shown ? NotificationArea::height : 0;
    // Measured before the limits change, because setting them can resize the window and with it
    // the editor. With a minimum editor height of 300, a border of 31 and the bar shown, the
    // window's minimum height is 300 + 31 + 30 = 361.
    const auto area = editorArea();

    if (auto* limits = editor->getConstrainer())
    {
        const auto border = owner.getContentComponentBorder();
        owner.setResizeLimits (juce::jmax (10, limits->getMinimumWidth() + border.getLeftAndRight()),
                               juce::jmax (10, limits->getMinimumHeight() + border.getTopAndBottom() + extra),
                               limits->getMaximumWidth() + border.getLeftAndRight(),
                               limits->getMaximumHeight() + border.getTopAndBottom() + extra);
    }

    setSize (area.getWidth(), area.getHeight() + extra);
}

void StandaloneFilterWindow::MainContentComponent::resized()
{
    auto r = getLocalBounds();

    if (showsNotification)
        notificationBar.setBounds (r.removeFromTop (NotificationArea::height));

    if (editor != nullptr)
    {
        // Undoes the editor's own transform. At a scale of 1.5 with the bar shown, a content of
        // 1200 by 930 leaves 1200 by 900 at 0, 30, which becomes 800 by 600 at 0, 20 in the
        // editor's terms.
        const auto newPosition = r.getTopLeft().toFloat().transformedBy (editor->getTransform().inverted());
        editor->setBoundsConstrained (editor->getLocalArea (this, r.toFloat()).withPosition (newPosition).toNearestInt());
    }
}

void StandaloneFilterWindow::MainContentComponent::componentMovedOrResized (juce::Component&, bool, bool)
{
    // setSize() leads to resized(), which sets the editor's bounds again; the circle ends once the
    // bounds no longer change.
    const auto area = editorArea();
    setSize (area.getWidth(), area.getHeight() + (showsNotification ? NotificationArea::height : 0));
}

void StandaloneFilterWindow::MainContentComponent::valueChanged (juce::Value& value)
{
    inputMutedChanged ((bool) value.getValue());
}

void StandaloneFilterWindow::MainContentComponent::buttonClicked (juce::Button*)
{
    owner.getPluginHolder()->showAudioSettingsDialog();
}

//==============================================================================
StandaloneFilterWindow::MainContentComponent::NotificationArea::NotificationArea (juce::Button::Listener* settingsButtonListener)
{
    setOpaque (true);
    messageLabel.setColour (juce::Label::textColourId, juce::Colours::black);
    settingsButton.addListener (settingsButtonListener);
    addAndMakeVisible (messageLabel);
    addAndMakeVisible (settingsButton);
}

void StandaloneFilterWindow::MainContentComponent::NotificationArea::paint (juce::Graphics& g)
{
    // The component is opaque, so the one-pixel line and the fill must cover its whole area.
    auto r = getLocalBounds();
    g.setColour (juce::Colours::darkgoldenrod);
    g.fillRect (r.removeFromBottom (1));
    g.setColour (juce::Colours::lightgoldenrodyellow);
    g.fillRect (r);
}

void StandaloneFilterWindow::MainContentComponent::NotificationArea::resized()
{
    auto r = getLocalBounds().reduced (5);
    settingsButton.setBounds (r.removeFromRight (70));
    messageLabel.setBounds (r);
}
} // namespace VrnStandalone
