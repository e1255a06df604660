#include "platform/ffmpeg/FfmpegVideo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace eng::ffmpeg {

namespace {

constexpr int kTracks = 8;
constexpr std::size_t kRowSlack = 64;
constexpr std::size_t kPendingPictures = 1; // decoded, waiting for the converting thread
using Clock = std::chrono::steady_clock;

std::int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

bool isAddress(const std::string& s) { return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0; }

// A picture with the seek count it was decoded under, so that one from before a seek can be told
// from one after it.
struct Decoded {
    VideoFrame frame;
    std::uint64_t generation = 0;
};

// What a medium and its worker share. The worker holds it too, so it may outlive the medium.
struct Shared {
    Shared(std::string location_, const FfmpegOptions& options_, VideoAudioSink* sink_, const void* id_)
        : location(std::move(location_)), options(options_), sink(sink_), id(id_)
    {
    }

    const std::string location;
    const FfmpegOptions options;
    VideoAudioSink* const sink;
    const void* const id; // how the sink knows the medium

    // Atomic because FFmpeg's interrupt callback reads it in the middle of blocking I/O, where the
    // mutex is not held.
    std::atomic<bool> abort{false};
    std::atomic<std::int64_t> deadline{0}; // steady-clock nanoseconds; reads past it fail
    std::array<std::atomic<bool>, kTracks> muted{};
    std::atomic<bool> finished{false}; // the worker has let go of everything

    std::mutex mutex;
    std::condition_variable wake; // the worker waits for room, a seek or the end
    // Main thread to worker.
    std::uint64_t generation = 0; // counts seeks
    double seekTo = 0;
    // Worker to main thread.
    MediaStatus status = MediaStatus::Preparing;
    double length = 0;
    std::deque<Decoded> queue;
    std::vector<std::vector<std::uint8_t>> spare; // picture buffers to use again
    // Decoded pictures on their way from the worker's decoding thread to its converting thread
    // (the two wait on `wake` as well).
    struct Pending {
        AVFrame* frame = nullptr; // a reference of the decoder's picture
        double time = 0;
        std::uint64_t generation = 0;
    };
    std::deque<Pending> pending;
    bool converting = false; // the converting thread is on a picture taken from `pending`
    bool stopConverting = false;

    void setDeadline(std::chrono::milliseconds from_now)
    {
        deadline = nowNs() + std::chrono::duration_cast<std::chrono::nanoseconds>(from_now).count();
    }

    // Keeps at most queueFrames + 1 buffers, enough for a full queue and the picture on show;
    // further ones are freed. The capacity test turns away the empty buffer of a medium that has
    // shown nothing yet.
    void recycle(std::vector<std::uint8_t>&& pixels) // mutex held
    {
        if (spare.size() < options.queueFrames + 1 && pixels.capacity() > 0)
            spare.push_back(std::move(pixels));
    }
};

// FFmpeg polls this during blocking I/O, and a nonzero result makes the call fail. That is how a
// stop or a passed deadline gets a worker out of a stalled read; a deadline of 0 means there is
// none.
int interruptCallback(void* opaque)
{
    auto* s = static_cast<Shared*>(opaque);
    if (s->abort)
        return 1;
    const std::int64_t d = s->deadline;
    return d != 0 && nowNs() > d;
}

struct FormatCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct SwsFreer {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};
struct SwrFreer {
    void operator()(SwrContext* c) const { swr_free(&c); }
};

// A file whose index points past its end was cut short: it would stop before its length.
bool truncated(AVFormatContext* fmt)
{
    if (!fmt->pb)
        return false;
    const std::int64_t size = avio_size(fmt->pb);
    if (size <= 0)
        return false; // a stream of unknown size
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        AVStream* st = fmt->streams[i];
        const int n = avformat_index_get_entries_count(st);
        // Takes the last entry as the furthest one: at position 990,000 with size 20,000 it ends
        // at 1,010,000, so a file of 1,000,000 bytes counts as cut short. A stream without an
        // index passes.
        const AVIndexEntry* last = n > 0 ? avformat_index_get_entry(st, n - 1) : nullptr;
        if (last && last->pos + last->size > size)
            return true;
    }
    return false;
}

// The decoding side: one per worker thread, everything FFmpeg lives here.
class Worker {
public:
    explicit Worker(std::shared_ptr<Shared> shared) : m_s(std::move(shared)) {}

    void run()
    {
        if (!open()) {
            fail();
        } else {
            // Each picture is converted on a second thread while the next one is decoded: the
            // conversion is a sixth of a picture's time, and a decoder on one thread cannot
            // share it out.
            std::thread converter([this] { convertLoop(); });
            decodeLoop();
            {
                std::lock_guard lock(m_s->mutex);
                m_s->stopConverting = true;
            }
            m_s->wake.notify_all();
            converter.join();
            for (Shared::Pending& p : m_s->pending)
                av_frame_free(&p.frame);
            m_s->pending.clear();
        }
        release();
        if (m_s->sink)
            m_s->sink->flush(m_s->id);
        m_s->finished = true;
    }

private:
    bool open()
    {
        const FfmpegOptions& o = m_s->options;
        m_s->setDeadline(o.prepareTimeout);
        AVFormatContext* fmt = avformat_alloc_context();
        if (!fmt)
            return false;
        fmt->interrupt_callback.callback = interruptCallback;
        fmt->interrupt_callback.opaque = m_s.get();
        const bool network = isAddress(m_s->location);
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "protocol_whitelist", network ? "http,https,tcp,tls" : "file", 0);
        if (network) {
            // A server may drop a connection that waited while the player was paused.
            av_dict_set(&opts, "reconnect", "1", 0);
            av_dict_set(&opts, "reconnect_delay_max", "1", 0);
            // FFmpeg takes any certificate unless told to check it.
            av_dict_set(&opts, "tls_verify", "1", 0);
            if (!o.caFile.empty())
                av_dict_set(&opts, "ca_file", o.caFile.c_str(), 0);
        }
        // "file:" keeps a file name from being read as a protocol ("concat:...").
        const std::string url = network ? m_s->location : "file:" + m_s->location;
        const int r = avformat_open_input(&fmt, url.c_str(), nullptr, &opts);
        av_dict_free(&opts);
        if (r < 0)
            return false; // fmt is freed by the failed open
        m_fmt.reset(fmt);

        const AVCodec* vcodec = nullptr;
        m_video = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &vcodec, 0);
        if (m_video >= 0) {
            const AVCodecParameters* p = fmt->streams[m_video]->codecpar;
            if (p->width <= 0 || p->height <= 0) {
                // Containers that do not say the size up front: probe (bounded by the deadline).
                if (avformat_find_stream_info(fmt, nullptr) < 0)
                    return false;
                m_video = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &vcodec, 0);
            }
        }
        if (m_video < 0 || !vcodec)
            return false; // no video stream, or none we can decode
        AVStream* st = fmt->streams[m_video];
        if (!sizeAllowed(st->codecpar->width, st->codecpar->height) || truncated(fmt))
            return false;

        m_vdec.reset(avcodec_alloc_context3(vcodec));
        if (!m_vdec || avcodec_parameters_to_context(m_vdec.get(), st->codecpar) < 0)
            return false;
        m_vdec->thread_count = std::max(1, o.decoderThreads);
        m_vdec->pkt_timebase = st->time_base;
        av_opt_set_int(m_vdec.get(), "max_pixels", o.maxPixels, 0);
        if (avcodec_open2(m_vdec.get(), vcodec, nullptr) < 0)
            return false;

        m_timeBase = av_q2d(st->time_base);
        if (!(m_timeBase > 0))
            return false;
        m_start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        const AVRational rate = av_guess_frame_rate(fmt, st, nullptr);
        m_frameDuration = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 1.0 / 30;
        double length = 0;
        if (st->duration > 0 && st->duration != AV_NOPTS_VALUE)
            length = static_cast<double>(st->duration) * m_timeBase;
        else if (fmt->duration > 0)
            length = static_cast<double>(fmt->duration) / AV_TIME_BASE;
        m_length = std::isfinite(length) ? length : 0;

        if (m_s->sink)
            openAudio();
        m_packet.reset(av_packet_alloc());
        m_frame.reset(av_frame_alloc());
        m_held.reset(av_frame_alloc());
        return m_packet && m_frame && m_held;
    }

    void openAudio()
    {
        const AVCodec* acodec = nullptr;
        const int index = av_find_best_stream(m_fmt.get(), AVMEDIA_TYPE_AUDIO, -1, m_video, &acodec, 0);
        if (index < 0 || !acodec)
            return;
        AVStream* st = m_fmt->streams[index];
        std::unique_ptr<AVCodecContext, CodecFreer> dec(avcodec_alloc_context3(acodec));
        if (!dec || avcodec_parameters_to_context(dec.get(), st->codecpar) < 0)
            return;
        dec->pkt_timebase = st->time_base;
        dec->thread_count = 1;
        if (avcodec_open2(dec.get(), acodec, nullptr) < 0)
            return;
        // Set only once the decoder is open, so packets reach decodeAudio only when there is a
        // decoder to take them.
        m_audio = index;
        m_adec = std::move(dec);
        m_audioTimeBase = av_q2d(st->time_base);
        m_audioStart = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        m_audioFrame.reset(av_frame_alloc());
        if (!m_audioFrame)
            m_audio = -1;
    }

    bool sizeAllowed(int w, int h) const
    {
        const FfmpegOptions& o = m_s->options;
        return w > 0 && h > 0 && w <= o.maxSide && h <= o.maxSide && static_cast<long>(w) * h <= o.maxPixels;
    }

    void fail()
    {
        std::lock_guard lock(m_s->mutex);
        m_s->status = MediaStatus::Failed;
    }

    void decodeLoop()
    {
        bool ended = false;
        while (!m_s->abort) {
            {
                std::unique_lock lock(m_s->mutex);
                if (ended)
                    m_s->wake.wait(lock, [&] { return m_s->abort || m_s->generation != m_generation; });
                if (m_s->abort)
                    return;
                if (m_s->generation != m_generation) {
                    m_generation = m_s->generation;
                    const double target = m_s->seekTo;
                    lock.unlock();
                    seek(target);
                    ended = false;
                }
            }
            if (m_prepared)
                m_s->setDeadline(m_s->options.readTimeout);
            const int r = av_read_frame(m_fmt.get(), m_packet.get());
            if (r == AVERROR(EAGAIN))
                continue;
            if (r < 0) {
                // The end, a read error or a stall: what was decoded is what there is. A
                // stream that stops short of its end (a stall, a server gone after the
                // reconnects) fails, so that the app can say so and try again.
                drain();
                if (!waitConverted())
                    return;
                if (!m_prepared || (isAddress(m_s->location) && r != AVERROR_EOF))
                    return fail();
                ended = true;
                continue;
            }
            if (m_packet->stream_index == m_video) {
                if (!decodeVideo(m_packet.get()))
                    return;
            } else if (m_packet->stream_index == m_audio) {
                decodeAudio(m_packet.get());
            }
            av_packet_unref(m_packet.get());
        }
    }

    void seek(double target)
    {
        m_s->setDeadline(m_s->options.readTimeout);
        // With a time base of 1/90,000 and a start of 1,800, a target of 2.5 seconds becomes 1,800
        // + 225,000 = 226,800. The backward flag asks for a key frame at or before that, so
        // decodeVideo must decode and drop the pictures in between.
        const auto ts = m_start + static_cast<std::int64_t>(std::llround(target / m_timeBase));
        if (av_seek_frame(m_fmt.get(), m_video, ts, AVSEEK_FLAG_BACKWARD) < 0)
            av_seek_frame(m_fmt.get(), -1, static_cast<std::int64_t>(target * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(m_vdec.get());
        if (m_adec) {
            avcodec_flush_buffers(m_adec.get());
            if (m_swr)
                swr_init(m_swr.get()); // drops what it buffered
            m_s->sink->flush(m_s->id);
        }
        av_frame_unref(m_held.get());
        m_dropBefore = target;
    }

    void drain()
    {
        decodeVideo(nullptr); // the pictures still inside the decoder
        // A seek past the last picture: show the last one there is.
        if (m_dropBefore >= 0 && m_held->buf[0]) {
            m_dropBefore = -1;
            deliver(m_held.get(), m_heldTime);
            av_frame_unref(m_held.get());
        }
        // Draining leaves the decoder refusing further packets; the flush makes it take them again
        // after a later seek.
        avcodec_flush_buffers(m_vdec.get());
    }

    // False when the medium is going away.
    bool decodeVideo(const AVPacket* packet)
    {
        // A null packet starts draining, and its result is ignored so that the pictures left
        // inside are still collected below.
        if (avcodec_send_packet(m_vdec.get(), packet) < 0 && packet)
            return true; // a damaged packet: skip it
        while (avcodec_receive_frame(m_vdec.get(), m_frame.get()) == 0) {
            std::int64_t pts = m_frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE)
                pts = m_frame->pts;
            const double t = pts != AV_NOPTS_VALUE ? static_cast<double>(pts - m_start) * m_timeBase : m_lastTime + m_frameDuration;
            m_lastTime = t;
            if (!sizeAllowed(m_frame->width, m_frame->height)) {
                av_frame_unref(m_frame.get());
                continue;
            }
            if (m_dropBefore >= 0) {
                // For a target of 2.0 at 25 pictures a second, the one at 1.96 ends at 2.0 and is
                // held back, while the one at 2.0 is shown. The small tolerance absorbs rounding.
                if (t + m_frameDuration <= m_dropBefore + 1e-6) {
                    // Before the seek target; kept in case nothing later comes.
                    av_frame_unref(m_held.get());
                    av_frame_move_ref(m_held.get(), m_frame.get());
                    m_heldTime = t;
                    continue;
                }
                m_dropBefore = -1;
                av_frame_unref(m_held.get());
            }
            const bool ok = deliver(m_frame.get(), t);
            av_frame_unref(m_frame.get());
            if (!ok)
                return false;
        }
        return true;
    }

    // Hands a picture to the converting thread, waiting while one is on its way. False when
    // the medium is going away.
    bool deliver(const AVFrame* frame, double t)
    {
        AVFrame* ref = av_frame_alloc();
        if (!ref || av_frame_ref(ref, frame) < 0) {
            av_frame_free(&ref);
            return true; // out of memory: the picture is skipped
        }
        std::unique_lock lock(m_s->mutex);
        m_s->wake.wait(lock, [&] { return m_s->abort || m_s->pending.size() < kPendingPictures; });
        if (m_s->abort) {
            av_frame_free(&ref);
            return false;
        }
        m_s->pending.push_back({ref, t, m_generation});
        lock.unlock();
        m_s->wake.notify_all();
        return true;
    }

    // Until every picture handed over is converted and queued (what is prepared, and what was
    // played before a failure, are then known). False when the medium is going away.
    bool waitConverted()
    {
        std::unique_lock lock(m_s->mutex);
        m_s->wake.wait(lock, [&] { return m_s->abort || (m_s->pending.empty() && !m_s->converting); });
        return !m_s->abort;
    }

    // The converting thread.
    void convertLoop()
    {
        for (;;) {
            Shared::Pending p;
            {
                std::unique_lock lock(m_s->mutex);
                m_s->converting = false;
                m_s->wake.notify_all();
                m_s->wake.wait(lock, [&] { return m_s->abort || m_s->stopConverting || !m_s->pending.empty(); });
                if (m_s->abort || m_s->pending.empty())
                    return;
                p = m_s->pending.front();
                m_s->pending.pop_front();
                m_s->converting = true;
            }
            m_s->wake.notify_all(); // room for the decoding thread
            const bool stale = [&] {
                std::lock_guard lock(m_s->mutex);
                return p.generation != m_s->generation; // a seek came in meanwhile
            }();
            const bool more = stale || convert(p.frame, p.time, p.generation);
            av_frame_free(&p.frame);
            if (!more)
                return;
        }
    }

    // False when the medium is going away.
    bool convert(const AVFrame* frame, double t, std::uint64_t generation)
    {
        const int w = frame->width, h = frame->height;
        SwsContext* sws = sws_getCachedContext(m_sws.release(), w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_RGB24,
                                               SWS_BILINEAR, nullptr, nullptr, nullptr);
        m_sws.reset(sws);
        if (!sws)
            return true;
        std::vector<std::uint8_t> pixels;
        {
            std::lock_guard lock(m_s->mutex);
            if (!m_s->spare.empty()) {
                pixels = std::move(m_s->spare.back());
                m_s->spare.pop_back();
            }
        }
        // The converter writes the texture's order itself, bottom-up, through a negative
        // stride: no second pass over the picture. Its vector code writes whole groups of 16
        // pixels, past the end of a row of another width, where the row written before it lies;
        // such pictures go through rows with room to spare and are copied bottom-up.
        const std::size_t row = static_cast<std::size_t>(w) * 3;
        pixels.resize(row * static_cast<std::size_t>(h));
        if (w % 16 == 0) {
            std::uint8_t* dst[4] = {pixels.data() + row * static_cast<std::size_t>(h - 1), nullptr, nullptr, nullptr};
            const int dstStride[4] = {-static_cast<int>(row), 0, 0, 0};
            sws_scale(sws, frame->data, frame->linesize, 0, h, dst, dstStride);
        } else {
            const std::size_t stride = (row + 63) / 64 * 64 + kRowSlack;
            m_scratch.resize(stride * static_cast<std::size_t>(h));
            std::uint8_t* dst[4] = {m_scratch.data(), nullptr, nullptr, nullptr};
            const int dstStride[4] = {static_cast<int>(stride), 0, 0, 0};
            sws_scale(sws, frame->data, frame->linesize, 0, h, dst, dstStride);
            for (int y = 0; y < h; ++y)
                std::memcpy(pixels.data() + row * static_cast<std::size_t>(h - 1 - y), m_scratch.data() + stride * static_cast<std::size_t>(y), row);
        }

        Decoded d;
        d.frame.width = w;
        d.frame.height = h;
        d.frame.channels = 3;
        d.frame.time = t;
        d.frame.pixels = std::move(pixels);
        d.generation = generation;

        std::unique_lock lock(m_s->mutex);
        m_s->wake.wait(lock, [&] { return m_s->abort || m_s->generation != generation || m_s->queue.size() < m_s->options.queueFrames; });
        if (m_s->abort)
            return false;
        if (m_s->generation != generation) {
            m_s->recycle(std::move(d.frame.pixels)); // a seek came in meanwhile
            return true;
        }
        m_s->queue.push_back(std::move(d));
        if (!m_prepared) {
            m_prepared = true;
            m_s->length = m_length;
            m_s->status = MediaStatus::Prepared;
        }
        return true;
    }

    void decodeAudio(const AVPacket* packet)
    {
        if (avcodec_send_packet(m_adec.get(), packet) < 0)
            return;
        while (avcodec_receive_frame(m_adec.get(), m_audioFrame.get()) == 0) {
            AVFrame* f = m_audioFrame.get();
            // Muted sound is still decoded, which keeps the decoder in step for unmuting; only
            // conversion and output are left out.
            if (!m_s->muted[0] && f->nb_samples > 0 && ensureResampler(*f)) {
                // An upper bound that includes samples the resampler has buffered. The buffer is
                // sized from it, and swr_convert then returns the number really written per
                // channel.
                const int room = swr_get_out_samples(m_swr.get(), f->nb_samples);
                if (room > 0) {
                    m_samples.resize(static_cast<std::size_t>(room) * VideoAudioSink::kChannels);
                    std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(m_samples.data())};
                    const int n = swr_convert(m_swr.get(), out, room, const_cast<const std::uint8_t**>(f->extended_data), f->nb_samples);
                    const std::int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
                    const double t = pts != AV_NOPTS_VALUE ? static_cast<double>(pts - m_audioStart) * m_audioTimeBase : 0;
                    if (n > 0)
                        m_s->sink->write(m_s->id, 0, t, m_samples.data(), static_cast<std::size_t>(n));
                }
            }
            av_frame_unref(f);
        }
    }

    // Builds a resampler to stereo 16-bit at the sink's rate, and rebuilds it when the rate,
    // format or channel layout changes within the stream. After a failure m_swr is empty, so the
    // next frame tries again.
    bool ensureResampler(const AVFrame& f)
    {
        AVChannelLayout in{};
        if (f.ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && f.ch_layout.nb_channels > 0)
            av_channel_layout_copy(&in, &f.ch_layout);
        else
            av_channel_layout_default(&in, std::max(1, m_adec->ch_layout.nb_channels));
        const bool same = m_swr && m_swrRate == f.sample_rate && m_swrFormat == f.format && av_channel_layout_compare(&m_swrLayout, &in) == 0;
        if (same) {
            av_channel_layout_uninit(&in);
            return true;
        }
        m_swr.reset();
        av_channel_layout_uninit(&m_swrLayout);
        // Ownership of the layout passes to the member here, so in is not released on this path.
        m_swrLayout = in;
        m_swrRate = f.sample_rate;
        m_swrFormat = f.format;
        if (f.sample_rate <= 0 || f.sample_rate > 384000)
            return false;
        SwrContext* swr = nullptr;
        AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
        if (swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, VideoAudioSink::kRate, &m_swrLayout, static_cast<AVSampleFormat>(f.format),
                                f.sample_rate, 0, nullptr) < 0)
            return false;
        m_swr.reset(swr);
        if (swr_init(swr) < 0) {
            m_swr.reset();
            return false;
        }
        return true;
    }

    void release()
    {
        m_swr.reset();
        av_channel_layout_uninit(&m_swrLayout);
        m_sws.reset();
        m_audioFrame.reset();
        m_held.reset();
        m_frame.reset();
        m_packet.reset();
        m_adec.reset();
        m_vdec.reset();
        m_fmt.reset();
    }

    std::shared_ptr<Shared> m_s;
    std::unique_ptr<AVFormatContext, FormatCloser> m_fmt;
    std::unique_ptr<AVCodecContext, CodecFreer> m_vdec;
    std::unique_ptr<AVCodecContext, CodecFreer> m_adec;
    std::unique_ptr<AVPacket, PacketFreer> m_packet;
    std::unique_ptr<AVFrame, FrameFreer> m_frame;
    std::unique_ptr<AVFrame, FrameFreer> m_held; // last picture before a seek target
    std::unique_ptr<AVFrame, FrameFreer> m_audioFrame;
    std::unique_ptr<SwsContext, SwsFreer> m_sws; // the converting thread's
    std::unique_ptr<SwrContext, SwrFreer> m_swr;
    AVChannelLayout m_swrLayout{};
    int m_swrRate = 0;
    int m_swrFormat = -1;
    std::vector<std::int16_t> m_samples;
    std::vector<std::uint8_t> m_scratch; // converted rows, top-down, padded (widths not a multiple of 16)

    int m_video = -1;
    int m_audio = -1;
    double m_timeBase = 0;
    std::int64_t m_start = 0;
    double m_audioTimeBase = 0;
    std::int64_t m_audioStart = 0;
    double m_frameDuration = 1.0 / 30;
    double m_length = 0;
    double m_lastTime = 0;
    double m_heldTime = 0;
    double m_dropBefore = -1; // pictures that end before this are not shown (after a seek)
    std::uint64_t m_generation = 0;
    std::atomic<bool> m_prepared{false}; // set by the converting thread
};

} // namespace

// Workers of media that are gone, joined once they have finished.
struct FfmpegVideoService::Impl {
    struct Retired {
        std::thread thread;
        std::shared_ptr<Shared> shared;
    };
    std::mutex mutex;
    std::vector<Retired> retired;

    // Each newly retired worker is the occasion for clearing out earlier ones, and just those that
    // have finished, so the main thread does not wait on a slow one.
    void retire(std::thread thread, std::shared_ptr<Shared> shared)
    {
        std::lock_guard lock(mutex);
        reapFinished();
        retired.push_back({std::move(thread), std::move(shared)});
    }

    void reapFinished() // mutex held
    {
        for (auto it = retired.begin(); it != retired.end();) {
            if (it->shared->finished) {
                it->thread.join();
                it = retired.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Waits for the workers still running. stopWorker set their abort flag before retiring them,
    // so blocked reads and queue waits end; a thread left unjoined would terminate the program.
    ~Impl()
    {
        for (Retired& r : retired)
            r.thread.join();
    }
};

namespace {

class FfmpegMedia final : public VideoMedia {
public:
    FfmpegMedia(std::shared_ptr<FfmpegVideoService::Impl> service, std::string location, const FfmpegOptions& options, VideoAudioSink* sink)
        : m_service(std::move(service)), m_location(std::move(location)), m_options(options), m_sink(sink)
    {
    }

    ~FfmpegMedia() override { stopWorker(); }

    // Starts a fresh worker for an idle or failed medium, and does nothing while one is preparing
    // or prepared. The new shared block counts seeks from 0, so m_generation restarts too, and
    // mutes set earlier are carried over.
    void prepare(double) override
    {
        if (m_status == MediaStatus::Preparing || m_status == MediaStatus::Prepared)
            return;
        stopWorker();
        m_shared = std::make_shared<Shared>(m_location, m_options, m_sink, this);
        for (int t = 0; t < kTracks; ++t)
            m_shared->muted[static_cast<std::size_t>(t)] = m_muted[static_cast<std::size_t>(t)];
        m_generation = 0;
        m_shown = false;
        m_status = MediaStatus::Preparing;
        m_worker = std::thread([s = m_shared] { Worker(s).run(); });
    }

    void update(double) override
    {
        if (!m_shared)
            return;
        std::lock_guard lock(m_shared->mutex);
        m_status = m_shared->status;
        m_length = m_shared->length;
    }

    MediaStatus status() const override { return m_status; }
    double length() const override { return m_length; }

    void seek(double seconds) override
    {
        if (!m_shared)
            return;
        // Both counters move under the lock, so the worker cannot queue a picture for the old
        // position once the stale ones are dropped. The wake-up reaches a worker waiting for room
        // or sleeping at the end.
        std::lock_guard lock(m_shared->mutex);
        m_generation = ++m_shared->generation;
        m_shared->seekTo = seconds;
        dropStale();
        m_shown = false;
        m_shared->wake.notify_all();
    }

    // Returns a picture only when a new one was taken, otherwise null. The pointer is to
    // m_current, which the next picture taken overwrites.
    VideoFrame* frameAt(double t) override
    {
        if (!m_shared)
            return nullptr;
        bool taken = false, wake = false;
        {
            std::lock_guard lock(m_shared->mutex);
            dropStale();
            auto& q = m_shared->queue;
            // The first picture after preparing or seeking is shown whatever its time; then
            // the newest one that has begun.
            while (!q.empty() && (!m_shown || q.front().frame.time <= t + 1e-6)) {
                // At t = 1.0 with pictures at 0.92, 0.96, 1.0 and 1.04 queued, three are taken and
                // the one at 1.0 is returned; the two late ones are passed over.
                m_shared->recycle(std::move(m_current.pixels));
                m_current = std::move(q.front().frame);
                q.pop_front();
                m_shown = true;
                taken = true;
            }
            // The worker, waiting for room, is woken once two places are free (or the queue
            // is short), not for every picture taken: each wake-up is a system call on the
            // main thread. It sleeps only on a full queue, so it is woken before this one runs
            // dry.
            const std::size_t room = m_shared->options.queueFrames - std::min(q.size(), m_shared->options.queueFrames);
            // With four places, a queue of three leaves room for one and lets the worker sleep; a
            // queue of two wakes it. With a single place the worker is woken whenever a picture is
            // taken.
            wake = taken && (room >= 2 || m_shared->options.queueFrames < 2);
        }
        if (wake)
            m_shared->wake.notify_all();
        return taken ? &m_current : nullptr;
    }

    void setTrackMuted(int track, bool muted) override
    {
        if (track < 0 || track >= kTracks)
            return;
        m_muted[static_cast<std::size_t>(track)] = muted;
        if (m_shared)
            m_shared->muted[static_cast<std::size_t>(track)] = muted;
    }

private:
    // Looks only at the front: the worker queues in generation order, so stale pictures are ahead
    // of current ones.
    void dropStale() // mutex held
    {
        auto& q = m_shared->queue;
        while (!q.empty() && q.front().generation != m_generation) {
            m_shared->recycle(std::move(q.front().frame.pixels));
            q.pop_front();
        }
    }

    void stopWorker()
    {
        if (!m_worker.joinable())
            return;
        m_shared->abort = true;
        {
            // Taking the mutex after setting abort matters: the worker has then either not yet
            // tested its wait condition or is already asleep, so the notification cannot fall
            // between the two and be lost.
            std::lock_guard lock(m_shared->mutex);
            m_shared->wake.notify_all();
        }
        m_service->retire(std::move(m_worker), std::move(m_shared));
        m_shared.reset();
    }

    // Shared, so that a medium released after its service still has somewhere to leave its
    // worker.
    std::shared_ptr<FfmpegVideoService::Impl> m_service;
    const std::string m_location;
    const FfmpegOptions m_options;
    VideoAudioSink* const m_sink;
    std::shared_ptr<Shared> m_shared;
    std::thread m_worker;
    MediaStatus m_status = MediaStatus::Idle;
    double m_length = 0;
    std::uint64_t m_generation = 0;
    bool m_shown = false;
    VideoFrame m_current;
    std::array<bool, kTracks> m_muted{};
};

} // namespace

FfmpegVideoService::FfmpegVideoService(FfmpegOptions options) : m_options(options), m_impl(std::make_shared<Impl>())
{
    // FFmpeg's own diagnostics (every damaged packet of a bad file) are not the app's log.
    av_log_set_level(AV_LOG_FATAL);
}

// Does not wait for media that are still open: each shares Impl, and the retired workers are
// joined when the last holder lets go.
FfmpegVideoService::~FfmpegVideoService() = default;

std::unique_ptr<VideoMedia> FfmpegVideoService::open(const std::string& location)
{
    // The medium keeps the sink and options as they are now; nothing is read until prepare is
    // called.
    return std::make_unique<FfmpegMedia>(m_impl, location, m_options, m_sink);
}

} // namespace eng::ffmpeg
