#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <functional>

/** The audio source of one channel strip: the track's file, streamed from
    disk through two buffers of about one second each.

    The front buffer is played while the streaming thread refills the back
    buffer with the frames that follow it; when playback reaches the end of
    the front buffer the two are exchanged and a refill is requested. Files
    at another sample rate than the device's are played with linear
    interpolation, so one song second always spans one file second.

    The buffers are told apart by the number of exchanges since the last
    positioning (even: A is in front), and each refill reads the frames that
    follow the front buffer as that number places it. A refill that lands
    late therefore only leaves one buffer's worth of stale audio: the next
    refill is back on the song position.

    Owned by its TVChannelStrip. Threads:
    - message thread (or a seek worker): construction, destruction,
      setRunning(), setSamplePositionInSeconds(); the engine does not render
      the strip while it positions it;
    - the streaming thread: run(), one per streamer, while running is set;
    - audio thread or a strip-pool thread: readFrame(), readBlock() and the
      play functions. They take no lock and never wait.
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

    /** The reader's facts; zeros when no file is loaded. */
    const FileFacts& getFileFacts() const noexcept { return facts; }

    /** The file's length at the device rate (truncated). */
    juce::uint64 getLengthInDeviceFrames() const noexcept;

    //==============================================================================
    /** Starts (true) or stops (false) the streaming and returns the previous
        state. Starting makes sure a streaming thread runs, even when the one
        of the last run is still on its way out; stopping lets the thread end
        by itself. Does nothing and returns false without a file. */
    bool setRunning (bool shouldRun);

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

        if (! running.load (std::memory_order_relaxed) || repositioning.load (std::memory_order_acquire))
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

    /** While held, the streaming thread leaves requested refills pending, as
        a disk that does not answer would (tests of late refills). */
    void holdRefills (bool shouldHold) noexcept { refillsHeld.store (shouldHold); }

    /** Called by the streaming thread once it has decided to end, just before
        it does (tests stand for a thread that is slow to end). Set it while
        no thread runs. */
    std::function<void()> onStreamingThreadEnding;

private:
    void run() override;

    bool openReader (const juce::URL& fileReference);
    void refill();
    void readInto (juce::AudioBuffer<float>& buffer, juce::int64 startFrame);

    void advance() noexcept
    {
        readIndex += step;
        if (readIndex >= (double) halfBufferFrames)
            exchangeBuffers();
    }

    void exchangeBuffers() noexcept;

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

    juce::AudioBuffer<float> bufferA, bufferB;

    // Audio thread's side: the play position inside the front buffer, in file
    // frames, and the front buffer.
    double readIndex = 0.0;
    const juce::AudioBuffer<float>* frontBuffer = &bufferA;
    void (TVStripStreamer::*playFunction) (float&, float&) noexcept = &TVStripStreamer::PlayFileNonInterpolated;
    double step = 1.0; // file frames per device frame: the rate ratio times the speed

    // The play mode asked for by the message thread, taken by the audio
    // thread at a block's start when the generation moved on.
    std::atomic<double> requestedSpeed { 1.0 };
    std::atomic<std::uint32_t> modeGeneration { 0 };
    std::uint32_t modeTaken = 0; // audio thread

    // Exchanges since the last positioning (written by the audio thread, and
    // by positioning while the strip is not rendered), the number of
    // exchanges whose back buffer the last refill filled (-1: none yet), and
    // the file frame at which buffer A started at the last positioning.
    std::atomic<juce::int64> exchangeCount { 0 };
    std::atomic<juce::int64> refilledFor { -1 };
    juce::int64 positionBase = 0; // guarded by readerLock

    std::atomic<juce::int64> filePosition { 0 };
    std::atomic<float> nextFrameLeft { 0.0f }, nextFrameRight { 0.0f };

    std::atomic<bool> running { false };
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

    juce::AudioFormatManager formatManager;
    std::unique_ptr<juce::AudioFormatReader> reader;

    JUCE_DECLARE_NON_COPYABLE (TVStripStreamer)
};
