#include "media/VideoComponent.h"

#include "library/LocalMediaFile.h"
#include "media/VideoFile.h"
#include "platform/BackgroundPriority.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace juce
{
namespace
{
double wallSeconds() { return Time::getMillisecondCounterHiRes() * 0.001; }
} // namespace

/*  The decode thread of one video file. The message thread sets the clock
    (a position at a moment, playing or not, and how it runs: by the wall
    clock at a speed, or by the owner's clock source) and asks for seeks.

    The thread decodes and draws frames ahead of the clock into a short queue,
    at background priority with the decoder's own threads, so that the audio
    engine comes first: the queue carries the picture over the moments this
    thread gets no processor. Which frame is on screen is decided where it is
    looked at (the owner's paint, any reader): the newest queued frame whose
    time the clock has reached. The frame a seek lands on while paused is
    shown at once. Everything shared is under `lock`. */
struct VideoComponent::Decoder : private Thread
{
    Decoder (const File& f, AsyncUpdater& o, std::function<double()> source)
        : Thread ("Video decoder"), clockSource (std::move (source)), file (f), owner (&o)
    {
        startThread();
    }

    ~Decoder() override
    {
        cancel = true;
        signalThreadShouldExit();
        {
            const std::lock_guard<std::mutex> l (lock);
            owner = nullptr;
        }
        wake.notify_all();
        stopThread (5000);
    }

    /** Where the clock stands at wall time `now` (lock held). */
    double clockAt (double now) const
    {
        if (! playing)
            return basePosition;
        if (clockSource != nullptr)
            return basePosition + (clockSource() - sourceBase);
        return basePosition + (now - baseWall) * speed;
    }

    void setClock (double position, bool play, double factor) { update (position, play, factor, 0.0, false); }

    /** The clock set as setClock does, `lag` seconds before position, and
        the frame at position shown: at once while paused, when the clock
        reaches it while playing. */
    void seek (double position, bool play, double factor, double lag) { update (position, play, factor, lag, true); }

    void setClockSource (std::function<double()> source)
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            const auto position = clockAt (wallSeconds());
            clockSource = std::move (source);
            rebase (position);
        }
        wake.notify_all();
    }

    void setPictureSize (int w, int h)
    {
        const std::lock_guard<std::mutex> l (lock);
        pictureWidth = w;
        pictureHeight = h;
    }

    /** The frame on screen at wall time `now`, looking `lead` seconds of the
        clock ahead while playing: queued frames whose time has come take
        the place of the one before them (lock held). */
    void advanceShown (double now, double lead)
    {
        // The frames queued before a seek that the thread has not taken yet
        // belong to the old position: the clock, already at the target,
        // would run through them to the one drawn furthest ahead.
        if (seekTaken != seekRequest)
            return;

        const auto clock = clockAt (now) + (playing ? lead : 0.0);
        bool moved = false;
        while (! queue.empty() && (queue.front().atOnce || queue.front().time <= clock))
        {
            shown = queue.front().picture;
            shownTime = queue.front().time;
            queue.pop_front();
            moved = true;
        }
        if (moved)
            wake.notify_all(); // room in the queue
    }

    enum class Load { pending, ready, failed };

    std::mutex lock;
    std::condition_variable wake;

    // Set by the message thread.
    double basePosition = 0.0, baseWall = 0.0, sourceBase = 0.0, speed = 1.0, seekTarget = 0.0;
    bool playing = false;
    uint64 seekRequest = 1; // the first frame is shown once the file is open
    std::function<double()> clockSource;
    int pictureWidth = 0, pictureHeight = 0; // the size frames are drawn at; 0 for their own

    // Set by the decode thread.
    Load load = Load::pending;
    String error;
    double duration = 0.0;
    int width = 0, height = 0;
    bool endReached = false, readFailed = false;
    uint64 seekTaken = 0; // the last seek request the thread took up

    // The frames drawn ahead, in time order, and the one on screen.
    struct Queued
    {
        double time;
        Image picture;
        bool atOnce; // a seek's frame while paused
    };
    std::deque<Queued> queue;
    Image shown;
    double shownTime = -1.0;

private:
    void rebase (double position)
    {
        basePosition = position;
        baseWall = wallSeconds();
        sourceBase = clockSource != nullptr ? clockSource() : 0.0;
    }

    void update (double position, bool play, double factor, double lag, bool seekThere)
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            playing = play;
            speed = factor;
            rebase (position - lag);
            if (seekThere)
            {
                seekTarget = position;
                ++seekRequest;
            }
        }
        wake.notify_all();
    }

    void notifyOwner()
    {
        if (owner != nullptr)
            owner->triggerAsyncUpdate();
    }

    void run() override
    {
        // Before the decoder starts its own threads, which take this priority.
        BackgroundPriority::lowerCallingThread();

        String message;
        auto video = VideoFile::open (file, message, &cancel);
        {
            const std::lock_guard<std::mutex> l (lock);
            if (video == nullptr)
            {
                load = Load::failed;
                error = message;
            }
            else
            {
                load = Load::ready;
                duration = video->getDuration();
                width = video->getWidth();
                height = video->getHeight();
            }
            notifyOwner();
        }

        if (video != nullptr)
            decode (*video);
    }

    // A picture that nobody else holds, to draw the next frame into.
    Image& freePicture()
    {
        for (auto& picture : pool)
            if (! picture.isValid() || picture.getReferenceCount() <= 1)
                return picture;
        pool.push_back ({}); // every picture still in use: draw into a new one
        return pool.back();
    }

    // Draws the current frame and queues it (unless a seek came meanwhile).
    void queueFrame (VideoFile& video, bool atOnce, uint64 seekSeen)
    {
        int w = 0, h = 0;
        {
            const std::lock_guard<std::mutex> l (lock);
            w = pictureWidth;
            h = pictureHeight;
        }
        auto& picture = freePicture();
        video.convertInto (picture, w, h);

        const std::lock_guard<std::mutex> l (lock);
        if (seekRequest != seekSeen)
            return;
        queue.push_back ({ video.frameTime(), picture, atOnce });
        lastQueuedWall = wallSeconds();
        notifyOwner();
    }

    /*  A seek whose target the frames at hand show already, the one on screen
        or one drawn ahead (a synchronisation that finds the picture in step,
        a start where it stands): playing, the clock takes them as before;
        paused, the target's frame shows at once. Lock held. */
    bool holdsAlready (double target, double frameDuration, bool paused)
    {
        const auto at = target + frameDuration * 0.25;
        const auto shows = [&] (double t) { return t <= at && at < t + frameDuration; };
        if (shown.isValid() && shows (shownTime) && (queue.empty() || queue.front().time > at))
            return true;

        // The frames drawn after the target's stay: the decoder goes on after them.
        for (size_t i = 0; i < queue.size(); ++i)
        {
            if (! shows (queue[i].time))
                continue;
            if (paused)
            {
                queue.erase (queue.begin(), queue.begin() + (std::ptrdiff_t) i);
                queue.front().atOnce = true;
                notifyOwner();
            }
            return true;
        }
        return false;
    }

    /*  After a seek the current frame is the one at the target. A target that
        the frame last decoded shows already needs nothing; one a little ahead
        of it is reached by decoding on, anything else by seeking in the file. */
    bool seekFor (VideoFile& video, double target)
    {
        const auto frameDuration = video.getFrameDuration();
        const auto slack = frameDuration * 0.25;
        const auto current = video.frameTime();

        if (decodedAny && ! atEnd && target + slack >= current && target - current <= forwardReach)
        {
            video.advanceTo (target);
            return true;
        }
        return video.seekTo (target);
    }

    void decode (VideoFile& video)
    {
        const auto frameDuration = video.getFrameDuration();
        const auto framesAhead = jlimit (2, maxQueued, (int) std::ceil (queueSeconds / frameDuration));
        uint64 seekDone = 0;
        bool endPosted = false;
        double lastTime = 0.0;

        while (! threadShouldExit())
        {
            std::unique_lock<std::mutex> l (lock);

            if (seekRequest != seekDone)
            {
                seekDone = seekTaken = seekRequest;
                const auto target = jlimit (0.0, jmax (0.0, duration), seekTarget);
                const auto atOnce = ! playing;
                if (holdsAlready (target, frameDuration, atOnce))
                    continue;
                queue.clear();
                l.unlock();

                atEnd = ! seekFor (video, target);
                endPosted = false;
                if (! atEnd)
                {
                    decodedAny = true;
                    lastTime = video.frameTime();
                    catchUpUntil = wallSeconds() + catchUpSeconds;
                    queueFrame (video, atOnce, seekDone);
                }
                continue;
            }

            // Frames the clock has passed leave the queue even when nobody looks.
            const auto now = wallSeconds();
            advanceShown (now, 0.0);
            const auto clock = clockAt (now);
            const auto running = playing;

            if (! atEnd && running && (int) queue.size() < jmin (framesAhead, framesInMemoryBudget (video)))
            {
                l.unlock();
                if (! video.decodeNext())
                {
                    atEnd = true;
                    if (video.readFailed())
                    {
                        const std::lock_guard<std::mutex> g (lock);
                        readFailed = true;
                        notifyOwner();
                    }
                    continue;
                }
                decodedAny = true;
                lastTime = video.frameTime();

                // A frame whose successor is due already is not drawn: always
                // while catching up after a seek, otherwise unless nothing was
                // drawn for a while.
                const auto wall = wallSeconds();
                const auto late = lastTime + frameDuration < clock
                                  && (wall < catchUpUntil || wall - lastQueuedWall < 0.1);
                if (! late)
                    queueFrame (video, false, seekDone);
                continue;
            }

            // At the end: once the clock passes the last frame, the owner is told.
            if (atEnd && running && ! endPosted && queue.empty() && clock >= lastTime + frameDuration)
            {
                endPosted = true;
                endReached = true;
                notifyOwner();
            }

            // The queue is full (or the video stands): wait for the clock to take a frame.
            auto wait = 0.1;
            if (running)
                wait = queue.empty() ? 0.01 : jlimit (0.001, 0.05, (queue.front().time - clock) / jmax (0.01, speed));
            wake.wait_for (l, std::chrono::duration<double> (wait));
        }
    }

    // How much of the video is drawn ahead: the time the decode thread may go
    // without the processor (on a busy machine, at its low priority) before
    // the picture stands. At most so many frames, and so many bytes.
    static constexpr double queueSeconds = 0.4;
    static constexpr int maxQueued = 16;
    static constexpr size_t maxQueuedBytes = 64 * 1024 * 1024;

    // Frames of the size they are drawn at that fit in maxQueuedBytes (at
    // least 2). Lock held.
    int framesInMemoryBudget (const VideoFile& video) const
    {
        auto w = (size_t) video.getWidth(), h = (size_t) video.getHeight();
        if (pictureWidth > 0 && pictureHeight > 0)
            w = (size_t) pictureWidth, h = (size_t) pictureHeight;
        return (int) jmax ((size_t) 2, maxQueuedBytes / jmax ((size_t) 1, w * h * 4));
    }
    // Decoding on is preferred to seeking in the file up to this far ahead.
    static constexpr double forwardReach = 1.0;
    // After a seek while playing, frames already late are passed over for so
    // long, so that the first one shown is on time.
    static constexpr double catchUpSeconds = 1.0;

    const File file;
    AsyncUpdater* owner;
    std::atomic<bool> cancel { false };
    std::vector<Image> pool = std::vector<Image> ((size_t) maxQueued + 3);

    // Decode thread only.
    bool atEnd = false, decodedAny = false;
    double catchUpUntil = 0.0, lastQueuedWall = 0.0;
};

//==============================================================================
VideoComponent::VideoComponent (bool)
    : refreshes (this, [this] { displayRefresh(); })
{
    setInterceptsMouseClicks (false, false); // clicks reach the owner
}

VideoComponent::~VideoComponent()
{
    close();
}

void VideoComponent::loadAsync (const URL& url, std::function<void (const URL&, Result)> onLoaded)
{
    JUCE_ASSERT_MESSAGE_THREAD
    pendingLoad = std::move (onLoaded);
    loadingURL = url;

    const auto file = localMediaFile (url);
    if (file == File())
    {
        // Reported like any other failure: later, on the message thread.
        loading.reset();
        loadError = "Only video files on this computer can be played.";
        triggerAsyncUpdate();
        return;
    }

    loadError = {};
    loading = std::make_unique<Decoder> (file, static_cast<AsyncUpdater&> (*this), clockSource);
}

void VideoComponent::setClockSource (std::function<double()> seconds)
{
    JUCE_ASSERT_MESSAGE_THREAD
    clockSource = std::move (seconds);
    for (auto* d : { decoder.get(), loading.get() })
        if (d != nullptr)
            d->setClockSource (clockSource);
}

bool VideoComponent::hasPlayer() const noexcept { return decoder != nullptr; }

bool VideoComponent::isPlaying() const noexcept { return playingNow; }

void VideoComponent::setClock (double position, bool play)
{
    if (decoder != nullptr)
        decoder->setClock (position, play, speed);
}

void VideoComponent::play()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (decoder == nullptr || playingNow)
        return;
    playingNow = true;
    setClock (clockPosition(), true);
    startedPending = true;
    triggerAsyncUpdate();
}

void VideoComponent::pause()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (decoder == nullptr || ! playingNow)
        return;
    const auto position = clockPosition();
    playingNow = false;
    setClock (position, false);
    stoppedPending = true;
    triggerAsyncUpdate();
}

void VideoComponent::seekTo (double seconds, double clockLag)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (decoder == nullptr)
        return;
    const auto target = jlimit (0.0, getDuration(), std::isfinite (seconds) ? seconds : 0.0);
    decoder->seek (target, playingNow, speed, std::isfinite (clockLag) ? jmax (0.0, clockLag) : 0.0);
}

double VideoComponent::getDuration() const
{
    if (decoder == nullptr)
        return 0.0;
    const std::lock_guard<std::mutex> l (decoder->lock);
    return decoder->duration;
}

void VideoComponent::setSpeed (double factor)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! std::isfinite (factor) || factor <= 0.0)
        return;
    const auto position = clockPosition();
    speed = factor;
    setClock (position, playingNow);
}

double VideoComponent::clockPosition() const
{
    if (decoder == nullptr)
        return 0.0;
    const std::lock_guard<std::mutex> l (decoder->lock);
    return decoder->clockAt (wallSeconds());
}

double VideoComponent::getPlayPosition() const { return jmax (0.0, clockPosition()); }

void VideoComponent::close()
{
    JUCE_ASSERT_MESSAGE_THREAD
    playingNow = false;
    startedPending = stoppedPending = false;
    loading.reset();
    decoder.reset();
    pendingLoad = nullptr;
    currentURL = {};
    loadingURL = {};
    cancelPendingUpdate();
    repaint();
}

Image VideoComponent::getCurrentFrame() const
{
    if (decoder == nullptr)
        return {};
    const std::lock_guard<std::mutex> l (decoder->lock);
    decoder->advanceShown (wallSeconds(), 0.0);
    return decoder->shown;
}

double VideoComponent::getCurrentFrameTime() const
{
    if (decoder == nullptr)
        return -1.0;
    const std::lock_guard<std::mutex> l (decoder->lock);
    decoder->advanceShown (wallSeconds(), 0.0);
    return decoder->shownTime;
}

/*  The frame on screen, chosen as the display is about to show it: the one
    due half a refresh ahead, so that it appears within half a refresh of
    its time. True when it is not the one painted last. */
bool VideoComponent::updateShownFrame()
{
    if (decoder == nullptr)
        return false;
    const std::lock_guard<std::mutex> l (decoder->lock);
    decoder->advanceShown (wallSeconds(), 0.5 * refreshInterval);
    return decoder->shownTime != paintedTime || ! decoder->shown.isValid() != ! paintedValid;
}

void VideoComponent::displayRefresh()
{
    // The display's refresh interval, as it comes (limited to a sensible range).
    const auto now = wallSeconds();
    if (lastRefresh > 0.0)
        refreshInterval += (jlimit (0.002, 0.05, now - lastRefresh) - refreshInterval) * 0.1;
    lastRefresh = now;

    if (updateShownFrame())
        repaint();
}

Rectangle<int> VideoComponent::getVideoBounds() const
{
    int w = 0, h = 0;
    if (decoder != nullptr)
    {
        const std::lock_guard<std::mutex> l (decoder->lock);
        w = decoder->width;
        h = decoder->height;
    }

    const auto area = getLocalBounds();
    if (w <= 0 || h <= 0 || area.isEmpty())
        return area;

    const auto scale = jmin ((double) area.getWidth() / w, (double) area.getHeight() / h);
    const auto vw = (int) (w * scale), vh = (int) (h * scale);
    return { (area.getWidth() - vw) / 2, (area.getHeight() - vh) / 2, vw, vh };
}

// Frames are drawn at the size they are shown, so that painting one copies it.
void VideoComponent::resized()
{
    if (decoder != nullptr)
    {
        const auto shown = getVideoBounds();
        decoder->setPictureSize (shown.getWidth(), shown.getHeight());
    }
}

void VideoComponent::paint (Graphics& g)
{
    Image image;
    if (decoder != nullptr)
    {
        updateShownFrame();
        const std::lock_guard<std::mutex> l (decoder->lock);
        image = decoder->shown;
        paintedTime = decoder->shownTime;
        paintedValid = image.isValid();
    }
    if (! image.isValid())
        return;
    g.setImageResamplingQuality (Graphics::lowResamplingQuality);
    g.drawImage (image, getVideoBounds().toFloat());
}

void VideoComponent::handleAsyncUpdate()
{
    Component::SafePointer<VideoComponent> alive (this);

    // A load that has ended: the new video takes the old one's place.
    if (pendingLoad != nullptr || loading != nullptr)
    {
        auto result = Result::fail (loadError);
        bool ended = loading == nullptr && loadError.isNotEmpty();
        if (loading != nullptr)
        {
            const std::lock_guard<std::mutex> l (loading->lock);
            if (loading->load != Decoder::Load::pending)
            {
                ended = true;
                result = loading->load == Decoder::Load::ready ? Result::ok() : Result::fail (loading->error);
            }
        }

        if (ended)
        {
            if (result.wasOk())
            {
                decoder = std::move (loading);
                currentURL = loadingURL;
                playingNow = false;
                decoder->setClock (0.0, false, speed);
                resized();
            }
            loading.reset();
            loadError = {};
            const auto url = loadingURL;
            auto callback = std::move (pendingLoad);
            pendingLoad = nullptr;
            repaint();
            if (callback != nullptr)
                callback (url, result);
            if (alive == nullptr)
                return;
        }
    }

    bool ended = false, failed = false;
    if (decoder != nullptr)
    {
        const std::lock_guard<std::mutex> l (decoder->lock);
        ended = std::exchange (decoder->endReached, false);
        failed = std::exchange (decoder->readFailed, false);
    }
    if (updateShownFrame())
        repaint();

    if (std::exchange (startedPending, false) && onStarted != nullptr)
    {
        onStarted();
        if (alive == nullptr)
            return;
    }

    // The end of the video: it pauses (reported below as a stop) and goes back to its start.
    if (ended && playingNow)
    {
        pause();
        seekTo (0.0);
    }

    if (std::exchange (stoppedPending, false) && onStopped != nullptr)
    {
        onStopped();
        if (alive == nullptr)
            return;
    }

    if (failed && onFailed != nullptr)
        onFailed ("The video \"" + localMediaFile (currentURL).getFileName() + "\" could not be read to its end.");
}
} // namespace juce
