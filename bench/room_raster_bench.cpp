// The simulated room drawn in software: the tracker's 640 x 480 grey picture, the window's
// camera picture (450 x 975) and the phone's (1080 x 2340, also as the window's words from four
// views), one thread, with the marker pictures on and a view across the room to the table and
// the far wall.
#include "platform/png/PngCodec.h"
#include "platform/sim/RoomRaster.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

sim::RoomRaster& raster()
{
    static sim::RoomRaster r = [] {
        sim::RoomRaster out;
        for (const sim::RoomMarker& m : sim::SimRoom::standard().markers) {
            std::string error;
            const auto picture = eng::png::readPngFile(std::string(MV_SOURCE_DIR) + "/scene/" + m.picture, error);
            if (!picture)
                std::abort();
            out.setPicture(m.picture, *picture);
        }
        return out;
    }();
    return r;
}

const eng::Pose kPose{{0.3f, 1.45f, 0.6f}, eng::Quat::euler({14, 8, 0})};

void BM_RoomGrey640x480(benchmark::State& state)
{
    const auto cam = sim::PinholeCamera::fromVerticalFov(640, 480, 60);
    std::vector<std::uint8_t> out(640 * 480);
    for (auto _ : state) {
        raster().drawGrey(kPose, cam, out.data(), 640);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_RoomGrey640x480)->Unit(benchmark::kMillisecond);

// Up close: a marker picture fills most of the view.
void BM_RoomGreyMarkerCloseUp(benchmark::State& state)
{
    const auto cam = sim::PinholeCamera::fromVerticalFov(640, 480, 60);
    const eng::Pose pose{{1.2f, 1.4f, 3.7f}, eng::Quat::euler({0, 4, 3})};
    std::vector<std::uint8_t> out(640 * 480);
    for (auto _ : state) {
        raster().drawGrey(pose, cam, out.data(), 640);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_RoomGreyMarkerCloseUp)->Unit(benchmark::kMillisecond);

void BM_RoomRgb(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    const auto cam = sim::PinholeCamera::fromVerticalFov(w, h, 60);
    std::vector<std::uint8_t> out(std::size_t(w) * std::size_t(h) * 3);
    for (auto _ : state) {
        raster().drawRgb(kPose, cam, out.data(), w * 3);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_RoomRgb)->Args({450, 975})->Args({1080, 2340})->Unit(benchmark::kMillisecond);

// The phone's picture as the window paints it (words 0xFFRRGGBB), one thread, from four views:
// across the room, up at a marker, and where the capture benchmarks hold the phone on the scan
// screen and on the photo screen (the floor and its grid from above).
void BM_RoomXrgbPhone(benchmark::State& state)
{
    static const char* const kNames[] = {"across the room", "up at a marker", "scan", "photo"};
    const eng::Pose views[] = {kPose,
                               {{1.2f, 1.4f, 3.7f}, eng::Quat::euler({0, 4, 3})},
                               {{2.8f, 1.4f, 2.4f}, eng::Quat::euler({0, 0, 0})},
                               {{0, 1.4f, 0}, eng::Quat::euler({40, 0, 0})}};
    const auto view = std::size_t(state.range(0));
    state.SetLabel(kNames[view]);
    const auto cam = sim::PinholeCamera::fromVerticalFov(1080, 2340, 60);
    std::vector<std::uint32_t> out(std::size_t(1080) * 2340);
    for (auto _ : state) {
        raster().drawXrgb(views[view], cam, out.data(), 1080);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_RoomXrgbPhone)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The phone's picture shared out among threads (RoomRaster::setThreads); wall-clock time.
void BM_RoomRgbPhoneThreads(benchmark::State& state)
{
    sim::RoomRaster& r = raster();
    r.setThreads(int(state.range(0)));
    const auto cam = sim::PinholeCamera::fromVerticalFov(1080, 2340, 60);
    std::vector<std::uint8_t> out(std::size_t(1080) * 2340 * 3);
    for (auto _ : state) {
        r.drawRgb(kPose, cam, out.data(), 1080 * 3);
        benchmark::DoNotOptimize(out.data());
    }
    r.setThreads(1);
}
BENCHMARK(BM_RoomRgbPhoneThreads)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
