#include "media/TV2VideoPlayer.h"

#include "library/LocalMediaFile.h"
#include "library/TimeText.h"

TV2VideoPlayer::TV2VideoPlayer()
{
    setOpaque (true);
    Unload();
    addMouseListener (this, true);
}

TV2VideoPlayer::~TV2VideoPlayer()
{
    stopTimer();
    removeMouseListener (this);
    if (videoComponent != nullptr)
        videoComponent->close();
}

void TV2VideoPlayer::Unload()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The component is never reused: a fresh one replaces it.
    auto fresh = std::make_unique<juce::VideoComponent> (false);
    if (videoComponent != nullptr)
        videoComponent->close();
    videoComponent = std::move (fresh);
    videoComponent->setClockSource (audioClock.heard);
    addChildComponent (*videoComponent);
    resized();

    infoText = noVideoText;
    loadError = {};
    repaint();
    if (onInfoText != nullptr)
        onInfoText (infoText);

    videoComponent->onStopped = [this] { stopped(); };
    videoComponent->onFailed = [this] (const juce::String& error)
    {
        if (onError != nullptr)
            onError (error);
    };
}

void TV2VideoPlayer::LoadSetPlay (const juce::URL& url, PositionSource position, TransportState transportState)
{
    JUCE_ASSERT_MESSAGE_THREAD
    Unload();
    if (url.isEmpty())
        return;

    videoComponent->loadAsync (url, [this, position, transportState] (const juce::URL& loadedUrl, juce::Result result)
                               { loaded (loadedUrl, result, position, transportState); });
}

void TV2VideoPlayer::loaded (const juce::URL& url, juce::Result result, PositionSource position,
                             TransportState transportState)
{
    if (result.failed())
    {
        // The song keeps its video: the file may come back (a drive not
        // plugged in); the player says what is wrong where the video would be.
        infoText = noVideoText;
        loadError = result.getErrorMessage();
        repaint();
        return;
    }

    double rate = 1.0;
    bool play = false;
    if (transportState != nullptr)
        transportState (rate, play);

    infoText = url.isEmpty() ? juce::String (noVideoText)
                             : localMediaFile (url).getFileName() + " ("
                                   + TimeText::secondsToTimecode (videoComponent->getDuration()) + ")";
    if (onInfoText != nullptr)
        onInfoText (infoText);

    Transport (play, rate, position);
    // A stopped transport shows the frame at the song position.
    if (! play)
        setPlayPosition (std::move (position));
    repaint();
}

void TV2VideoPlayer::Transport (bool play, double rate, PositionSource position)
{
    JUCE_ASSERT_MESSAGE_THREAD
    playing = play;
    if (play)
    {
        // The rate first, so that the synchronisation at once uses it. A
        // start is synchronised at once even within the half second after a
        // seek (whose next synchronisation is due): the picture would stand,
        // or run from an earlier seek's place, until the timer.
        playRate = rate;
        syncPending = false;
        setPlayPosition (std::move (position));
        if (! isTimerRunning())
            startTimer (syncIntervalMs);
        videoComponent->setVisible (true);
    }
    else
    {
        videoComponent->pause();
    }
}

void TV2VideoPlayer::setPlayPosition (PositionSource position)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (loopVideo && position != nullptr && position() >= videoComponent->getDuration())
        position = [] { return 0.0; };

    positionSource = std::move (position);

    if (! syncPending.load())
        timerCallback();

    syncPending = true;
    if (! isTimerRunning())
        startTimer (syncIntervalMs);
}

void TV2VideoPlayer::setRate (double newRate)
{
    JUCE_ASSERT_MESSAGE_THREAD
    playRate = newRate;
    syncPending = true;
    if (! isTimerRunning())
        startTimer (syncIntervalMs);
}

void TV2VideoPlayer::setAudioClock (AudioClock clock)
{
    JUCE_ASSERT_MESSAGE_THREAD
    audioClock = std::move (clock);
    videoComponent->setClockSource (audioClock.heard);
}

void TV2VideoPlayer::timerCallback()
{
    stopTimer();
    ++syncCount;

    auto& video = *videoComponent;
    const auto duration = video.getDuration();

    // The position, and how far the sound of it still has to go before it
    // is heard: the video clock starts that far behind it.
    double pos = 0.0;
    const auto readPosition = [this, &pos] { pos = positionSource != nullptr ? positionSource() : 0.0; };
    double lead = 0.0;
    if (audioClock.leadAround != nullptr)
        lead = audioClock.leadAround (readPosition);
    else
        readPosition();

    if (pos >= duration)
    {
        if (playing)
            video.pause();
        video.setVisible (false);
    }
    else
    {
        video.setVisible (true);
        video.play();
        video.seekTo (pos, lead);
        if (! playing)
            video.pause();
    }

    video.setSpeed (playRate);
    syncPending = false;
}

// The media component stopped: the end of the video, or a pause.
void TV2VideoPlayer::stopped()
{
    if (! playing)
        return;

    if (loopVideo)
        setPlayPosition ([] { return 0.0; });
    else
        videoComponent->setVisible (false);
}

void TV2VideoPlayer::mouseUp (const juce::MouseEvent& e)
{
    if (e.getNumberOfClicks() >= 2 && onDoubleClick != nullptr)
        onDoubleClick();
}

void TV2VideoPlayer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    if (loadError.isNotEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.setFont (juce::jlimit (12.0f, 22.0f, (float) getHeight() / 20.0f));
        g.drawFittedText (loadError, getLocalBounds().reduced (getWidth() / 10), juce::Justification::centred, 4);
    }
}

void TV2VideoPlayer::resized()
{
    if (videoComponent != nullptr)
        videoComponent->setBounds (getLocalBounds());
}
