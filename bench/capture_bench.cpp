// Screen capture on a 1080 x 2340 phone screen: the main thread's share of one gallery
// capture (reading the drawn frame, handing it over), the time until the file is complete
// (PNG encoding and writing on the worker), and the cost of drawing the main menu
// offscreen, in full and as the recorded frame of an on-demand run.
#include "engine/core/BackgroundWork.h"
#include "engine/core/Effects.h"
#include "engine/core/Log.h"
#include "engine/storage/MemoryStore.h"
#include "engine/ui/Ui.h"
#include "platform/desktop/DesktopFiles.h"
#include "platform/desktop/FolderGallery.h"
#include "platform/png/PngCodec.h"
#include "glue/room/RoomPicture.h"
#include "platform/sdl/SdlRenderer.h"
#include "platform/desktop/FolderAssets.h"
#include "platform/sim/SimCore.h"
#include "session/AppSession.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

struct MenuWorld : sim::SimCore {
    eng::desktop::FolderAssets sceneFiles{std::filesystem::path(runner::defaultScenePath()).parent_path()};
    glue::RoomPicture room;
    eng::sdl::SdlRenderer renderer;
    std::unique_ptr<runner::AppSession> app;

    explicit MenuWorld(eng::sdl::Rasterize mode) : renderer(options(mode), &log)
    {
        renderer.setCameraBackground(&room);
        store.setInt("App_Input", 1);
        store.setInt("Main_Input", 1);
        eng::Services s = services();
        s.assets = &sceneFiles;
        s.renderer = &renderer;
        app = std::make_unique<runner::AppSession>(s);
        if (!app->load(runner::defaultScenePath()).ok)
            std::abort();
        app->launch();
        for (int i = 0; i < 700; ++i) // past the splash, onto the main menu
            app->scene().frame(1.0 / 60);
    }

    static eng::sdl::RendererOptions options(eng::sdl::Rasterize mode)
    {
        eng::sdl::RendererOptions o;
        o.rasterize = mode;
        return o;
    }
};

struct Folder {
    std::filesystem::path path;
    Folder()
    {
        std::string name = (std::filesystem::temp_directory_path() / "mv-bench-XXXXXX").string();
        path = ::mkdtemp(name.data());
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

// Steps 2 to 6 of a gallery capture, as the main thread runs them.
void BM_GalleryCaptureMainThread(benchmark::State& state)
{
    MenuWorld w(eng::sdl::Rasterize::EveryFrame);
    Folder folder;
    eng::BackgroundWork background;
    eng::png::PngEncoder png;
    eng::desktop::FolderGallery gallery(folder.path, png, background, w.log);
    for (auto _ : state) {
        auto texture = std::make_unique<eng::Texture>();
        w.renderer.capture(*texture);
        benchmark::DoNotOptimize(gallery.saveImage({texture->width, texture->height, std::move(texture->pixels)}, "Moonvale AR", "bench_{0}.png"));
        texture.reset();
        state.PauseTiming();
        background.waitIdle(); // one save at a time, as a user would take them
        background.deliverFinished();
        std::filesystem::remove_all(folder.path / "Moonvale AR");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GalleryCaptureMainThread)->Unit(benchmark::kMillisecond);

// From the hand-over to the complete file: PNG encoding and the durable write.
void BM_GalleryFileComplete(benchmark::State& state)
{
    MenuWorld w(eng::sdl::Rasterize::EveryFrame);
    Folder folder;
    eng::BackgroundWork background;
    eng::png::PngEncoder png;
    eng::desktop::FolderGallery gallery(folder.path, png, background, w.log);
    eng::Texture frame;
    w.renderer.capture(frame);
    std::size_t bytes = 0;
    for (auto _ : state) {
        eng::RgbImage picture{frame.width, frame.height, frame.pixels};
        const auto t0 = std::chrono::steady_clock::now();
        gallery.saveImage(std::move(picture), "Moonvale AR", "bench_{0}.png");
        background.waitIdle();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        bytes = std::filesystem::file_size(folder.path / "Moonvale AR" / "bench_1.png");
        std::filesystem::remove_all(folder.path / "Moonvale AR");
    }
    state.counters["png_kB"] = double(bytes) / 1024;
}
BENCHMARK(BM_GalleryFileComplete)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EncodeScreenPng(benchmark::State& state)
{
    MenuWorld w(eng::sdl::Rasterize::EveryFrame);
    eng::Texture frame;
    w.renderer.capture(frame);
    const eng::RgbImage picture{frame.width, frame.height, frame.pixels};
    eng::png::PngEncoder png;
    std::vector<std::uint8_t> out;
    std::string error;
    for (auto _ : state)
        benchmark::DoNotOptimize(png.encodePng(picture, out, error));
}
BENCHMARK(BM_EncodeScreenPng)->Unit(benchmark::kMillisecond);

// Drawing one main-menu frame in full, offscreen.
void BM_DrawMainMenuOffscreen(benchmark::State& state)
{
    MenuWorld w(eng::sdl::Rasterize::EveryFrame);
    for (auto _ : state)
        w.renderer.draw(w.app->scene());
}
BENCHMARK(BM_DrawMainMenuOffscreen)->Unit(benchmark::kMillisecond);

// What an on-demand run pays every frame: recording the frame without making its pixels.
void BM_RecordMainMenuFrame(benchmark::State& state)
{
    MenuWorld w(eng::sdl::Rasterize::OnDemand);
    for (auto _ : state)
        w.renderer.draw(w.app->scene());
}
BENCHMARK(BM_RecordMainMenuFrame)->Unit(benchmark::kMicrosecond);

// A whole main-menu frame with the on-demand renderer attached (compare BM_MainMenuFrame).
void BM_MainMenuFrameOnDemandRenderer(benchmark::State& state)
{
    MenuWorld w(eng::sdl::Rasterize::OnDemand);
    for (auto _ : state)
        w.app->scene().frame(1.0 / 60);
}
BENCHMARK(BM_MainMenuFrameOnDemandRenderer)->Unit(benchmark::kMicrosecond);

} // namespace
