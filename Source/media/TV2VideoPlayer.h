#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The song's video player: a component owned by the processor, which drives
    it from the transport (play, stop, rate and a source of the song position
    in seconds).

    This is the player's frame: it keeps the transport state and the position
    source and shows no picture yet; decoding and showing the video belong to
    the media views. Message thread only.
*/
class TV2VideoPlayer : public juce::Component,
                       public juce::Timer
{
public:
    /** Returns the song position in seconds each time it is called. */
    using PositionSource = std::function<double()>;

    static constexpr auto noVideoText = "No Video.";

    /** Opaque, without a video, and listening to the mouse on itself and its children. */
    TV2VideoPlayer();
    ~TV2VideoPlayer() override;

    /** Forgets the loaded video; the information text becomes "No Video."
        and is passed to onInfoText when that is set. */
    void Unload();

    /** Starts (play true) or pauses the video; when starting, takes the
        playback rate and the position to follow. */
    void Transport (bool play, double rate, PositionSource position);

    /** Follows a new song position (after a seek). */
    void setPlayPosition (PositionSource position);

    /** A new playback rate; the 500 ms synchronisation with the followed
        position starts unless it runs already. */
    void setRate (double newRate);

    static constexpr int syncIntervalMs = 500;

    /** Receives the player's information text. */
    std::function<void (const juce::String&)> onInfoText;

    juce::String getInfoText() const { return infoText; }
    bool isPlaying() const noexcept { return playing; }
    double getRate() const noexcept { return rate; }

    /** The position the player follows, in seconds; 0 without a source. */
    double getFollowedPosition() const { return positionSource != nullptr ? positionSource() : 0.0; }

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    juce::String infoText;
    bool playing = false;
    double rate = 1.0;
    PositionSource positionSource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TV2VideoPlayer)
};
