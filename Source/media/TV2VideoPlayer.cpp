#include "TV2VideoPlayer.h"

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
}

void TV2VideoPlayer::Unload()
{
    JUCE_ASSERT_MESSAGE_THREAD
    playing = false;
    infoText = noVideoText;
    if (onInfoText != nullptr)
        onInfoText (infoText);
}

void TV2VideoPlayer::Transport (bool play, double newRate, PositionSource position)
{
    JUCE_ASSERT_MESSAGE_THREAD
    playing = play;
    if (play)
    {
        positionSource = std::move (position);
        rate = newRate;
    }
}

void TV2VideoPlayer::setPlayPosition (PositionSource position)
{
    JUCE_ASSERT_MESSAGE_THREAD
    positionSource = std::move (position);
}

void TV2VideoPlayer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void TV2VideoPlayer::timerCallback()
{
    // Nothing to keep in step until a video can be shown.
    stopTimer();
}

void TV2VideoPlayer::setRate (double newRate)
{
    JUCE_ASSERT_MESSAGE_THREAD
    rate = newRate;
    if (! isTimerRunning())
        startTimer (syncIntervalMs);
}
