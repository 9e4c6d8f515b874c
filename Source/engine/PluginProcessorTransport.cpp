// The processor's transport: starting and stopping playback, moving the play
// position (on the calling thread, or on a worker for slow readers), and the
// requests that the audio thread queues for the message thread.

#include "PluginProcessor.h"

#include "engine/ChannelStripCore.h"
#include "media/TV2VideoPlayer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace
{
constexpr auto transportStartRequest = "\x01" "Transport=1";
constexpr auto playPositionRequest = "\x01" "PlayPosition=";

// A position travels through the message queue as the bits of its double,
// written as a decimal number, so it arrives exactly.
void postSeconds (ActionMessageQueue& queue, const char* prefix, double seconds) noexcept
{
    juce::int64 bits = 0;
    static_assert (sizeof (bits) == sizeof (seconds));
    std::memcpy (&bits, &seconds, sizeof (bits));
    queue.post (prefix, bits);
}

double secondsAfter (const juce::String& message, const char* prefix)
{
    const auto number = message.substring ((int) std::strlen (prefix));
    const auto bits = static_cast<juce::int64> (std::strtoll (number.toRawUTF8(), nullptr, 10));
    double seconds = 0.0;
    std::memcpy (&seconds, &bits, sizeof (seconds));
    return seconds;
}

// Beyond this position a reader of a compressed file takes long to find its place.
constexpr double slowSeekThresholdSeconds = 5.0;

const char* const waitDialogMessage = "OpenWaitDialog=Please wait...;Indexing mp3 files is a slow operation.\n"
                                      "We recommend using uncompressed formats.\n"
                                      "Please wait while completing the requested task...";

/*  Holds the engine between two blocks: while it is held, block processing
    renders no channel strip and the position does not move, so every strip
    and the position change together as seen from the audio thread. Taking
    and releasing it waits for the block under way; the audio thread only
    ever waits for the few stores made under the callback lock. */
class EngineHold
{
public:
    explicit EngineHold (PluginProjectAudioProcessor& p) : processor (p)
    {
        const juce::ScopedLock sl (p.getCallbackLock());
        wasPlaying = p.playing.exchange (false);
        p.isLoading.exchange (true);
    }

    ~EngineHold()
    {
        if (held)
            release (wasPlaying, ! processor.isSeeking());
    }

    /** Lets the engine go on with the transport state playingAfter, from
        position (device samples) when one is given. isLoading stays set
        unless clearLoading. */
    void release (bool playingAfter, bool clearLoading, std::optional<double> position = {})
    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        if (position.has_value())
            processor.playPosition = *position;
        processor.playing = playingAfter;
        if (clearLoading)
            processor.isLoading.exchange (false);
        held = false;
    }

    bool wasPlaying = false;

private:
    PluginProjectAudioProcessor& processor;
    bool held = true;

    JUCE_DECLARE_NON_COPYABLE (EngineHold)
};
} // namespace

//==============================================================================
double PluginProjectAudioProcessor::getPlayPositionSeconds() const noexcept
{
    const auto rate = positionRate.load();
    return rate > 0.0 ? playPosition.load() / rate : 0.0;
}

double PluginProjectAudioProcessor::playPositionLeadAround (const std::function<void()>& readPosition) const
{
    // The audio thread moves both within a few instructions: a reader that
    // saw it at work reads again.
    for (int attempt = 0;; ++attempt)
    {
        const auto before = positionUpdates.load (std::memory_order_acquire);
        readPosition();
        const auto lead = outputClock.getProduced() - outputClock.getHeard();
        std::atomic_thread_fence (std::memory_order_acquire);
        const bool steady = (before & 1) == 0 && positionUpdates.load (std::memory_order_relaxed) == before;
        if (steady || attempt >= 100)
            return juce::jmax (0.0, lead);
    }
}

juce::Array<TVChannelStripCore*> PluginProjectAudioProcessor::getStripList() const
{
    juce::Array<TVChannelStripCore*> list;
    list.ensureStorageAllocated (strips.size());
    for (auto* strip : strips)
        list.add (strip);
    return list;
}

void PluginProjectAudioProcessor::Transport (bool start)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Started or stopped here, not by the end of a count-in.
    countInStartArmed.store (false, std::memory_order_release);

    auto* song = getCurrentSong();
    if (song == nullptr)
    {
        if (start)
            publishMarkerSchedule();
        playing = start;
        return;
    }

    EngineHold hold (*this);

    if (start)
        armMarkersForStart (*song);

    // A song with a count-in was started by its count-in, which started the
    // metronome; every stop stops it.
    if (! start || song->MetronomeCountIn == 0)
        metronome->setState (start);

    // Strips without a file never run.
    for (auto* strip : strips)
        strip->setRunning (start);

    // The MIDI file follows when its state differs (a file that ran to its
    // end stays quiet until the next start). It starts in the same instant
    // as the position moves on, so it keeps step with the stems.
    const auto midiFileFollows = midiFilePlayer->isLoaded() && midiFilePlayer->isPlaying() != start;
    if (midiFileFollows && ! start)
        midiFilePlayer->Stop();

    {
        const juce::ScopedLock sl (getCallbackLock());
        if (midiFileFollows && start)
            midiFilePlayer->Play();

        // A slow seek keeps the strips from the engine until it ends.
        hold.release (start, ! seekInProgress);
    }

    if (videoPlayer != nullptr)
        videoPlayer->Transport (start, playSpeed.load(), [this] { return getPlayPositionSeconds(); });
}

/*  The transport that a count-in starts is made ready while the count-in
    runs: the markers armed, every strip's streaming thread reading from the
    position and waiting there. The audio thread starts it on the sample the
    count-in ends (runTransport); the message thread then starts the video. */
void PluginProjectAudioProcessor::armCountInStart()
{
    auto* song = getCurrentSong();
    if (song == nullptr)
        return;

    armMarkersForStart (*song);

    for (auto* strip : strips)
        strip->setRunning (true, true);

    countInStartArmed.store (true, std::memory_order_release);
}

/*  Playing starts with the markers as they are now, except that the engine
    passes a stop marker where the transport starts (runTransport): Play
    there, where its stop left the position, plays on past it. */
void PluginProjectAudioProcessor::armMarkersForStart (TV2DataSets::SongStructure& song)
{
    for (auto& marker : song.markers)
        marker.fired = false;
    updateMarkers();
    transportStarts.fetch_add (1, std::memory_order_release);
}

/*  A count-in stopped before it ended: the strips that waited stop (a start
    already made on the audio thread is the transport's to stop). */
void PluginProjectAudioProcessor::disarmCountInStart()
{
    bool wasArmed = false, started = false;
    {
        const juce::ScopedLock sl (getCallbackLock());
        wasArmed = countInStartArmed.exchange (false);
        started = playing.load();
    }

    if (wasArmed && ! started)
        for (auto* strip : strips)
            strip->setRunning (false);
}

void PluginProjectAudioProcessor::setPlayPosition (double seconds)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* song = getCurrentSong();
    if (song == nullptr || ! (song->maxLength > 0.0))
    {
        const juce::ScopedLock sl (getCallbackLock());
        playPosition = 0.0;
        return;
    }

    const auto s = std::isfinite (seconds) ? juce::jlimit (0.0, song->maxLength, seconds) : 0.0;
    const auto target = s * getSampleRate();
    const auto slow = seekInProgress || (song->mp3TrackCount > 0 && s > slowSeekThresholdSeconds);

    // The engine is kept away before anything moves, so no marker fires and
    // no strip plays between the old position and the new one.
    std::optional<EngineHold> hold;
    if (slow)
        beginSlowSeek();
    else
        hold.emplace (*this);

    song->cursorPosition = s;
    for (auto& marker : song->markers)
        marker.fired = false;

    playPosition = target;
    seekCount.fetch_add (1, std::memory_order_release); // the engine arms the markers again
    metronome->setPlayPosition (s);

    if (videoPlayer != nullptr)
        videoPlayer->setPlayPosition ([this] { return getPlayPositionSeconds(); });

    positionMidiFile (s);

    if (slow)
    {
        backgroundSeek.request (s, getStripList());
        return;
    }

    for (auto* strip : strips)
        strip->setSamplePositionInSeconds (s);

    hold->release (hold->wasPlaying, true, target);
}

//==============================================================================
/*  A slow seek runs from its first request until the worker has finished
    the last one and the message thread has heard so: all that time the
    engine's processing is suspended (nothing moves, nothing plays) and
    isLoading is set, and further positions go to the same worker. */
void PluginProjectAudioProcessor::beginSlowSeek()
{
    if (seekInProgress)
        return;

    seekInProgress = true;
    isLoading.exchange (true);

    // Processing suspended by someone else stays theirs to resume.
    seekSuspendedProcessing = ! isSuspended();
    suspendProcessing (true);

    waitDialogTimer = std::make_unique<TimeoutManager> ([this] { sendMessageToEditor (waitDialogMessage); });
    waitDialogTimer->startTimer (waitDialogTimerPeriodMs);
}

void PluginProjectAudioProcessor::endSlowSeek()
{
    if (! seekInProgress || backgroundSeek.isBusy())
        return; // a later request is still being carried out

    seekInProgress = false;
    isLoading.exchange (false);

    if (seekSuspendedProcessing)
        suspendProcessing (false);
    seekSuspendedProcessing = false;

    waitDialogTimer.reset();
    sendMessageToEditor ("CloseDialog");
}

void PluginProjectAudioProcessor::waitForSeekWorker()
{
    JUCE_ASSERT_MESSAGE_THREAD
    backgroundSeek.waitUntilIdle();
}

//==============================================================================
void PluginProjectAudioProcessor::requestTransport (bool start) noexcept
{
    if (! start)
        playing = false;

    messageQueue.post (start ? transportStartRequest : transportStopRequest);
}

void PluginProjectAudioProcessor::requestPlayPosition (double seconds) noexcept
{
    postSeconds (messageQueue, playPositionRequest, seconds);
}

void PluginProjectAudioProcessor::requestMarkerJump (double seconds) noexcept
{
    postSeconds (messageQueue, markerJumpRequest, seconds);
}

void PluginProjectAudioProcessor::requestFollowMarkerJump (double seconds) noexcept
{
    postSeconds (messageQueue, markerJumpedRequest, seconds);
}

/*  What a seek does besides moving the engine, for a jump that the audio
    thread has made: the cursor and the markers' records, and the video,
    which follows the play position within its next frame. The metronome and
    the strips moved with the jump itself. */
void PluginProjectAudioProcessor::followMarkerJump (double seconds)
{
    if (auto* song = getCurrentSong())
    {
        song->cursorPosition = seconds;
        for (auto& marker : song->markers)
            marker.fired = false;
    }

    if (videoPlayer != nullptr)
        videoPlayer->setPlayPosition ([this] { return getPlayPositionSeconds(); });
}

bool PluginProjectAudioProcessor::handleEngineRequest (const juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (message == countInEndRequest && playing.load())
    {
        // The audio thread started playback on the sample the count-in
        // ended; the video follows.
        if (videoPlayer != nullptr)
            videoPlayer->Transport (true, playSpeed.load(), [this] { return getPlayPositionSeconds(); });
        return true;
    }

    if (message == countInEndRequest || message == transportStartRequest)
    {
        // A count-in stopped after its end was posted (the play button
        // released meanwhile) starts nothing.
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        const bool stillCounted = message != countInEndRequest || metronome->isRunning();
        if (mm != nullptr && ! mm->hasStopMessageBeenSent() && stillCounted)
            Transport (true);
        return true;
    }

    if (message == transportStopRequest)
    {
        Transport (false);
        return true;
    }

    if (message.startsWith (playPositionRequest))
    {
        setPlayPosition (secondsAfter (message, playPositionRequest));
        return true;
    }

    if (message.startsWith (markerJumpedRequest))
    {
        followMarkerJump (secondsAfter (message, markerJumpedRequest));
        return true;
    }

    if (message.startsWith (markerJumpRequest))
    {
        setPlayPosition (secondsAfter (message, markerJumpRequest));
        markerJumpsCarriedOut.fetch_add (1, std::memory_order_release);
        return true;
    }

    if (message == seekFinishedRequest)
    {
        endSlowSeek();
        return true;
    }

    return false;
}
