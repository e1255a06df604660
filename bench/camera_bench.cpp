// A real camera in the window: what a camera picture costs the main thread (asking the
// tracker's worker for pictures, which takes each from the camera as it comes, taking the
// worker's result and showing the picture behind the content: shared, never copied), and how
// many frames pass from a picture's arrival to the frame that draws the content at the pose
// found in it, with the window's loop at 60 frames a second. The camera is a clip of a marker made at the start,
// played at its own 30 pictures a second as a webcam gives them.
#if MV_HAVE_VISION
#include "platform/draw/DrawList.h"
#include "platform/vision/RealCamera.h"
#include "platform/vision/VisionAr.h"
#include "glue/vision/CameraBackdrop.h"
#include "tests/unit/support/MarkerClip.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

const std::string& clip()
{
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "mv-camera-bench.avi").string();
        testclip::ClipSpec spec;
        spec.markerPicture = std::string(MV_SOURCE_DIR) + "/scene/assets/markers/Marker03.png";
        spec.fps = 30;
        spec.frames = 90;
        spec.pose = [](int, double t) {
            testclip::MarkerPose m;
            m.centre = {0.05 * std::sin(t * 2), 0.03 * std::cos(t * 3), 0.5 + 0.1 * std::sin(t)};
            m.rotation = testclip::tiltedBack(20 * std::sin(t * 1.5));
            return m;
        };
        testclip::makeClip(spec, p);
        return p;
    }();
    return path;
}

std::vector<vision::Reference> references()
{
    std::vector<vision::Reference> refs;
    for (int i = 1; i <= 9; ++i) {
        const std::string name = "Marker0" + std::to_string(i);
        refs.push_back({name, cv::imread(std::string(MV_SOURCE_DIR) + "/scene/assets/markers/" + name + ".png", cv::IMREAD_GRAYSCALE), 0.15});
    }
    return refs;
}

struct Rig {
    vision::LiveCamera* camera = nullptr;
    std::unique_ptr<vision::VisionAr> ar;
};

Rig liveRig()
{
    std::string error;
    auto camera = vision::LiveCamera::start([](std::string& why) { return vision::VideoFeed::openClip(clip(), why); }, true, error);
    Rig r;
    if (!camera)
        return r;
    r.camera = camera.get();
    r.ar = std::make_unique<vision::VisionAr>(references(), std::make_unique<vision::LiveSource>(std::move(camera), vision::CameraModel{}),
                                              vision::Waiting::Never);
    return r;
}

// The main thread's part of one camera picture, timed alone: each iteration waits (untimed)
// for a new picture and then runs a frame's step 3 as the window does.
void BM_CameraPictureOnTheMainThread(benchmark::State& state)
{
    Rig rig = liveRig();
    if (!rig.ar) {
        state.SkipWithError("the clip cannot be played");
        return;
    }
    runner::CameraBackdrop backdrop;
    std::uint64_t last = rig.camera->latest().number;
    for (auto _ : state) {
        state.PauseTiming();
        while (rig.camera->latest().number == last)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        last = rig.camera->latest().number;
        state.ResumeTiming();
        rig.ar->submit({});
        vision::VisionAr::Report r = rig.ar->pollReport();
        if (r.picture)
            backdrop.show(std::move(r.picture), r.intrinsics);
        benchmark::DoNotOptimize(r.images.size());
    }
}
BENCHMARK(BM_CameraPictureOnTheMainThread)->Iterations(60)->Unit(benchmark::kMicrosecond);

// Frames from a picture's arrival to the frame whose step 3 takes the worker's result for
// it (that frame draws the content at the new pose), in the window's 60 Hz loop.
void BM_CameraPictureToContentFrames(benchmark::State& state)
{
    Rig rig = liveRig();
    if (!rig.ar) {
        state.SkipWithError("the clip cannot be played");
        return;
    }
    std::map<const cv::Mat*, Clock::time_point> arrivals;
    std::vector<double> frames;
    const auto period = std::chrono::nanoseconds(16'666'667);
    for (auto _ : state) {
        Clock::time_point due = Clock::now();
        for (int f = 0; f < 180; ++f) {
            due += period;
            std::this_thread::sleep_until(due);
            const vision::LiveCamera::Picture p = rig.camera->latest();
            if (p.bgr) // a later picture may be given the address of one freed
                arrivals.insert_or_assign(p.bgr.get(), p.arrived);
            rig.ar->submit({});
            const vision::VisionAr::Report r = rig.ar->pollReport();
            if (r.picture)
                if (auto it = arrivals.find(r.picture.get()); it != arrivals.end()) {
                    frames.push_back(std::chrono::duration<double>(Clock::now() - it->second) / period);
                    arrivals.erase(it);
                }
        }
    }
    std::sort(frames.begin(), frames.end());
    if (frames.empty())
        return;
    state.counters["frames_median"] = frames[frames.size() / 2];
    state.counters["frames_p95"] = frames[frames.size() * 95 / 100];
    state.counters["frames_max"] = frames.back();
}
BENCHMARK(BM_CameraPictureToContentFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
#endif
