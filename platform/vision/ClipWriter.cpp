/*
 * Pictures pass from the caller's thread through a queue, guarded by the mutex, to a worker that
 * converts, encodes and muxes them through FFmpeg. The encoder and the file's header wait for the
 * first picture, since its size is needed for both. From the worker's start until finish() joins
 * it, the FFmpeg state, the size, the last time and the error text belong to the worker alone and
 * need no lock. After the join finish() flushes the encoder, writes the trailer and closes the
 * file.
 */
#include "platform/vision/ClipWriter.h"

#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

namespace vision {

struct ClipWriter::Av {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // The trailer may be written only after a header; a clip that got no picture has neither.
    bool headerWritten = false;

    ~Av()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            // avformat_free_context does not close the file, so that comes first.
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

std::unique_ptr<ClipWriter> ClipWriter::open(const std::string& path, const std::map<std::string, std::string>& tags, std::string& error,
                                             const std::string& openAt, SizedTags sizedTags)
{
    std::unique_ptr<ClipWriter> w(new ClipWriter);
    w->m_path = path;
    w->m_sizedTags = std::move(sizedTags);
    w->m_av = std::make_unique<Av>();
    if (avformat_alloc_output_context2(&w->m_av->format, nullptr, "matroska", path.c_str()) < 0 || !w->m_av->format ||
        avio_open(&w->m_av->format->pb, (openAt.empty() ? path : openAt).c_str(), AVIO_FLAG_WRITE) < 0) {
        error = path + ": the camera's clip cannot be written";
        return nullptr;
    }
    for (const auto& [key, value] : tags)
        av_dict_set(&w->m_av->format->metadata, key.c_str(), value.c_str(), 0);
    // Started last, as the worker uses the format context filled above. The bare pointer stays
    // valid because the destructor joins the thread through finish().
    w->m_thread = std::thread([p = w.get()] { p->work(); });
    return w;
}

ClipWriter::~ClipWriter()
{
    std::string ignored;
    finish(ignored);
}

void ClipWriter::add(std::shared_ptr<const cv::Mat> bgr, std::int64_t milliseconds)
{
    if (!bgr || bgr->empty())
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_closing)
            return;
        m_queue.emplace_back(std::move(bgr), milliseconds);
    }
    m_wake.notify_one();
}

bool ClipWriter::finish(std::string& error)
{
    // A later call, the destructor's among them, only repeats the first result.
    if (!m_finished) {
        m_finished = true;
        {
            // Set under the lock, or the worker could miss the wake between testing its condition
            // and going to sleep.
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
        Av& av = *m_av;
        if (m_error.empty() && av.headerWritten) {
            if (!drain(true) || av_write_trailer(av.format) < 0)
                m_error = m_path + ": the camera's clip could not be written to the end";
        }
        m_av.reset();
    }
    error = m_error;
    return m_error.empty();
}

void ClipWriter::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
        if (m_queue.empty())
            return; // closing, all written
        auto [picture, ms] = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        // Encoded unlocked, so add() does not wait for it. After a failure the remaining pictures
        // are taken off the queue and dropped.
        const bool ok = m_error.empty() && encode(*picture, ms);
        lock.lock();
        if (!ok && m_error.empty())
            m_error = m_path + ": the camera's clip could not be written";
    }
}

bool ClipWriter::start(int width, int height)
{
    Av& av = *m_av;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    if (!codec)
        return false;
    av.stream = avformat_new_stream(av.format, nullptr);
    av.codec = avcodec_alloc_context3(codec);
    av.frame = av_frame_alloc();
    av.packet = av_packet_alloc();
    if (!av.stream || !av.codec || !av.frame || !av.packet)
        return false;
    av.codec->width = width;
    av.codec->height = height;
    av.codec->pix_fmt = AV_PIX_FMT_GRAY8;
    av.codec->time_base = {1, 1000};
    av.codec->thread_count = 1;
    // Must be set before the encoder is opened, which then puts its setup data where the
    // container's header takes it from.
    if (av.format->oformat->flags & AVFMT_GLOBALHEADER)
        av.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(av.codec, codec, nullptr) < 0 || avcodec_parameters_from_context(av.stream->codecpar, av.codec) < 0)
        return false;
    av.stream->time_base = {1, 1000};
    // The header carries the tags, so they go in before it; a key also given to open() is
    // overwritten.
    if (m_sizedTags)
        for (const auto& [key, value] : m_sizedTags(width, height))
            av_dict_set(&av.format->metadata, key.c_str(), value.c_str(), 0);
    if (avformat_write_header(av.format, nullptr) < 0)
        return false;
    av.headerWritten = true;
    av.frame->format = AV_PIX_FMT_GRAY8;
    av.frame->width = width;
    av.frame->height = height;
    if (av_frame_get_buffer(av.frame, 0) < 0)
        return false;
    // A width other than 0 tells encode() that the start succeeded.
    m_width = width;
    m_height = height;
    return true;
}

bool ClipWriter::encode(const cv::Mat& bgr, std::int64_t ms)
{
    if (m_width == 0 && !start(bgr.cols, bgr.rows))
        return false;
    // With times 0, 40, 40, 80 the second 40 is dropped; a negative time is too, as m_lastMs
    // begins at -1.
    if (bgr.cols != m_width || bgr.rows != m_height || ms <= m_lastMs)
        return true; // left out
    m_lastMs = ms;
    Av& av = *m_av;
    // The encoder may still hold the previous picture's buffer.
    if (av_frame_make_writable(av.frame) < 0)
        return false;
    // The same conversion as the tracker's, so that the clip holds the very pixels it saw.
    cv::Mat grey(m_height, m_width, CV_8U, av.frame->data[0], std::size_t(av.frame->linesize[0]));
    // The size and type already fit, so this writes straight into the frame's buffer, row padding
    // respected.
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    av.frame->pts = ms;
    if (avcodec_send_frame(av.codec, av.frame) < 0)
        return false;
    return drain(false);
}

bool ClipWriter::drain(bool flush)
{
    Av& av = *m_av;
    // A null frame ends the input and makes the encoder give up what it holds.
    if (flush && avcodec_send_frame(av.codec, nullptr) < 0)
        return false;
    for (;;) {
        const int r = avcodec_receive_packet(av.codec, av.packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return false;
        // Writing the header may have changed the stream's time base.
        av_packet_rescale_ts(av.packet, av.codec->time_base, av.stream->time_base);
        av.packet->stream_index = av.stream->index;
        if (av_interleaved_write_frame(av.format, av.packet) < 0)
            return false;
    }
}

} // namespace vision
