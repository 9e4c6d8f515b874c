#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "platform/WakeSignal.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/** The audio source of one channel strip: the track's file, streamed from
    disk through two buffers of about one second each.

    The front buffer is played while the streaming thread refills the back
    buffer with the frames that follow it; when playback reaches the end of
    the front buffer the two are exchanged and a refill is requested. Files
    at another sample rate than the device's are played with linear
    interpolation, so one song second always spans one file second.

    The buffers are told apart by the number of exchanges so far (even: A is
    in front), and each refill reads the frames that follow the front buffer
    as the audio thread left word for that number. A refill that lands late
    therefore only leaves one buffer's worth of stale audio: the next refill
    is back on the song position. Every buffer holds one frame more than it
    plays, so the interpolation at its last frame needs nothing else.

    Jumps: for each jump target of the song (setJumpTargets) the streaming
    thread keeps a pre-read of the file's first preReadSeconds from there.
    The audio thread plays on from a target at any frame of a block
    (readBlock with jumps): the pre-read becomes the front buffer, and the
    streaming thread reads the frames after it while it plays, so the jump
    needs no disk and nothing waits. The buffer after a pre-read plays only
    a quarter of a buffer, so that both it and the whole buffer after it are
    read well within the time the one before them plays. Changed targets are read into a new set
    that the audio thread takes over at the start of a block while it plays
    from neither set's pre-read.

    Owned by its TVChannelStrip. Threads:
    - message thread (or a seek worker): construction, destruction,
      setRunning(), setSamplePositionInSeconds(); the engine does not render
      the strip while it positions it;
    - the streaming thread: run(), one per streamer, while running is set;
      it sleeps until a request wakes it (a refill, new targets, a set to
      free, the end), posted without a lock also from the audio thread;
    - audio thread or a strip-pool thread: readFrame(), readBlock(),
      adoptPreReads(), canJumpTo() and the play functions. They take no
      lock, allocate nothing and never wait.
*/
class TVStripStreamer : private juce::Thread
{
public:
    /** What the reader says about the file, before any conversion. */
    struct FileFacts
    {
        float sampleRate = 0.0f;
        int bitsPerSample = 0;
        int numChannels = 0;
        juce::int64 lengthInFrames = 0;
    };

    /** Opens the reference (a local file only; anything else counts as a
        missing file) for a device running at sampleRate. On success the
        first buffer holds the file's first second. streamingThreadName names the
        streaming thread (the track's UUID). Message thread. */
    TVStripStreamer (const juce::URL& fileReference, float sampleRate, const juce::String& streamingThreadName);

    /** Stops the streaming thread and waits for it, however long its last
        read takes. */
    ~TVStripStreamer() override;

    //==============================================================================
    /** A reader was created for the file. */
    bool isLoaded() const noexcept { return reader != nullptr; }

    /** The file is read by PcmWavReader (a PCM WAV file) rather than by one
        of the framework's readers. */
    bool readsPcmDirectly() const noexcept { return readsDirectly; }

    /** The reader's facts; zeros when no file is loaded. */
    const FileFacts& getFileFacts() const noexcept { return facts; }

    /** The file's length at the device rate (truncated). */
    juce::uint64 getLengthInDeviceFrames() const noexcept;

    /** The file frame that a song position in seconds plays from: the
        position at the file's rate, truncated, between 0 and the file's end
        (0 for a position that is not a number). */
    juce::int64 frameForSeconds (double seconds) const noexcept;

    //==============================================================================
    /** Starts (true) or stops (false) the streaming and returns the previous
        state. Starting makes sure a streaming thread runs, even when the one
        of the last run is still on its way out; stopping lets the thread end
        by itself. Does nothing and returns false without a file.

        Started with waitForStart, the streamer keeps its place and plays
        silence until the audio thread gives it the frame of a block to start
        from (readBlock's startFrame), so that it starts on a given sample
        (the end of a count-in) with its buffers already read. */
    bool setRunning (bool shouldRun, bool waitForStart = false);

    /** Started with waitForStart, and not yet given its start. */
    bool isWaitingForStart() const noexcept { return waitingForStart.load (std::memory_order_relaxed); }

    bool isRunning() const noexcept { return running.load (std::memory_order_relaxed); }

    /** Moves playback to a song position in seconds: the front buffer is
        read from there and a refill of the back buffer is requested. Does
        nothing without a file; negative positions count as 0. */
    void setSamplePositionInSeconds (double seconds);

    //==============================================================================
    /** The next source frame: the file's frame at the play position (channel 0
        on both sides, or channels 0 and 1 of a two-channel file), or silence
        while the streamer does not run or is being positioned, when the
        position does not move. */
    void readFrame (float& left, float& right) noexcept
    {
        takePlayMode();

        if (! running.load (std::memory_order_relaxed) || repositioning.load (std::memory_order_acquire)
            || waitingForStart.load (std::memory_order_acquire))
        {
            left = right = 0.0f;
            return;
        }

        (this->*playFunction) (left, right);
        advance();
    }

    /** Message thread: plays the file speed times as fast (speeds that are
        not finite and positive count as 1). The interpolating routine plays
        whenever the speed or the file's rate asks for it, the plain one
        only at speed 1 with the device's rate; the fraction of the read
        position is dropped. The audio thread takes the new mode at the
        start of its next block (or frame), never inside one. */
    void setPlaySpeed (double speed) noexcept;

    /** The speed asked for last. */
    double getPlaySpeed() const noexcept { return requestedSpeed.load (std::memory_order_relaxed); }

    /** numFrames source frames into left and right; the same samples as as
        many calls of readFrame(). */
    void readBlock (float* left, float* right, int numFrames) noexcept;

    //==============================================================================
    /** The streaming thread's stack. Its deepest work is a reader's call
        (the decoders keep their state on the heap), far below this; a small
        stack lets the C library keep the stacks of ended threads for the
        next ones, where the system's default of several megabytes made
        starting a song of 64 strips map a new stack for each (5-10 ms
        instead of 25-250 ms on a loaded machine). */
    static constexpr size_t streamingStackBytes = 512 * 1024;

    /** Seconds of the file that each jump pre-read holds: what the audio
        thread plays after a jump while the streaming thread reads on. */
    static constexpr double preReadSeconds = 0.125;

    /** The most targets a song's strip pre-reads; jumps to others take the
        slow way. */
    static constexpr int maxJumpTargets = 16;

    /** A jump inside a block: from frame atFrame of the block on, playback
        goes on from the song position seconds. */
    struct Jump
    {
        int atFrame = 0;
        double seconds = 0.0;
    };

    /** As readBlock(), with the given jumps (in frame order) carried out
        where they fall: every one of them must be one canJumpTo() allowed
        since the block's adoptPreReads(). The jumps are carried out also
        while the streamer does not run (it stays silent). A streamer waiting
        for its start plays silence before startFrame and starts there (a
        startFrame at or past numFrames: the whole block waits); the jumps of
        a block come after its start. */
    void readBlock (float* left, float* right, int numFrames, const Jump* jumps, int numJumps,
                    int startFrame = 0) noexcept;

    /** The song positions (in seconds) that jumps land on; the first
        maxJumpTargets distinct frames among them are pre-read by the
        streaming thread, which runs for that also while the transport is
        stopped. Message thread. Does nothing without a file. */
    void setJumpTargets (const std::vector<double>& seconds);

    /** Audio thread, at the start of a block: takes over the pre-reads of
        the latest targets once the streaming thread has read them, unless
        it plays from a pre-read right now. */
    void adoptPreReads() noexcept;

    /** Audio thread: whether the pre-reads taken over hold seconds (always
        true without a file, which plays silence anywhere). */
    bool canJumpTo (double seconds) const noexcept;

    /** The pre-reads of the latest targets have been read (they are taken
        over at the next block). Any thread. */
    bool arePreReadsReady() const noexcept
    {
        return ! isLoaded() || preReadsBuilt.load (std::memory_order_acquire) == preReadsWanted.load (std::memory_order_acquire);
    }

    /** Bytes held by the pre-reads taken over. */
    size_t getPreReadBytes() const noexcept { return preReadBytes.load (std::memory_order_relaxed); }

    /** The frame at the play position, interpolated between the two file
        frames around it; the last frame of the front buffer is interpolated
        towards the first frame of the back buffer. Does not move. */
    void PlayFileInterpolated (float& left, float& right) noexcept;

    /** The file frame at the play position (its fraction dropped). Does not move. */
    void PlayFileNonInterpolated (float& left, float& right) noexcept;

    //==============================================================================
    // State, for the engine's diagnostics and for tests.

    int getHalfBufferFrames() const noexcept { return halfBufferFrames; }
    double getRateRatio() const noexcept { return rateRatio; }
    bool isInterpolating() const noexcept { return playFunction == &TVStripStreamer::PlayFileInterpolated; }
    juce::int64 getFilePosition() const noexcept { return filePosition.load (std::memory_order_relaxed); }
    double getReadIndex() const noexcept { return readIndex; }

    /** The file frame played next (its fraction dropped). On the thread that renders. */
    juce::int64 getPlayFrame() const noexcept { return frontStart + (juce::int64) readIndex; }

    /** Whether the front buffer is a jump pre-read. On the thread that renders. */
    bool isPlayingPreRead() const noexcept { return frontBuffer != &bufferA && frontBuffer != &bufferB; }

    /** The number of file frames in each pre-read (it holds one more). */
    int getPreReadFrames() const noexcept { return preReadFrames; }

    /** The back buffer holds the frames that follow the front buffer. */
    bool isBackBufferReady() const noexcept
    {
        return refilledFor.load (std::memory_order_acquire) == exchangeCount.load (std::memory_order_acquire);
    }

    /** Buffer exchanges that found the back buffer not yet refilled. */
    int getLateRefills() const noexcept { return lateRefills.load (std::memory_order_relaxed); }

    /** Refills done by the streaming thread. */
    int getRefillCount() const noexcept { return refillCount.load (std::memory_order_relaxed); }

    /** Whether a streaming thread exists right now. */
    bool hasStreamingThread() const { return isThreadRunning(); }

    /** While held, the streaming thread leaves requested refills and
        pre-reads pending, as a disk that does not answer would (tests of
        late refills and of jumps that were not pre-read). */
    void holdRefills (bool shouldHold) noexcept
    {
        refillsHeld.store (shouldHold);
        diskWork.post();
    }

    /** Times the streaming thread has woken to look for work (tests: an idle
        thread sleeps until it is asked for something). */
    int getStreamingWakeUps() const noexcept { return streamingWakeUps.load (std::memory_order_relaxed); }

    /** Called by the streaming thread once it has decided to end, just before
        it does (tests stand for a thread that is slow to end). Set it while
        no thread runs. */
    std::function<void()> onStreamingThreadEnding;

private:
    /** The first frames of the file from one jump target on: preReadFrames
        to play and one more for the interpolation. Never changed once read. */
    struct PreRead
    {
        juce::int64 startFrame = 0;
        juce::AudioBuffer<float> frames;
    };

    /** The pre-reads of one list of targets. */
    struct PreReadSet
    {
        std::vector<std::shared_ptr<const PreRead>> entries;
        size_t bytes = 0;
    };

    void run() override;
    bool hasDiskWork() const noexcept;
    void startStreamingThread();

    bool openReader (const juce::URL& fileReference);
    void refill();
    void readInto (juce::AudioBuffer<float>& buffer, juce::int64 startFrame, int numFrames);
    void buildPreReads();
    void freeRetiredPreReads() noexcept;

    void advance() noexcept
    {
        readIndex += step;
        if (readIndex >= (double) frontLength)
            exchangeBuffers();
    }

    void exchangeBuffers() noexcept;
    void jumpTo (double seconds) noexcept;
    void readFrames (float* left, float* right, int numFrames) noexcept;

    /** Starts exchange number n with the front buffer given, whose first
        frame is start and which plays length frames; tells the streaming
        thread where the buffer after it starts and how many frames it plays
        (nextLength), and asks for it. */
    void beginExchange (juce::int64 n, const juce::AudioBuffer<float>& front, juce::int64 start, int length,
                        int nextLength) noexcept;

    /** Audio thread: takes the mode set by setPlaySpeed, when it changed. */
    void takePlayMode() noexcept
    {
        const auto generation = modeGeneration.load (std::memory_order_acquire);
        if (generation != modeTaken)
            applyPlayMode (generation);
    }

    void applyPlayMode (std::uint32_t generation) noexcept;

    juce::AudioBuffer<float>& bufferFor (juce::int64 exchanges) noexcept
    {
        return (exchanges & 1) == 0 ? bufferA : bufferB;
    }

    //==============================================================================
    const float sampleRate;
    const int halfBufferFrames;
    FileFacts facts;
    double rateRatio = 1.0;
    int numBufferChannels = 0; // 2 for a two-channel file, else 1 (the channels played)
    int preReadFrames = 0;

    // The buffer after a jump's pre-read plays only this many frames, so that
    // it is read in a fraction of the time a whole buffer takes; the buffer
    // after it has that fraction of a second to be read.
    int catchUpFrames = 0;

    // halfBufferFrames + 1 frames each.
    juce::AudioBuffer<float> bufferA, bufferB;

    // Audio thread's side (also positioning's, while the strip is not
    // rendered): the front buffer, the file frame it starts at and the
    // number of frames it plays, the play position inside it in file frames,
    // and the pre-reads taken over.
    double readIndex = 0.0;
    const juce::AudioBuffer<float>* frontBuffer = &bufferA;
    juce::int64 frontStart = 0;
    int frontLength = 0, followingLength = 0;
    PreReadSet* preReads = nullptr;
    void (TVStripStreamer::*playFunction) (float&, float&) noexcept = &TVStripStreamer::PlayFileNonInterpolated;
    double step = 1.0; // file frames per device frame: the rate ratio times the speed

    // The play mode asked for by the message thread, taken by the audio
    // thread at a block's start when the generation moved on.
    std::atomic<double> requestedSpeed { 1.0 };
    std::atomic<std::uint32_t> modeGeneration { 0 };
    std::uint32_t modeTaken = 0; // audio thread

    // Exchanges so far, counting each positioning and each jump as one
    // (written by the audio thread, and by positioning while the strip is
    // not rendered); the number of the exchange whose following buffer the
    // last refill filled (-1: none yet); and for each parity of an exchange
    // number, the file frame at which the buffer after it starts and the
    // frames it plays. The slot is written before the count, so a refill
    // that finds the count unchanged after reading its slot has the slot of
    // that count.
    std::atomic<juce::int64> exchangeCount { 0 };

    // The exchange that opening or the last positioning began (under
    // readerLock): while it is still the current one and nothing has played,
    // the front buffer holds what positioning there again would read.
    juce::int64 positionedExchange = 0;
    std::atomic<juce::int64> refilledFor { -1 };
    std::atomic<juce::int64> nextBufferStart[2] { { 0 }, { 0 } };
    std::atomic<int> nextBufferLength[2] { { 0 }, { 0 } };

    std::atomic<juce::int64> filePosition { 0 };

    std::atomic<bool> running { false };
    std::atomic<bool> waitingForStart { false };
    std::atomic<bool> refillRequested { false };
    std::atomic<bool> repositioning { false };
    std::atomic<int> lateRefills { 0 }, refillCount { 0 };

    // Serialises every use of the reader: refills and positioning.
    juce::CriticalSection readerLock;

    // Guards the decision to end or start the streaming thread, so that a
    // start never meets a thread that has decided to end but not ended yet.
    juce::CriticalSection threadControlLock;
    bool threadWanted = false; // guarded by threadControlLock

    std::atomic<bool> refillsHeld { false };

    // Wakes the streaming thread: posted with every request it serves (a
    // refill, pre-reads, a set to free, the end); posting takes no lock.
    WakeSignal diskWork;
    std::atomic<int> streamingWakeUps { 0 };

    // Jump targets as frames, numbered by generation (message thread, under
    // targetsLock); the generation whose pre-reads the streaming thread has
    // read; the set it read last handed to the audio thread, and the set the
    // audio thread has given up, for a thread other than it to free.
    juce::CriticalSection targetsLock;
    std::vector<juce::int64> wantedFrames;
    std::atomic<juce::uint32> preReadsWanted { 0 }, preReadsBuilt { 0 };
    std::vector<std::shared_ptr<const PreRead>> lastBuilt; // streaming thread
    std::atomic<PreReadSet*> pendingPreReads { nullptr }, retiredPreReads { nullptr };
    std::atomic<size_t> preReadBytes { 0 };

    juce::AudioFormatManager formatManager;
    std::unique_ptr<juce::AudioFormatReader> reader;
    bool readsDirectly = false;

    JUCE_DECLARE_NON_COPYABLE (TVStripStreamer)
};
