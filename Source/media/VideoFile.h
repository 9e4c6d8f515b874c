#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <memory>

/** One local video file opened for its pictures only, decoded by FFmpeg.

    Only the file itself is read: FFmpeg may use its "file" protocol alone and
    only the container formats of ordinary video files, so a playlist, a
    concatenation list or an image sequence never leads to other files or the
    network. The first video stream is decoded; audio, subtitles and cover
    pictures are never opened. Frames come out in presentation order, scaled
    to the pixel aspect ratio and turned upright by the stream's rotation.

    One thread at a time (the video component's decode thread).
*/
class VideoFile
{
public:
    ~VideoFile();

    /** Opens the file, or returns nullptr with the reason in `error`. A read
        gives up as soon as `cancel` (when given) is set. */
    static std::unique_ptr<VideoFile> open (const juce::File& file, juce::String& error,
                                            const std::atomic<bool>* cancel = nullptr);

    /** Seconds of the video (its stream's length, else the container's); 0 when unknown. */
    double getDuration() const noexcept { return duration; }

    /** Seconds one frame stays on screen at the stream's nominal rate. */
    double getFrameDuration() const noexcept { return frameDuration; }

    /** The picture's size as shown: pixel aspect and rotation applied. */
    int getWidth() const noexcept { return shownWidth; }
    int getHeight() const noexcept { return shownHeight; }

    /** Clockwise turn applied to the stored picture: 0, 90, 180 or 270. */
    int getRotation() const noexcept { return rotation; }

    /** Decodes the next frame; false at the end of the file or on a read error
        (readFailed() tells which). */
    bool decodeNext();

    /** Moves to the frame showing at `seconds`: from the key frame at or
        before it, decoding forward. False when no frame could be decoded. */
    bool seekTo (double seconds);

    /** Moves forward to the frame showing at `seconds` by decoding on from
        the current frame, without seeking in the file: cheaper than seekTo
        for a target a little ahead. The current frame stays when it shows at
        `seconds` or later; at the end of the video the last frame stays. */
    void advanceTo (double seconds);

    /** The time of the frame last decoded (or chosen by seekTo), in seconds. */
    double frameTime() const noexcept { return currentTime; }

    /** Draws the current frame into `image`, scaled to width x height (the
        picture's own size when either is 0), which is (re)made an ARGB image
        of that size when it has another size or format. */
    void convertInto (juce::Image& image, int width = 0, int height = 0);

    bool readFailed() const noexcept { return failedRead; }

    struct Internals;

private:
    VideoFile();
    bool receiveInto (void* frame);
    bool peekNext();
    double lookaheadTime() const;

    std::unique_ptr<Internals> in;
    const std::atomic<bool>* cancel = nullptr;
    bool cancelled() const noexcept { return cancel != nullptr && cancel->load(); }
    double duration = 0.0, frameDuration = 1.0 / 25.0, currentTime = 0.0;
    int shownWidth = 0, shownHeight = 0, rotation = 0;
    bool failedRead = false, endOfInput = false, haveLookahead = false, packetWaiting = false;

    JUCE_DECLARE_NON_COPYABLE (VideoFile)
};
