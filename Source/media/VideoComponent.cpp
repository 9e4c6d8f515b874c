#include "media/VideoComponent.h"

#include "library/LocalMediaFile.h"
#include "media/VideoFile.h"
#include "platform/BackgroundPriority.h"

#include <condition_variable>
#include <mutex>

namespace juce
{
namespace
{
double wallSeconds() { return Time::getMillisecondCounterHiRes() * 0.001; }
} // namespace

/*  The decode thread of one video file. The message thread sets the clock
    (a position at a moment, playing or not, and how it runs: by the wall
    clock at a speed, or by the owner's clock source) and asks for seeks; the
    thread decodes ahead, hands each frame over when the clock reaches it and
    tells the owner through its AsyncUpdater. Everything shared is under
    `lock`. The thread and the decoder's own threads work at background
    priority: the audio engine comes first. */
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
    Image frame;
    double frameTime = -1.0, frameHandedOver = 0.0; // wall seconds
    bool newFrame = false, endReached = false, readFailed = false;

    // Set by the message thread: how long a frame takes from its hand-over
    // to the screen (the owner's paint), in wall seconds.
    double displayDelay = 0.0;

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

    // Converts the current frame into a picture nobody else holds and hands it over.
    void publish (VideoFile& video)
    {
        auto* target = &pool[0];
        for (auto& image : pool)
            if (! image.isValid() || image.getReferenceCount() <= 1)
            {
                target = &image;
                break;
            }
        if (target->isValid() && target->getReferenceCount() > 1)
            *target = {}; // every picture still in use: draw into a new one

        int w = 0, h = 0;
        {
            const std::lock_guard<std::mutex> l (lock);
            w = pictureWidth;
            h = pictureHeight;
        }
        // The frame's trip to the screen starts here, its drawing included.
        lastShownWall = wallSeconds();
        video.convertInto (*target, w, h);

        const std::lock_guard<std::mutex> l (lock);
        frame = *target;
        frameTime = video.frameTime();
        frameHandedOver = lastShownWall;
        newFrame = true;
        notifyOwner();
    }

    /*  After a seek the current frame is the one at the target. A target that
        the frame on screen shows already needs nothing; one a little ahead of
        the frames decoded is reached by decoding on, anything else by seeking
        in the file. */
    void seekFor (VideoFile& video, double target)
    {
        const auto frameDuration = video.getFrameDuration();
        const auto slack = frameDuration * 0.25;
        const auto shows = [&] (double t) { return t <= target + slack && target + slack < t + frameDuration; };
        const auto current = video.frameTime(); // the frame waiting, else the one on screen

        if (hasShown && shows (shownTime) && ! (pending && current <= target + slack))
            return;

        const bool decodedAny = hasShown || pending;
        if (decodedAny && ! atEnd && target + slack >= current && target - current <= forwardReach)
        {
            video.advanceTo (target);
        }
        else if (! video.seekTo (target))
        {
            pending = false;
            atEnd = true;
            return;
        }

        pending = true;
        atEnd = false;
        endPosted = false;
        showAtOnce = ! playingNow();
        catchUpUntil = wallSeconds() + catchUpSeconds;
    }

    bool playingNow()
    {
        const std::lock_guard<std::mutex> l (lock);
        return playing;
    }

    void decode (VideoFile& video)
    {
        const auto frameDuration = video.getFrameDuration();
        uint64 seekDone = 0;

        while (! threadShouldExit())
        {
            std::unique_lock<std::mutex> l (lock);

            if (seekRequest != seekDone)
            {
                seekDone = seekRequest;
                const auto target = jlimit (0.0, jmax (0.0, duration), seekTarget);
                l.unlock();
                seekFor (video, target);
                continue;
            }

            const auto now = clockAt (wallSeconds());
            const auto running = playing;

            if (! pending && ! atEnd)
            {
                if (! running)
                {
                    wake.wait_for (l, std::chrono::milliseconds (100));
                    continue;
                }
                l.unlock();
                pending = video.decodeNext();
                if (! pending)
                {
                    atEnd = true;
                    if (video.readFailed())
                    {
                        const std::lock_guard<std::mutex> g (lock);
                        readFailed = true;
                        notifyOwner();
                    }
                }
                continue;
            }

            if (pending)
            {
                // Handed over as long before its time as frames take to reach the screen.
                const auto early = displayDelay * speed;
                const auto t = video.frameTime();
                if (showAtOnce || t <= now + early)
                {
                    l.unlock();
                    pending = false;
                    // A frame whose successor is due already is skipped: always
                    // while catching up after a seek, otherwise unless nothing
                    // was shown for a while.
                    const auto wall = wallSeconds();
                    const auto late = ! showAtOnce && running && t + frameDuration < now
                                      && (wall < catchUpUntil || wall - lastShownWall < 0.1);
                    showAtOnce = false;
                    if (! late)
                    {
                        hasShown = true;
                        shownTime = t;
                        publish (video);
                    }
                    continue;
                }

                if (running)
                    wake.wait_for (l, std::chrono::duration<double> (jlimit (0.001, 0.05, (t - early - now) / jmax (0.01, speed))));
                else
                    wake.wait_for (l, std::chrono::milliseconds (100));
                continue;
            }

            // At the end: once the clock passes the last frame, the owner is told.
            if (running && ! endPosted && now >= shownTime + frameDuration)
            {
                endPosted = true;
                endReached = true;
                notifyOwner();
            }
            wake.wait_for (l, std::chrono::milliseconds (running ? 10 : 100));
        }
    }

    // Decoding on is preferred to seeking in the file up to this far ahead.
    static constexpr double forwardReach = 1.0;
    // After a seek while playing, frames already late are passed over for so
    // long, so that the first one shown is on time.
    static constexpr double catchUpSeconds = 1.0;

    const File file;
    AsyncUpdater* owner;
    std::atomic<bool> cancel { false };
    Image pool[3];
    double lastShownWall = 0.0;

    // Decode thread only.
    bool pending = false, atEnd = false, endPosted = false, hasShown = false, showAtOnce = false;
    double shownTime = 0.0, catchUpUntil = 0.0;
};

//==============================================================================
VideoComponent::VideoComponent (bool)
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
    return decoder->frame;
}

double VideoComponent::getCurrentFrameTime() const
{
    if (decoder == nullptr)
        return -1.0;
    const std::lock_guard<std::mutex> l (decoder->lock);
    return decoder->frameTime;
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
        const std::lock_guard<std::mutex> l (decoder->lock);
        image = decoder->frame;

        // A frame painted for the first time tells how long frames take to
        // reach the screen; the decoder hands them over that much early.
        if (image.isValid() && decoder->frameHandedOver != paintedHandOver)
        {
            paintedHandOver = decoder->frameHandedOver;
            const auto took = jlimit (0.0, maxDisplayDelay, wallSeconds() - paintedHandOver);
            decoder->displayDelay += (took - decoder->displayDelay) * 0.1;
        }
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

    bool repaintNow = false, ended = false, failed = false;
    if (decoder != nullptr)
    {
        const std::lock_guard<std::mutex> l (decoder->lock);
        repaintNow = std::exchange (decoder->newFrame, false);
        ended = std::exchange (decoder->endReached, false);
        failed = std::exchange (decoder->readFailed, false);
    }
    if (repaintNow)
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
