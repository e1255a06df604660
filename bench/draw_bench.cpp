// Drawing, on real frames of each screen of the app (menu, settings, scan with a marker and
// its video playing, photo with a frame placed, streaming), one thread, frames paced at 60 a
// second as the window paces them, with the real video backend (FFmpeg) and the loopback
// content server. For each frame of a screen: the app's own logic (the scene's frame without
// drawing), the window frame as the renderer draws it (450 x 975; a frame equal to the one
// before is not drawn again), the same frame drawn in full at the window's size and at the
// phone's full resolution (for a capture). Figures are medians and 99th percentiles over the
// frames, as counters (ms or us in their names). BM_FirstCapture times the first capture on
// each screen over fresh renderers; BM_AppLogicPaced the app's logic paced by sleeping and by
// spinning.
// Targets: window frame median under 4 ms and p99 under 8 ms; full resolution under 8 ms
// median; app logic under 20 us.
#include "engine/scene/Scene.h"
#include "engine/ui/Ui.h"
#include "platform/ffmpeg/FfmpegVideo.h"
#include "platform/draw/FramePainter.h"
#include "platform/draw/PictureCache.h"
#include "glue/room/RoomPicture.h"
#include "platform/sdl/SdlRenderer.h"
#include "platform/draw/TextCache.h"
#include "platform/sim/SimArWorld.h"
#include "platform/desktop/FolderAssets.h"
#include "platform/sim/SimCore.h"
#include "session/AppSession.h"
#include "harness/ScriptedNetwork.h"
#include "harness/Target.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kDt = 1.0 / 60;
constexpr int kWindowW = 450, kWindowH = 975;
constexpr int kScreenW = 1080, kScreenH = 2340;

double since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

struct Stats {
    std::vector<double> v;
    void add(double x) { v.push_back(x); }
    double at(double q)
    {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
    }
};

// The app on the simulated platform, with real video and the loopback content server.
struct World {
    sim::SimCore core;
    eng::desktop::FolderAssets sceneFiles{std::filesystem::path(runner::defaultScenePath()).parent_path()};
    runner::ScriptedNetwork network{core.effects, "", std::filesystem::path(MV_SOURCE_DIR) / "content"};
    eng::ffmpeg::FfmpegVideoService video;
    sim::SimArWorld ar;
    std::unique_ptr<runner::AppSession> app;
    double time = 0;
    std::uint64_t frames = 0;
    bool ok = false;

    World()
    {
        core.store.setInt("App_Input", 1);
        core.store.setInt("Main_Input", 1);
        eng::Services s = core.services();
        s.assets = &sceneFiles;
        s.screenWidth = kScreenW;
        s.screenHeight = kScreenH;
        s.video = &video;
        if (!network.prepare(s).empty())
            return;
        app = std::make_unique<runner::AppSession>(s);
        if (!app->load(runner::defaultScenePath()).ok)
            return;
        ar.attach(app->scene());
        app->launch();
        ok = true;
        wait(11.2); // past the splash, onto the menu
    }

    eng::Scene& scene() { return app->scene(); }

    void frame()
    {
        ++frames;
        time += kDt;
        core.clock.advance(kDt);
        network.beforeFrame(time, frames);
        scene().frame(kDt);
        network.afterFrame();
    }
    void wait(double seconds)
    {
        for (long i = std::lround(seconds / kDt); i > 0; --i)
            frame();
    }
    // Frames paced in real time, so that the video's decoder keeps up as it would.
    void waitReal(double seconds)
    {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < until) {
            frame();
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
        }
    }
    void tap(eng::Vec2 p)
    {
        core.input.press(p);
        frame();
        core.input.release();
        frame();
    }
    bool tap(const std::string& target)
    {
        const runner::Resolved r = runner::resolveTarget(*app, target);
        eng::SceneObject* o = r.sceneObject();
        if (!o || !o->uiRect())
            return false;
        tap(o->uiRect()->screenRect().center());
        return true;
    }
};

enum Screen { Menu, Settings, Scan, Photo, Streaming };
const char* kNames[] = {"menu", "settings", "scan", "photo", "streaming"};

// Where the phone is held on the screens that show the camera: before the wall's Marker03,
// and looking down at the floor in front.
struct Held {
    eng::Vec3 position, euler;
};
constexpr Held kScanHeld{{2.8f, 1.4f, 2.4f}, {0, 0, 0}};
constexpr Held kPhotoHeld{{0, 1.4f, 0}, {40, 0, 0}};

// The steps of the tour that lead to each screen.
bool reach(World& w, Screen s)
{
    switch (s) {
    case Menu:
        return true;
    case Settings:
        if (!w.tap("mainUI.btn[4]"))
            return false;
        w.wait(0.5);
        return true;
    case Scan:
        w.ar.setCamera(kScanHeld.position, kScanHeld.euler);
        if (!w.tap("mainUI.btn[2]"))
            return false;
        w.wait(1.6);
        w.ar.setImage("Marker03", eng::TrackingState::Tracking, eng::Vec3{2.8f, 1.4f, 3.99f}, eng::Quat::euler({-90, 0, 0}));
        w.wait(2 * kDt);
        w.waitReal(1.0); // the clip prepared and playing
        return true;
    case Photo:
        w.ar.setCamera(kPhotoHeld.position, kPhotoHeld.euler);
        w.ar.setPlane(1, {0, 0, 1.6f}, {3, 3});
        if (!w.tap("mainUI.btn[1]"))
            return false;
        w.wait(1.6);
        w.frame();
        w.tap(eng::Vec2{540, 1170});
        w.wait(0.5);
        return true;
    case Streaming:
        if (!w.tap("mainUI.btn[6]"))
            return false;
        w.wait(1.6);
        w.waitReal(1.0);
        return true;
    }
    return false;
}

// The app brought to `s`; when it cannot be, the benchmark is skipped and says so.
bool reached(benchmark::State& state, World& w, Screen s)
{
    if (w.ok && reach(w, s))
        return true;
    state.SkipWithError("the app did not reach the screen");
    return false;
}

// A renderer as the window's: the phone's screen, drawn at the window's size.
eng::sdl::RendererOptions windowOptions()
{
    eng::sdl::RendererOptions o;
    o.width = kScreenW;
    o.height = kScreenH;
    o.drawWidth = kWindowW;
    o.drawHeight = kWindowH;
    return o;
}

// A painter of its own for drawing every frame in full (the renderer's skips a frame equal to
// the one before); its caches warm up as the renderer's do.
struct FullPainter {
    eng::desktop::FolderAssets sceneFiles{std::filesystem::path(runner::defaultScenePath()).parent_path()};
    eng::draw::AssetReader reader{&sceneFiles};
    eng::draw::PictureCache pictures{[](const std::string&) {}, &reader};
    eng::draw::TextCache texts{[this](std::string& error) { return reader.read(eng::draw::kFontAsset, error); }, [](const std::string&) {}};
    glue::RoomPicture room;
    eng::draw::FramePainter painter{pictures, texts, room};
    std::vector<std::uint32_t> pixels;
    double paint(const eng::draw::DrawList& list, int w, int h)
    {
        pixels.resize(std::size_t(w) * std::size_t(h));
        const auto t0 = Clock::now();
        painter.paint(list, {pixels.data(), w, h, w});
        return since(t0);
    }
};

void BM_DrawScreen(benchmark::State& state)
{
    const Screen screen = Screen(state.range(0));
    state.SetLabel(kNames[screen]);
    World w;
    if (!reached(state, w, screen))
        return;
    glue::RoomPicture room;
    eng::sdl::SdlRenderer renderer(windowOptions());
    renderer.setCameraBackground(&room);
    FullPainter window, full;
    Stats app, drawn, windowFull, fullRes, capture;
    std::uint64_t changed = 0;
    double firstCapture = 0;
    const int frames = int(state.range(1));
    // One frame of the app, its logic timed: the scene's frame (the runner's network work
    // around it is not the app's).
    auto appFrame = [&] {
        ++w.frames;
        w.time += kDt;
        w.core.clock.advance(kDt);
        w.network.beforeFrame(w.time, w.frames);
        const auto t0 = Clock::now();
        w.scene().frame(kDt);
        app.add(since(t0) * 1000);
        w.network.afterFrame();
    };
    for (auto _ : state) {
        // As the window runs: frames paced at 60 a second, each drawn at the window's size.
        auto due = Clock::now();
        for (int i = 0; i < frames; ++i) {
            std::this_thread::sleep_until(due);
            due += std::chrono::microseconds(16667);
            appFrame();
            const std::uint64_t before = renderer.framesDrawn();
            const auto t0 = Clock::now();
            renderer.draw(w.scene());
            drawn.add(since(t0));
            changed += renderer.framesDrawn() - before;
        }
        // The first capture after drawing only at the window's size: every picture is scaled
        // to its full size first.
        {
            eng::Texture shot;
            const auto t0 = Clock::now();
            renderer.capture(shot);
            firstCapture = since(t0);
        }
        // The same frames drawn in full every time, at the window's size and at the phone's,
        // and a capture of each (full resolution and the copy out as RGB).
        due = Clock::now();
        for (int i = 0; i < frames; ++i) {
            std::this_thread::sleep_until(due);
            due += std::chrono::microseconds(16667);
            appFrame();
            renderer.draw(w.scene());
            windowFull.add(window.paint(renderer.frame(), kWindowW, kWindowH));
            fullRes.add(full.paint(renderer.frame(), kScreenW, kScreenH));
            if (i % 10 == 0) {
                eng::Texture shot;
                const auto t0 = Clock::now();
                renderer.capture(shot);
                capture.add(since(t0));
            }
        }
    }
    state.counters["app_us_median"] = app.at(0.5);
    state.counters["app_us_p99"] = app.at(0.99);
    state.counters["window_ms_median"] = windowFull.at(0.5);
    state.counters["window_ms_p99"] = windowFull.at(0.99);
    state.counters["drawn_ms_median"] = drawn.at(0.5);
    state.counters["drawn_ms_p99"] = drawn.at(0.99);
    state.counters["frames_changed_pct"] = 100.0 * double(changed) / double(std::max(1, frames));
    state.counters["full_ms_median"] = fullRes.at(0.5);
    state.counters["full_ms_p99"] = fullRes.at(0.99);
    state.counters["capture_ms_median"] = capture.at(0.5);
    state.counters["capture_first_ms"] = firstCapture;
}
BENCHMARK(BM_DrawScreen)
    ->ArgsProduct({{Menu, Settings, Scan, Photo, Streaming}, {300}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// A capture while the phone moves (a hand never holds it still): the room's picture made
// ahead for a still camera cannot serve, so the capture paints it at full size itself. The
// camera sways a degree or two every frame; window frames paced at 60 a second, a capture
// every sixth, its main-thread stall timed; beside it the same frames drawn in full at the
// phone's size by a painter whose room is shared out as the window's is.
void BM_CaptureWhileMoving(benchmark::State& state)
{
    const Screen screen = Screen(state.range(0));
    state.SetLabel(kNames[screen]);
    World w;
    if (!reached(state, w, screen))
        return;
    const Held held = screen == Scan ? kScanHeld : kPhotoHeld;
    glue::RoomPicture room;
    eng::sdl::SdlRenderer renderer(windowOptions());
    renderer.setCameraBackground(&room);
    FullPainter full;
    full.room.shareOutLarge(4, long(kScreenW) * kScreenH / 2);
    Stats capture, fullRes;
    for (auto _ : state) {
        auto due = Clock::now();
        for (int i = 0; i < 240; ++i) {
            std::this_thread::sleep_until(due);
            due += std::chrono::microseconds(16667);
            const float sway = float(i) * 0.15f;
            w.ar.setCamera(held.position + eng::Vec3{0.01f * std::sin(sway), 0, 0},
                           held.euler + eng::Vec3{1.5f * std::sin(sway * 0.7f), 2.0f * std::sin(sway), 0});
            w.frame();
            renderer.draw(w.scene());
            if (i % 6 == 5) {
                fullRes.add(full.paint(renderer.frame(), kScreenW, kScreenH));
                eng::Texture shot;
                const auto t0 = Clock::now();
                renderer.capture(shot);
                capture.add(since(t0));
            }
        }
    }
    state.counters["capture_ms_median"] = capture.at(0.5);
    state.counters["capture_ms_p90"] = capture.at(0.9);
    state.counters["full_ms_median"] = fullRes.at(0.5);
}
BENCHMARK(BM_CaptureWhileMoving)->Arg(Scan)->Arg(Photo)->Iterations(1)->Unit(benchmark::kSecond);

// The app's logic alone, no renderer, frames paced at 60 a second by sleeping (as the
// window does) or by spinning: the difference is what a frame pays for starting on a core
// that has slept for 16 ms (caches, TLB, the clock), not the work of the frame.
void BM_AppLogicPaced(benchmark::State& state)
{
    const Screen screen = Screen(state.range(0));
    const bool spin = state.range(1) != 0;
    state.SetLabel(std::string(kNames[screen]) + (spin ? ", spinning" : ", sleeping"));
    World w;
    if (!reached(state, w, screen))
        return;
    Stats app;
    for (auto _ : state) {
        auto due = Clock::now();
        for (int i = 0; i < 600; ++i) {
            if (spin)
                while (Clock::now() < due) {
                }
            else
                std::this_thread::sleep_until(due);
            due += std::chrono::microseconds(16667);
            ++w.frames;
            w.time += kDt;
            w.core.clock.advance(kDt);
            w.network.beforeFrame(w.time, w.frames);
            const auto t0 = Clock::now();
            w.scene().frame(kDt);
            app.add(since(t0) * 1000);
            w.network.afterFrame();
        }
    }
    state.counters["app_us_median"] = app.at(0.5);
    state.counters["app_us_p90"] = app.at(0.9);
}
BENCHMARK(BM_AppLogicPaced)->ArgsProduct({{Menu, Scan}, {0, 1}})->Iterations(1)->Unit(benchmark::kSecond);

// The first capture on a screen, with a renderer that has drawn only window frames (20 of
// them, paced, while its helper makes the full-size pictures): the main thread's stall,
// median over 15 renderers.
void BM_FirstCapture(benchmark::State& state)
{
    const Screen screen = Screen(state.range(0));
    state.SetLabel(kNames[screen]);
    World w;
    if (!reached(state, w, screen))
        return;
    Stats first;
    for (auto _ : state) {
        for (int k = 0; k < 15; ++k) {
            glue::RoomPicture room;
            eng::sdl::SdlRenderer renderer(windowOptions());
            renderer.setCameraBackground(&room);
            for (int i = 0; i < 20; ++i) {
                w.frame();
                renderer.draw(w.scene());
                std::this_thread::sleep_for(std::chrono::microseconds(16667));
            }
            eng::Texture shot;
            const auto t0 = Clock::now();
            renderer.capture(shot);
            first.add(since(t0));
        }
    }
    state.counters["first_ms_median"] = first.at(0.5);
}
BENCHMARK(BM_FirstCapture)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
