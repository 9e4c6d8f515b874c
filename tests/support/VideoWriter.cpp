/*
 * Encodes numbered test pictures into a video file with FFmpeg and reads the number back from a
 * shown picture. Writing runs in a fixed order: allocate, configure and open the encoder, describe
 * the stream, write the header, then draw, send and drain frame by frame, flush, and write the
 * trailer. Drawing and reading share numberBits and the column layout, so a change to one needs
 * the same change in the other.
 */
#include "support/VideoWriter.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

namespace testvideo
{
namespace
{
// Black and white in limited-range 8-bit luma.
constexpr uint8_t dark = 16, bright = 235;

// Draws the low numberBits bits of the number, so with 12 bits frame 4096 looks like frame 0. At
// width 160, x 0 to 13 shows bit 0 and x 14 starts bit 1; frame 5 has columns 0 and 2 bright.
void drawFrame (AVFrame& f, const Options& o, int number)
{
    const auto w = o.width, h = o.height;
    for (int y = 0; y < h; ++y)
    {
        // Rows are linesize apart, which may be more than the width because of padding.
        auto* row = f.data[0] + (size_t) y * (size_t) f.linesize[0];
        for (int x = 0; x < w; ++x)
        {
            uint8_t v = dark;
            if (y < h / 2)
                v = ((number >> (x * numberBits / w)) & 1) != 0 ? bright : dark;
            else if (o.cornerMarker && x < w / 4 && y < h / 2 + h / 4)
                v = bright;
            else if (o.busyPicture)
                v = (uint8_t) (40 + (x + 3 * number) % 96 + ((x / 24 + y / 24 + number / 4) % 2) * 48 + ((x ^ y) & 7));
            row[x] = v;
        }
    }

    // The top half stays grey so the columns read back as plain light or dark.
    for (int p = 1; p < 3; ++p)
        for (int y = 0; y < h / 2; ++y)
        {
            // The chroma planes have half the width and height, so the picture's top half is their
            // rows below h / 4; 128 is neutral.
            auto* row = f.data[p] + (size_t) y * (size_t) f.linesize[p];
            for (int x = 0; x < w / 2; ++x)
                row[x] = o.busyPicture && y >= h / 4 ? (uint8_t) (96 + (x + number) % 64) : 128;
        }
}

bool fail (juce::String* error, const juce::String& why)
{
    if (error != nullptr)
        *error = why;
    return false;
}
} // namespace

bool write (const juce::File& file, const Options& o, juce::String* error)
{
    AVFormatContext* oc = nullptr;
    // Nothing else is allocated yet, so this failure returns without cleanUp.
    if (avformat_alloc_output_context2 (&oc, nullptr, o.container, file.getFullPathName().toRawUTF8()) < 0)
        return fail (error, "no muxer");

    const auto* codec = avcodec_find_encoder_by_name (o.encoder);
    auto* stream = avformat_new_stream (oc, nullptr);
    auto* c = codec != nullptr ? avcodec_alloc_context3 (codec) : nullptr;
    auto* frame = av_frame_alloc();
    auto* packet = av_packet_alloc();

    // Serves every later exit, including those where some allocations failed: the free functions
    // accept null pointers. The stream belongs to oc and goes with it, and the file is closed
    // first because it is reached through oc.
    const auto cleanUp = [&]
    {
        av_packet_free (&packet);
        av_frame_free (&frame);
        avcodec_free_context (&c);
        if (oc != nullptr && oc->pb != nullptr)
            avio_closep (&oc->pb);
        avformat_free_context (oc);
    };

    if (c == nullptr || stream == nullptr || frame == nullptr || packet == nullptr)
    {
        cleanUp();
        return fail (error, juce::String ("no encoder ") + o.encoder);
    }

    c->width = o.width;
    c->height = o.height;
    // One tick is one frame, which lets the frame index serve as the timestamp below.
    c->time_base = { 1, o.framesPerSecond };
    c->framerate = { o.framesPerSecond, 1 };
    c->gop_size = o.keyFrameInterval;
    c->max_b_frames = 0;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->thread_count = 3;
    if (juce::String (o.encoder) == "libx264")
        av_opt_set (c->priv_data, "preset", "veryfast", 0);
    else
        c->global_quality = FF_QP2LAMBDA * 2, c->flags |= AV_CODEC_FLAG_QSCALE;
    // Such containers keep the codec headers in their own header; the encoder has to know before
    // it is opened.
    if ((oc->oformat->flags & AVFMT_GLOBALHEADER) != 0)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    if (avcodec_open2 (c, codec, nullptr) < 0 || avcodec_parameters_from_context (stream->codecpar, c) < 0)
    {
        cleanUp();
        return fail (error, "encoder refused the settings");
    }
    stream->time_base = c->time_base;

    // Has to be attached before the header is written, which is where the muxer stores the
    // rotation.
    if (o.rotation != 0)
        if (auto* matrix = av_stream_new_side_data (stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof (int32_t) * 9))
            av_display_rotation_set (reinterpret_cast<int32_t*> (matrix), o.rotation);

    if (avio_open (&oc->pb, file.getFullPathName().toRawUTF8(), AVIO_FLAG_WRITE) < 0
        || avformat_write_header (oc, nullptr) < 0)
    {
        cleanUp();
        return fail (error, "cannot write the file");
    }

    frame->format = c->pix_fmt;
    frame->width = c->width;
    frame->height = c->height;
    // Sizes the planes from the format, width and height just set.
    av_frame_get_buffer (frame, 0);

    const auto drain = [&]
    {
        // Stops when the encoder wants more input or, after the flush, has nothing left.
        while (avcodec_receive_packet (c, packet) == 0)
        {
            if (packet->duration <= 0)
                packet->duration = 1; // one frame: the last one keeps its time on screen
            // Writing the header may have changed the stream's time base. If it became 1/12800,
            // frame 1 at 25 frames per second moves from tick 1 to 512.
            av_packet_rescale_ts (packet, c->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame (oc, packet);
        }
    };

    for (int i = 0; i < o.frames; ++i)
    {
        // The encoder may still hold a reference to the last picture; this gives the frame a fresh
        // buffer then, so drawing does not alter it.
        av_frame_make_writable (frame);
        drawFrame (*frame, o, i);
        frame->pts = i;
        avcodec_send_frame (c, frame);
        drain();
    }
    // A null frame starts the flush. The packets still inside must be written before the trailer
    // completes the file.
    avcodec_send_frame (c, nullptr);
    drain();
    av_write_trailer (oc);
    cleanUp();
    return true;
}

int frameNumberIn (const juce::Image& picture)
{
    if (! picture.isValid() || picture.getWidth() < numberBits || picture.getHeight() < 4)
        return -1;

    int number = 0;
    // The middle of the top half, as far as possible from its edges, where scaling or compression
    // blurs the columns.
    const auto y = picture.getHeight() / 4;
    for (int bit = 0; bit < numberBits; ++bit)
    {
        // The centre of the column: at width 160, bit 0 is read at x 6 and bit 11 at x 153.
        const auto x = (int) ((bit + 0.5) * picture.getWidth() / numberBits);
        const auto level = picture.getPixelAt (x, y).getBrightness();
        if (level > 0.75f)
            number |= 1 << bit;
        else if (level > 0.25f)
            return -1; // neither light nor dark: not a frame of ours
    }
    return number;
}
} // namespace testvideo
