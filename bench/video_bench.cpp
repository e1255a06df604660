// The FFmpeg video backend: time from asking a medium to prepare until it is prepared (a local
// clip, and the same clip over loopback HTTP), and decoding speed of a 10 s 720p clip as a
// multiple of real time with one decoder thread (the pictures converted to RGB and taken by
// the main thread, as a player does). Targets: prepared within 30 ms, decoding at least 10
// times faster than real time.
#include "platform/ffmpeg/FfmpegVideo.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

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

void BM_Decode720pOneThread(benchmark::State& state)
{
    eng::ffmpeg::FfmpegOptions options;
    options.decoderThreads = 1;
    eng::ffmpeg::FfmpegVideoService service(options);
    double decoded = 0, spent = 0;
    for (auto _ : state) {
        auto media = service.open(k720p);
        const auto start = Clock::now();
        if (timeToPrepare(*media) < 0) {
            state.SkipWithError("the clip did not prepare");
            return;
        }
        const double length = media->length();
        int pictures = 0;
        // Take every picture as soon as it is decoded, until the last one.
        while (Clock::now() - start < std::chrono::seconds(60)) {
            const eng::VideoFrame* f = media->frameAt(1e9);
            if (f && ++pictures && f->time >= length - 0.05)
                break;
            if (!f)
                std::this_thread::yield();
        }
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(s);
        decoded += length;
        spent += s;
        state.counters["pictures"] = pictures;
    }
    state.counters["x_real_time"] = spent > 0 ? decoded / spent : 0;
}
BENCHMARK(BM_Decode720pOneThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
