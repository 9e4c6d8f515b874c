#include "media/VideoComponent.h"

#include "library/LocalMediaFile.h"
#include "media/VideoFile.h"

#include <condition_variable>
#include <mutex>

namespace juce
{
namespace
{
double wallSeconds() { return Time::getMillisecondCounterHiRes() * 0.001; }
} // namespace

/*  The decode thread of one video file. The message thread sets the clock
    (position at a moment, speed, playing) and asks for seeks; the thread
    decodes ahead, hands each frame over when the clock reaches it and tells
    the owner through its AsyncUpdater. Everything shared is under `lock`. */
struct VideoComponent::Decoder : private Thread
{
    Decoder (const File& f, AsyncUpdater& o) : Thread ("Video decoder"), file (f), owner (&o)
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

    double clockAt (double now) const
    {
        return jmax (0.0, playing ? basePosition + (now - baseWall) * speed : basePosition);
    }

    void setClock (double position, bool play, double factor) { update (position, play, factor, false); }

    /** The clock set as setClock does, and the frame at the position shown. */
    void seek (double position, bool play, double factor) { update (position, play, factor, true); }

    enum class Load { pending, ready, failed };

    std::mutex lock;
    std::condition_variable wake;

    // Set by the message thread.
    double basePosition = 0.0, baseWall = 0.0, speed = 1.0;
    bool playing = false;
    uint64 seekRequest = 1; // the first frame is shown once the file is open

    // Set by the decode thread.
    Load load = Load::pending;
    String error;
    double duration = 0.0;
    int width = 0, height = 0;
    Image frame;
    double frameTime = -1.0;
    bool newFrame = false, endReached = false, readFailed = false;

private:
    void update (double position, bool play, double factor, bool seekThere)
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            basePosition = position;
            baseWall = wallSeconds();
            playing = play;
            speed = factor;
            if (seekThere)
                ++seekRequest;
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

        video.convertInto (*target);
        lastShownWall = wallSeconds();

        const std::lock_guard<std::mutex> l (lock);
        frame = *target;
        frameTime = video.frameTime();
        newFrame = true;
        notifyOwner();
    }

    void decode (VideoFile& video)
    {
        const auto frameDuration = video.getFrameDuration();
        uint64 seekDone = 0;
        bool pending = false, atEnd = false, endPosted = false;
        double shownTime = 0.0;

        while (! threadShouldExit())
        {
            std::unique_lock<std::mutex> l (lock);

            if (seekRequest != seekDone)
            {
                seekDone = seekRequest;
                const auto target = jlimit (0.0, jmax (0.0, duration), basePosition);
                l.unlock();

                pending = false;
                endPosted = false;
                atEnd = ! video.seekTo (target);
                if (! atEnd)
                {
                    shownTime = video.frameTime();
                    publish (video);
                }
                continue;
            }

            const auto now = clockAt (wallSeconds());

            if (! pending && ! atEnd)
            {
                if (! playing)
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
                const auto t = video.frameTime();
                if (t <= now + 0.002)
                {
                    l.unlock();
                    pending = false;
                    // A frame whose successor is due already is skipped,
                    // unless nothing was shown for a while.
                    const auto late = t + frameDuration < now && wallSeconds() - lastShownWall < 0.1;
                    if (! late)
                    {
                        shownTime = t;
                        publish (video);
                    }
                    continue;
                }

                if (playing)
                    wake.wait_for (l, std::chrono::duration<double> (jmin (0.05, (t - now) / jmax (0.01, speed))));
                else
                    wake.wait_for (l, std::chrono::milliseconds (100));
                continue;
            }

            // At the end: once the clock passes the last frame, the owner is told.
            if (playing && ! endPosted && now >= shownTime + frameDuration)
            {
                endPosted = true;
                endReached = true;
                notifyOwner();
            }
            wake.wait_for (l, std::chrono::milliseconds (playing ? 10 : 100));
        }
    }

    const File file;
    AsyncUpdater* owner;
    std::atomic<bool> cancel { false };
    Image pool[3];
    double lastShownWall = 0.0;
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
    loading = std::make_unique<Decoder> (file, static_cast<AsyncUpdater&> (*this));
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

void VideoComponent::seekTo (double seconds)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (decoder == nullptr)
        return;
    const auto target = jlimit (0.0, getDuration(), std::isfinite (seconds) ? seconds : 0.0);
    decoder->seek (target, playingNow, speed);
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

double VideoComponent::getPlayPosition() const { return clockPosition(); }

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

void VideoComponent::paint (Graphics& g)
{
    const auto image = getCurrentFrame();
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
