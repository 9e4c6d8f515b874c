#include "media/VideoFile.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>

namespace
{
// The demuxers of ordinary video files. Playlists (hls, dash), lists of
// other files (concat), image sequences (image2) and the like are left out:
// they would open files other than the one chosen.
constexpr auto videoFormats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpeg,mpegts,mpegvideo,m4v,h264,hevc,flv,"
                              "asf,ogg,mxf,dv,nut,yuv4mpegpipe";

// Larger pictures are refused rather than allocated.
constexpr int maxSide = 8192;

struct FrameDeleter { void operator() (AVFrame* f) const { av_frame_free (&f); } };
struct PacketDeleter { void operator() (AVPacket* p) const { av_packet_free (&p); } };
} // namespace

struct VideoFile::Internals
{
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    int stream = -1;
    double timeBase = 0.0;
    std::unique_ptr<AVFrame, FrameDeleter> current { av_frame_alloc() }, lookahead { av_frame_alloc() },
        spare { av_frame_alloc() };
    std::unique_ptr<AVPacket, PacketDeleter> packet { av_packet_alloc() };
    juce::HeapBlock<uint8_t> upright; // the scaled picture before it is turned
    size_t uprightSize = 0;
    int scaledWidth = 0, scaledHeight = 0;

    ~Internals()
    {
        sws_freeContext (scaler);
        avcodec_free_context (&codec);
        avformat_close_input (&format);
    }

    double timeOf (const AVFrame* f) const
    {
        const auto ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        if (ts == AV_NOPTS_VALUE)
            return 0.0;
        const auto start = format->streams[stream]->start_time;
        return (double) (ts - (start != AV_NOPTS_VALUE ? start : 0)) * timeBase;
    }
};

VideoFile::VideoFile() : in (std::make_unique<Internals>()) {}

VideoFile::~VideoFile() = default;

std::unique_ptr<VideoFile> VideoFile::open (const juce::File& file, juce::String& error,
                                            const std::atomic<bool>* cancel)
{
    const juce::String notAVideo = "The file \"" + file.getFileName() + "\" is not a video that can be played.";

    if (! file.existsAsFile())
    {
        error = "The video file \"" + file.getFullPathName() + "\" cannot be found.";
        return nullptr;
    }

    std::unique_ptr<VideoFile> video (new VideoFile());
    auto& in = *video->in;
    video->cancel = cancel;

    in.format = avformat_alloc_context();
    if (in.format == nullptr)
    {
        error = notAVideo;
        return nullptr;
    }
    in.format->interrupt_callback.callback = [] (void* opaque) -> int
    { return static_cast<VideoFile*> (opaque)->cancelled() ? 1 : 0; };
    in.format->interrupt_callback.opaque = video.get();

    AVDictionary* options = nullptr;
    av_dict_set (&options, "protocol_whitelist", "file", 0);
    av_dict_set (&options, "format_whitelist", videoFormats, 0);
    const auto url = "file:" + file.getFullPathName();
    const auto opened = avformat_open_input (&in.format, url.toRawUTF8(), nullptr, &options);
    av_dict_free (&options);
    if (opened < 0)
    {
        in.format = nullptr; // freed by the failed open
        error = notAVideo;
        return nullptr;
    }

    if (avformat_find_stream_info (in.format, nullptr) < 0)
    {
        error = notAVideo;
        return nullptr;
    }

    // The first real video stream: a cover picture of an audio file is no video.
    for (unsigned i = 0; i < in.format->nb_streams; ++i)
    {
        auto* s = in.format->streams[i];
        const auto isVideo = s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
                             && (s->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
        if (isVideo && in.stream < 0)
            in.stream = (int) i;
        else
            s->discard = AVDISCARD_ALL;
    }

    if (in.stream < 0)
    {
        error = "The file \"" + file.getFileName() + "\" holds no video.";
        return nullptr;
    }

    auto* stream = in.format->streams[in.stream];
    const auto* params = stream->codecpar;
    const auto* decoder = avcodec_find_decoder (params->codec_id);
    if (decoder == nullptr || params->width <= 0 || params->height <= 0 || params->width > maxSide
        || params->height > maxSide)
    {
        error = notAVideo;
        return nullptr;
    }

    in.codec = avcodec_alloc_context3 (decoder);
    if (in.codec == nullptr || avcodec_parameters_to_context (in.codec, params) < 0)
    {
        error = notAVideo;
        return nullptr;
    }
    in.codec->thread_count = 4; // a seek decodes up to a key-frame interval at once
    if (avcodec_open2 (in.codec, decoder, nullptr) < 0)
    {
        error = notAVideo;
        return nullptr;
    }

    in.timeBase = av_q2d (stream->time_base);
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        video->duration = (double) stream->duration * in.timeBase;
    else if (in.format->duration != AV_NOPTS_VALUE && in.format->duration > 0)
        video->duration = (double) in.format->duration / AV_TIME_BASE;
    if (! std::isfinite (video->duration) || video->duration < 0.0)
        video->duration = 0.0;

    const auto rate = av_guess_frame_rate (in.format, stream, nullptr);
    if (rate.num > 0 && rate.den > 0 && av_q2d (rate) >= 1.0 && av_q2d (rate) <= 240.0)
        video->frameDuration = 1.0 / av_q2d (rate);

    // The display matrix turns the stored picture counter-clockwise; shown
    // upright it is turned back the other way, in quarter turns.
    if (const auto* matrix = av_stream_get_side_data (stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr))
    {
        const auto angle = av_display_rotation_get (reinterpret_cast<const int32_t*> (matrix));
        if (std::isfinite (angle))
            video->rotation = ((int) std::lround (-angle / 90.0) % 4 + 4) % 4 * 90;
    }

    // Pixels that are not square are stretched to their shown width.
    const auto sar = params->sample_aspect_ratio;
    in.scaledHeight = params->height;
    in.scaledWidth = params->width;
    if (sar.num > 0 && sar.den > 0)
        in.scaledWidth = juce::jlimit (1, maxSide, (int) std::lround ((double) params->width * sar.num / sar.den));

    const auto quarter = video->rotation == 90 || video->rotation == 270;
    video->shownWidth = quarter ? in.scaledHeight : in.scaledWidth;
    video->shownHeight = quarter ? in.scaledWidth : in.scaledHeight;

    if (in.current == nullptr || in.lookahead == nullptr || in.spare == nullptr || in.packet == nullptr)
    {
        error = notAVideo;
        return nullptr;
    }

    return video;
}

// Decodes one frame into `target` (an AVFrame): false at the end of the
// input or on a read error.
bool VideoFile::receiveInto (void* target)
{
    auto* frame = static_cast<AVFrame*> (target);
    for (;;)
    {
        if (cancelled())
            return false;

        const auto received = avcodec_receive_frame (in->codec, frame);
        if (received == 0)
            return true;
        if (received != AVERROR (EAGAIN))
            return false; // drained, or the decoder gave up

        if (endOfInput)
            return false; // the decoder was told and has given all it had

        // A packet the decoder could not take yet goes in once it gave a frame.
        if (! packetWaiting)
        {
            const auto read = av_read_frame (in->format, in->packet.get());
            if (read < 0)
            {
                failedRead = read != AVERROR_EOF && ! cancelled();
                endOfInput = true;
                avcodec_send_packet (in->codec, nullptr); // the loop's next receive drains the decoder
                continue;
            }
            if (in->packet->stream_index != in->stream)
            {
                av_packet_unref (in->packet.get());
                continue;
            }
        }

        const auto sent = avcodec_send_packet (in->codec, in->packet.get());
        packetWaiting = sent == AVERROR (EAGAIN);
        if (! packetWaiting)
            av_packet_unref (in->packet.get()); // taken, or damaged and skipped
    }
}

bool VideoFile::decodeNext()
{
    if (haveLookahead)
    {
        std::swap (in->current, in->lookahead);
        haveLookahead = false;
        currentTime = in->timeOf (in->current.get());
        return true;
    }

    if (! receiveInto (in->current.get()))
        return false;
    currentTime = in->timeOf (in->current.get());
    return true;
}

bool VideoFile::seekTo (double seconds)
{
    if (! std::isfinite (seconds) || seconds < 0.0)
        seconds = 0.0;

    auto* stream = in->format->streams[in->stream];
    auto target = (int64_t) (seconds / in->timeBase);
    if (stream->start_time != AV_NOPTS_VALUE)
        target += stream->start_time;

    haveLookahead = false;
    endOfInput = false;
    if (packetWaiting)
        av_packet_unref (in->packet.get());
    packetWaiting = false;
    failedRead = false;
    if (av_seek_frame (in->format, in->stream, target, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame (in->format, in->stream, stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0,
                       AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers (in->codec);

    // Forward from the key frame: the last frame at or before the target is
    // the one to show; the first one after it is kept for decodeNext.
    const auto slack = frameDuration * 0.25;
    bool found = false;
    while (receiveInto (in->spare.get()))
    {
        const auto t = in->timeOf (in->spare.get());
        if (! found || t <= seconds + slack)
        {
            std::swap (in->current, in->spare);
            currentTime = t;
            found = true;
            if (t + frameDuration > seconds + slack)
                break; // this frame is on screen at the target
            continue;
        }
        std::swap (in->lookahead, in->spare);
        haveLookahead = true;
        break;
    }
    return found;
}

// Decodes the frame after the current one into the lookahead, unless it is there.
bool VideoFile::peekNext()
{
    if (! haveLookahead)
        haveLookahead = receiveInto (in->lookahead.get());
    return haveLookahead;
}

double VideoFile::lookaheadTime() const { return in->timeOf (in->lookahead.get()); }

void VideoFile::advanceTo (double seconds)
{
    const auto slack = frameDuration * 0.25;
    // The current frame is over before the target: the next one, if it shows by then.
    while (currentTime + frameDuration <= seconds + slack && peekNext() && lookaheadTime() <= seconds + slack)
        decodeNext();
}

void VideoFile::convertInto (juce::Image& image, int width, int height)
{
    auto* frame = in->current.get();
    if (frame->width <= 0 || frame->height <= 0 || frame->data[0] == nullptr)
        return;

    const auto outWidth = width > 0 && height > 0 ? juce::jmin (width, maxSide) : shownWidth;
    const auto outHeight = width > 0 && height > 0 ? juce::jmin (height, maxSide) : shownHeight;
    if (! image.isValid() || image.getWidth() != outWidth || image.getHeight() != outHeight
        || image.getFormat() != juce::Image::ARGB)
        image = juce::Image (juce::Image::ARGB, outWidth, outHeight, false, juce::SoftwareImageType());

    // Scaled before it is turned: a quarter turn swaps the sides.
    const auto quarter = rotation == 90 || rotation == 270;
    const auto w = quarter ? outHeight : outWidth, h = quarter ? outWidth : outHeight;
    in->scaler = sws_getCachedContext (in->scaler, frame->width, frame->height, (AVPixelFormat) frame->format, w, h,
                                       AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (in->scaler == nullptr)
        return;

    // The scaler may write past the end of a row with its vector code: it
    // draws into a padded buffer of its own, copied into the picture.
    const auto stride = (w * 4 + 63) & ~63;
    // Kept from frame to frame: memory handed back to the system and taken
    // again changes the program's mappings, which interrupts every core
    // running one of its threads, the audio thread included.
    const auto needed = (size_t) stride * (size_t) h + 64;
    if (needed > in->uprightSize)
    {
        in->upright.malloc (needed);
        in->uprightSize = needed;
    }
    uint8_t* planes[4] = { in->upright.get(), nullptr, nullptr, nullptr };
    int strides[4] = { stride, 0, 0, 0 };
    sws_scale (in->scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);

    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    const auto row = [&] (int y) { return reinterpret_cast<const uint32_t*> (in->upright.get() + (size_t) y * (size_t) stride); };

    if (rotation == 0)
    {
        for (int y = 0; y < h; ++y)
            std::memcpy (pixels.getLinePointer (y), row (y), (size_t) w * 4);
        return;
    }

    for (int y = 0; y < h; ++y)
    {
        const auto* src = row (y);
        for (int x = 0; x < w; ++x)
        {
            int dx = x, dy = y;
            if (rotation == 90)       { dx = h - 1 - y; dy = x; }
            else if (rotation == 180) { dx = w - 1 - x; dy = h - 1 - y; }
            else                      { dx = y;         dy = w - 1 - x; }
            *reinterpret_cast<uint32_t*> (pixels.getPixelPointer (dx, dy)) = src[x];
        }
    }
}
