#pragma once

#include "media/VideoComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

/** The song's video player: a component owned by the processor, which drives
    it from the transport (play, stop, rate and a source of the song position
    in seconds), holding the video-only media component that shows the video.

    Synchronisation: the first seek of a burst is applied at once, later ones
    within half a second only replace the position source, and a one-shot
    500 ms timer applies the position of that moment. Past the video's end the
    video is hidden, or with loopVideo it starts again from its start. With
    the engine's audio clock, a synchronisation shows the frame at the
    position once the sound of that position is heard, and the video then
    runs with the sound the listener hears.

    Message thread only: the engine calls Transport and setPlayPosition on the
    message thread (the audio thread's jumps and stops reach it as queued
    requests).
*/
class TV2VideoPlayer : public juce::Component,
                       public juce::Timer
{
public:
    /** Returns the song position in seconds each time it is called. */
    using PositionSource = std::function<double()>;
    /** Fills the engine's play speed and playing flag. */
    using TransportState = std::function<void (double& rate, bool& play)>;

    /** The engine's clock as the video follows it; both callable from any thread. */
    struct AudioClock
    {
        /** Song seconds heard so far: a running total that only grows (the
            play speed counts, seeks and jumps do not move it). */
        std::function<double()> heard;

        /** Calls its argument, which reads the play position, and returns how
            many song seconds the play position was then ahead of what is
            heard: the sound on its way to the listener. */
        std::function<double (const std::function<void()>& readPosition)> leadAround;
    };

    static constexpr auto noVideoText = "No Video.";
    static constexpr int syncIntervalMs = 500;

    /** Opaque, without a video, and listening to the mouse on itself and its children. */
    TV2VideoPlayer();
    ~TV2VideoPlayer() override;

    /** Drops the video: a fresh media component, the information text "No
        Video." (passed to onInfoText when set). */
    void Unload();

    /** Loads the video the URL names and, once it is ready, starts it in step
        with the transport that `transportState` describes. An empty URL only unloads. */
    void LoadSetPlay (const juce::URL& url, PositionSource position, TransportState transportState);

    /** Starts (play true) or pauses the video; when starting, takes the
        playback rate and the position to follow. */
    void Transport (bool play, double rate, PositionSource position);

    /** Follows a new song position (after a seek). */
    void setPlayPosition (PositionSource position);

    /** A new playback rate, applied by the next synchronisation (started
        unless one is due). */
    void setRate (double newRate);

    /** The engine's clock: while it plays, the video shows the frame for
        the song position the listener hears, and keeps in step with the
        sound as it is heard. Without one the video keeps to the wall clock
        from the position given. */
    void setAudioClock (AudioClock clock);

    /** One synchronisation with the followed position. */
    void timerCallback() override;

    std::function<void()> onDoubleClick;
    std::function<void (const juce::String&)> onInfoText;
    std::function<void (const juce::String&)> onError;

    /** Restart the video from its start when the song position passes its end. */
    bool loopVideo = false;

    juce::String getInfoText() const { return infoText; }
    /** Why the last video could not be opened (shown in the player); empty when it was. */
    juce::String getLoadError() const { return loadError; }
    bool isPlaying() const noexcept { return playing; }
    double getRate() const noexcept { return playRate; }

    /** The position the player follows, in seconds; 0 without a source. */
    double getFollowedPosition() const { return positionSource != nullptr ? positionSource() : 0.0; }

    /** The media component (replaced by every Unload). */
    juce::VideoComponent& getVideoComponent() noexcept { return *videoComponent; }

    /** Synchronisations performed so far. */
    int getSyncCount() const noexcept { return syncCount; }

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void stopped();
    void loaded (const juce::URL& url, juce::Result result, PositionSource position, TransportState transportState);

    juce::String infoText, loadError;
    std::unique_ptr<juce::VideoComponent> videoComponent;
    AudioClock audioClock;
    bool playing = false;
    std::atomic<bool> syncPending { false };
    PositionSource positionSource;
    double playRate = 1.0;
    int syncCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TV2VideoPlayer)
};
