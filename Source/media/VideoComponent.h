#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace juce
{
/** The program's video-only media component: shows one local video file,
    silently, decoded by FFmpeg on a thread of its own.

    A clock (position, speed, playing or paused) that the message thread
    sets, or that follows the owner's clock source, says which frame shows.
    The decode thread, at background priority, draws frames a little ahead
    of it at the size they are shown; at each refresh of the display the
    frame whose time has come is painted, and a seek shows the frame at the
    new position from the key frame before it, decoded forward (or, a little
    ahead, by decoding on). The message thread only picks a frame handle and
    repaints: it never waits for the decoder.

    Message thread only (loadAsync, play, pause, seekTo, setSpeed, close);
    onLoaded, onStarted, onStopped and onFailed are called on it too.
*/
class VideoComponent : public Component,
                       private AsyncUpdater
{
public:
    /** Native controls are not available here; the flag is accepted and ignored. */
    explicit VideoComponent (bool useNativeControls = false);
    ~VideoComponent() override;

    /** Opens the local file the URL names, in the background; `onLoaded` is
        called exactly once, on the message thread, with the URL and the
        result, unless the component is closed or deleted before. A URL that
        names no local file, a missing file and a file that holds no video fail. */
    void loadAsync (const URL& url, std::function<void (const URL&, Result)> onLoaded);

    /** A video is open. */
    bool hasPlayer() const noexcept;

    /** Plays from the current position at the speed factor. */
    void play();
    /** Stops the clock where it is. */
    void pause();
    /** Shows the frame at `seconds` (clamped to the video) and goes on from
        there. With a clockLag the clock starts that many seconds before
        `seconds`: while playing, the frame at `seconds` appears once the
        clock has caught up (paused, it appears at once). */
    void seekTo (double seconds, double clockLag = 0.0);

    /** A clock for the video to follow while it plays, in place of the wall
        clock and the speed factor: seconds that advance as the music is heard
        (the play speed in them). Called from the decode thread too, so it
        must be safe on any thread; empty for the wall clock. */
    void setClockSource (std::function<double()> seconds);
    /** Seconds of the open video; 0 without one. */
    double getDuration() const;
    /** The speed factor, used whenever the video plays by the wall clock. */
    void setSpeed (double factor);
    double getSpeed() const noexcept { return speed; }
    /** Pauses, drops the open video and forgets the URL. */
    void close();

    bool isPlaying() const noexcept;
    /** Where the clock stands, in seconds. */
    double getPlayPosition() const;
    const URL& getURL() const noexcept { return currentURL; }

    /** The frame the clock shows now, and its time in seconds (-1 before the first). */
    Image getCurrentFrame() const;
    double getCurrentFrameTime() const;
    /** Where the frame is drawn: the largest rectangle of its shape inside
        the component, centred; the whole component before the first frame. */
    Rectangle<int> getVideoBounds() const;

    std::function<void()> onStarted, onStopped;
    std::function<void (const String&)> onFailed;

    void paint (Graphics& g) override;
    void resized() override;

    struct Decoder;

private:
    void handleAsyncUpdate() override;
    void setClock (double position, bool play);
    double clockPosition() const;

    std::unique_ptr<Decoder> decoder, loading; // the open video; the one being opened
    std::function<void (const URL&, Result)> pendingLoad;
    std::function<double()> clockSource;
    URL currentURL, loadingURL;
    String loadError;
    double speed = 1.0;
    bool playingNow = false, startedPending = false, stoppedPending = false;

    // The frame painted last, and the display's refresh interval as measured.
    double paintedTime = -1.0;
    bool paintedValid = false;
    double refreshInterval = 0.0, lastRefresh = 0.0;

    bool updateShownFrame();
    void displayRefresh();

    // Every refresh of the display that shows the component: a new frame due
    // is painted then. Last, so that it goes first.
    VBlankAttachment refreshes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VideoComponent)
};
} // namespace juce
