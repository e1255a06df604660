// The FFmpeg video backend: time from asking a medium to prepare until it is prepared (a local
// clip, and the same clip over loopback HTTP), and decoding speed as a multiple of real time
// with one decoder thread (the pictures converted to RGB and taken by the main thread, as a
// player does): of the clips people see (720 x 1280) and of a synthetic 10 s 1280 x 720 test
// pattern. Targets: prepared within 30 ms, decoding at least 10 times faster than real time.
// Beside the app's decoder, in the same run, a minimal libav program decoding and converting
// the same clips (target: the app at least as fast).
#include "platform/ffmpeg/FfmpegVideo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const std::string kClip = std::string(MV_SOURCE_DIR) + "/scene/assets/videos/stream.mp4";
const std::string k720p = std::string(MV_SOURCE_DIR) + "/bench/data/bench720.mp4";

// Seconds from prepare() until the medium reports prepared, or a negative number when it
// fails or takes longer than 10 s.
double timeToPrepare(eng::VideoMedia& m)
{
    const auto start = Clock::now();
    m.prepare(0);
    while (Clock::now() - start < std::chrono::seconds(10)) {
        m.update(0);
        if (m.status() == eng::MediaStatus::Prepared)
            return std::chrono::duration<double>(Clock::now() - start).count();
        if (m.status() == eng::MediaStatus::Failed)
            return -1;
        std::this_thread::yield();
    }
    return -1;
}

void measurePrepare(benchmark::State& state, const std::string& location)
{
    eng::ffmpeg::FfmpegVideoService service;
    for (auto _ : state) {
        auto media = service.open(location);
        const double s = timeToPrepare(*media);
        if (s < 0) {
            state.SkipWithError("the clip did not prepare");
            return;
        }
        state.SetIterationTime(s);
    }
}

void BM_PrepareLocalClip(benchmark::State& state) { measurePrepare(state, kClip); }
BENCHMARK(BM_PrepareLocalClip)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PrepareOverLoopbackHttp(benchmark::State& state)
{
    std::ifstream in(kClip, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    httplib::Server server;
    server.Get("/clip.mp4", [&](const httplib::Request&, httplib::Response& res) { res.set_content(bytes, "video/mp4"); });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    measurePrepare(state, "http://127.0.0.1:" + std::to_string(port) + "/clip.mp4");
    server.stop();
    listener.join();
}
BENCHMARK(BM_PrepareOverLoopbackHttp)->UseManualTime()->Unit(benchmark::kMillisecond);

// Plays each clip through, taking every picture as soon as it is decoded; seconds spent and
// seconds of video decoded are added to `spentTotal` and `decodedTotal`.
bool playThrough(eng::ffmpeg::FfmpegVideoService& service, const std::string& path, double& spentTotal, double& decodedTotal, int& pictures)
{
    auto media = service.open(path);
    const auto start = Clock::now();
    if (timeToPrepare(*media) < 0)
        return false;
    const double length = media->length();
    // Polled often enough that the decoder never waits for room (three pictures queued, about
    // 1.5 ms each), without spinning: a spinning main thread takes the decoder's core on a busy
    // machine, and a player takes a picture once a frame.
    while (Clock::now() - start < std::chrono::seconds(120)) {
        const eng::VideoFrame* f = media->frameAt(1e9);
        if (f && ++pictures && f->time >= length - 0.05)
            break;
        if (!f)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    spentTotal += std::chrono::duration<double>(Clock::now() - start).count();
    decodedTotal += length;
    return true;
}

// The shortest libav program that decodes a clip on one thread and converts each picture to
// RGB rows as the app's decoder does (the same scaler flags), writing every picture into one
// buffer with room to spare. Seconds spent, or a negative number when the clip does not open.
double minimalDecode(const std::string& path, int& pictures, double& length)
{
    const auto start = Clock::now();
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    const AVCodec* codec = nullptr;
    const int video = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* dec = video >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    const bool described = dec && avcodec_parameters_to_context(dec, fmt->streams[video]->codecpar) >= 0;
    if (described)
        dec->thread_count = 1;
    if (!described || avcodec_open2(dec, codec, nullptr) < 0) {
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
        return -1;
    }
    const AVStream* st = fmt->streams[video];
    length = st->duration > 0 ? double(st->duration) * av_q2d(st->time_base) : double(fmt->duration) / AV_TIME_BASE;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    std::vector<std::uint8_t> rgb;
    auto receive = [&] {
        while (avcodec_receive_frame(dec, frame) == 0) {
            const int w = frame->width, h = frame->height;
            sws = sws_getCachedContext(sws, w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
            const int stride = (w * 3 + 63) / 64 * 64 + 64;
            rgb.resize(std::size_t(stride) * std::size_t(h));
            std::uint8_t* dst[4] = {rgb.data(), nullptr, nullptr, nullptr};
            const int dstStride[4] = {stride, 0, 0, 0};
            sws_scale(sws, frame->data, frame->linesize, 0, h, dst, dstStride);
            benchmark::DoNotOptimize(rgb.data());
            ++pictures;
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(fmt, packet) >= 0) {
        if (packet->stream_index == video && avcodec_send_packet(dec, packet) >= 0)
            receive();
        av_packet_unref(packet);
    }
    avcodec_send_packet(dec, nullptr);
    receive();
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void measureDecoding(benchmark::State& state, const std::vector<std::string>& paths)
{
    eng::ffmpeg::FfmpegOptions options;
    options.decoderThreads = 1;
    eng::ffmpeg::FfmpegVideoService service(options);
    double decoded = 0, spent = 0;
    for (auto _ : state) {
        double iteration = 0;
        int pictures = 0;
        for (const std::string& path : paths)
            if (!playThrough(service, path, iteration, decoded, pictures)) {
                state.SkipWithError("a clip did not prepare");
                return;
            }
        state.SetIterationTime(iteration);
        spent += iteration;
        state.counters["pictures"] = pictures;
    }
    state.counters["x_real_time"] = spent > 0 ? decoded / spent : 0;
}

// The synthetic 1280 x 720 test pattern: busy in every part of every picture.
void BM_Decode720pOneThread(benchmark::State& state) { measureDecoding(state, {k720p}); }
BENCHMARK(BM_Decode720pOneThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The 720 x 1280 clips people see: the eight markers', the ticket's, the show and the
// Marker09 stream, one after another.
std::vector<std::string> theClips()
{
    const std::string videos = std::string(MV_SOURCE_DIR) + "/scene/assets/videos/";
    std::vector<std::string> paths;
    for (int n = 1; n <= 8; ++n)
        paths.push_back(videos + "marker0" + std::to_string(n) + ".mp4");
    paths.push_back(videos + "ticket.mp4");
    paths.push_back(videos + "stream.mp4");
    paths.push_back(std::string(MV_SOURCE_DIR) + "/content/ftp/1tamblinwork/3212/Harbell/Marker09.mp4");
    return paths;
}

void BM_DecodeTheClipsOneThread(benchmark::State& state) { measureDecoding(state, theClips()); }
BENCHMARK(BM_DecodeTheClipsOneThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The app's decoder and the minimal libav program on the same clip, one after the other, clip
// by clip, so that both see the same load: speed as a multiple of real time each, and the app's
// speed over the minimal program's (at least 1.0). Arg 0: the clips people see; 1: the test
// pattern.
void BM_DecodeBesideMinimalLibav(benchmark::State& state)
{
    const std::vector<std::string> paths = state.range(0) == 0 ? theClips() : std::vector<std::string>{k720p};
    state.SetLabel(state.range(0) == 0 ? "the clips" : "test pattern");
    eng::ffmpeg::FfmpegOptions options;
    options.decoderThreads = 1;
    eng::ffmpeg::FfmpegVideoService service(options);
    double appSpent = 0, appDecoded = 0, minimalSpent = 0, minimalDecoded = 0, appCpu = 0, minimalCpu = 0;
    int appPictures = 0, minimalPictures = 0;
    // The process's processor time (every thread) beside the wall time: where the two programs'
    // times part, whether the app's decoder works more or waits more.
    auto cpuSeconds = [] { return double(std::clock()) / CLOCKS_PER_SEC; };
    for (auto _ : state) {
        for (const std::string& path : paths) {
            const double c0 = cpuSeconds();
            if (!playThrough(service, path, appSpent, appDecoded, appPictures)) {
                state.SkipWithError("a clip did not prepare");
                return;
            }
            const double c1 = cpuSeconds();
            double length = 0;
            const double s = minimalDecode(path, minimalPictures, length);
            appCpu += c1 - c0;
            minimalCpu += cpuSeconds() - c1;
            if (s < 0) {
                state.SkipWithError("a clip did not open");
                return;
            }
            minimalSpent += s;
            minimalDecoded += length;
        }
    }
    const double app = appSpent > 0 ? appDecoded / appSpent : 0, minimal = minimalSpent > 0 ? minimalDecoded / minimalSpent : 0;
    state.counters["app_x_real_time"] = app;
    state.counters["libav_x_real_time"] = minimal;
    state.counters["app_over_libav"] = minimal > 0 ? app / minimal : 0;
    state.counters["app_cpu_s"] = appCpu;
    state.counters["libav_cpu_s"] = minimalCpu;
    state.counters["pictures"] = appPictures;
    state.counters["libav_pictures"] = minimalPictures;
}
BENCHMARK(BM_DecodeBesideMinimalLibav)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(3);

} // namespace
