// The FFmpeg video backend: time from asking a medium to prepare until it is prepared (a local
// clip, and the same clip over loopback HTTP), and decoding speed as a multiple of real time
// with one decoder thread (the pictures converted to RGB and taken by the main thread, as a
// player does): of the clips people see (720 x 1280) and of a synthetic 10 s 1280 x 720 test
// pattern. Targets: prepared within 30 ms, decoding at least 10 times faster than real time.
#include "platform/ffmpeg/FfmpegVideo.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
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

// Plays each clip through, taking every picture as soon as it is decoded.
void measureDecoding(benchmark::State& state, const std::vector<std::string>& paths)
{
    eng::ffmpeg::FfmpegOptions options;
    options.decoderThreads = 1;
    eng::ffmpeg::FfmpegVideoService service(options);
    double decoded = 0, spent = 0;
    for (auto _ : state) {
        double iteration = 0;
        int pictures = 0;
        for (const std::string& path : paths) {
            auto media = service.open(path);
            const auto start = Clock::now();
            if (timeToPrepare(*media) < 0) {
                state.SkipWithError("a clip did not prepare");
                return;
            }
            const double length = media->length();
            while (Clock::now() - start < std::chrono::seconds(120)) {
                const eng::VideoFrame* f = media->frameAt(1e9);
                if (f && ++pictures && f->time >= length - 0.05)
                    break;
                if (!f)
                    std::this_thread::yield();
            }
            iteration += std::chrono::duration<double>(Clock::now() - start).count();
            decoded += length;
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
void BM_DecodeTheClipsOneThread(benchmark::State& state)
{
    const std::string videos = std::string(MV_SOURCE_DIR) + "/scene/assets/videos/";
    std::vector<std::string> paths;
    for (int n = 1; n <= 8; ++n)
        paths.push_back(videos + "marker0" + std::to_string(n) + ".mp4");
    paths.push_back(videos + "ticket.mp4");
    paths.push_back(videos + "stream.mp4");
    paths.push_back(std::string(MV_SOURCE_DIR) + "/content/ftp/1tamblinwork/3212/Harbell/Marker09.mp4");
    measureDecoding(state, paths);
}
BENCHMARK(BM_DecodeTheClipsOneThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
