#pragma once
// A small scene with every capture service real: the offscreen renderer, the PNG codec,
// desktop files, a folder gallery and the background worker, in a temporary folder that
// goes away with the world. Frames wait for the worker first, as simulated runs do.
#include "engine/core/BackgroundWork.h"
#include "engine/core/Effects.h"
#include "engine/core/Log.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/SceneObject.h"
#include "engine/storage/MemoryStore.h"
#include "platform/desktop/DesktopFiles.h"
#include "platform/desktop/FolderAssets.h"
#include "platform/desktop/FolderGallery.h"
#include "platform/png/PngCodec.h"
#include "glue/room/RoomPicture.h"
#include "platform/draw/SoftRenderer.h"
#include "platform/draw/TextCache.h"
#include "platform/sim/RecordingGallery.h"
#include "platform/sim/SimCore.h"
#include "session/AppSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <memory>
#include <string>
#include <vector>

struct TempFolder {
    std::filesystem::path path;
    TempFolder()
    {
        std::string name = (std::filesystem::temp_directory_path() / "mv-test-XXXXXX").string();
        // mkdtemp fills in the six X's in name's own buffer, so name holds the folder's real path
        // by the time it is copied; on failure path is empty.
        path = ::mkdtemp(name.data()) ? name : std::string();
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// Names of the entries of a folder, sorted; empty when there is no such folder.
inline std::vector<std::string> entriesOf(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // With ec passed, a folder that cannot be opened gives the end iterator instead of an
    // exception, and the loop is skipped.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The project's font, for a text cache made by a test.
inline eng::draw::TextCache::ReadFont projectFont()
{
    return [](std::string& error) -> std::optional<std::vector<std::uint8_t>> {
        const std::string file = std::string(MV_SOURCE_DIR) + "/scene/" + eng::draw::kFontAsset;
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            error = "cannot open " + file;
            return std::nullopt;
        }
        return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
}

// A test's own asset folder with the project's font in it, where the renderer looks for it.
inline void addProjectFont(const std::filesystem::path& root)
{
    const std::filesystem::path to = root / eng::draw::kFontAsset;
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(std::string(MV_SOURCE_DIR) + "/scene/" + eng::draw::kFontAsset, to);
}

using Rgb = std::array<int, 3>;

// The pixel at (x, y), origin bottom-left.
inline Rgb pixelAt(const eng::RgbImage& img, int x, int y)
{
    // Rows follow each other without padding, three values to a pixel: (2, 1) in a picture 108
    // wide starts at (108 + 2) * 3 = 330. x and y must lie inside the picture.
    const std::size_t i = (std::size_t(y) * std::size_t(img.width) + std::size_t(x)) * 3;
    return {img.pixels[i], img.pixels[i + 1], img.pixels[i + 2]};
}

// Each channel is compared alone, limit included: with tol 3, three channels off by 3 pass, one
// off by 4 fails.
inline bool near(Rgb a, Rgb b, int tol = 3)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tol)
            return false;
    return true;
}

struct CaptureWorld : sim::SimCore {
    static constexpr int kWidth = 108, kHeight = 234;

    TempFolder tmp;
    std::filesystem::path pictures, data;
    std::vector<std::string> logLines, effectLines;
    eng::BackgroundWork background;
    eng::png::PngEncoder png;
    eng::desktop::DesktopFiles files;
    std::unique_ptr<eng::desktop::FolderAssets> folderAssets;
    glue::RoomPicture room; // what the camera sees
    eng::draw::SoftRenderer renderer;
    std::unique_ptr<eng::desktop::FolderGallery> folderGallery;
    std::unique_ptr<sim::RecordingGallery> gallery;
    std::unique_ptr<eng::Scene> scene;

    static eng::draw::SoftOptions options(eng::draw::Rasterize mode)
    {
        eng::draw::SoftOptions o;
        o.width = kWidth;
        o.height = kHeight;
        o.rasterize = mode;
        return o;
    }

    // The assets are the project's scene folder's unless `assetRoot` names another (which
    // needs the font, addProjectFont, when the test draws text).
    // `drawWith`: the scene's renderer in place of `renderer` (a test's wrapper of it).
    explicit CaptureWorld(std::string assetRoot = {}, eng::draw::Rasterize mode = eng::draw::Rasterize::EveryFrame, eng::Renderer* drawWith = nullptr)
        : renderer(options(mode), &log)
    {
        renderer.setCameraBackground(&room);
        pictures = tmp.path / "Pictures";
        data = tmp.path / "data";
        log.addListener([this](std::string_view l) { logLines.emplace_back(l); });
        effects.setSink([this](std::string_view e) { effectLines.emplace_back(e); });
        folderGallery = std::make_unique<eng::desktop::FolderGallery>(pictures, png, background, log);
        gallery = std::make_unique<sim::RecordingGallery>(*folderGallery, effects);
        eng::Services s = services();
        s.registry = &runner::appRegistry();
        s.screenWidth = kWidth;
        s.screenHeight = kHeight;
        if (assetRoot.empty())
            assetRoot = std::string(MV_SOURCE_DIR) + "/scene";
        folderAssets = std::make_unique<eng::desktop::FolderAssets>(assetRoot);
        s.assets = folderAssets.get();
        s.assetRoot = std::move(assetRoot);
        s.renderer = drawWith ? drawWith : &renderer;
        s.imageEncoder = &png;
        s.files = &files;
        s.gallery = gallery.get();
        s.background = &background;
        s.dataDir = data.string();
        scene = std::make_unique<eng::Scene>(s);
    }

    ~CaptureWorld()
    {
        // Queued work finishes while the scene and all services are still alive; only then is the
        // scene torn down.
        background.waitIdle();
        scene.reset();
    }

    // Loads and launches the scene.
    void load(const std::string& json)
    {
        const eng::LoadResult r = eng::loadSceneText(*scene, json, "test.json");
        // A failed ASSERT returns from load only: the scene is not launched, but the calling test
        // carries on.
        ASSERT_TRUE(r.ok) << r.error;
        scene->launch();
    }

    void frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            // Work queued by one frame is done before the next begins, whatever the thread's
            // speed. Work queued by the last frame may still be running when this returns.
            background.waitIdle();
            clock.advance(1.0 / 60);
            scene->frame(1.0 / 60);
        }
    }

    eng::RgbImage screen()
    {
        eng::Texture t;
        // EXPECT, because gtest's ASSERT macros need a function that returns void.
        EXPECT_TRUE(renderer.capture(t));
        return {t.width, t.height, std::move(t.pixels)};
    }

    eng::RgbImage readPng(const std::filesystem::path& file)
    {
        std::string error;
        auto img = eng::png::readPngFile(file.string(), error);
        EXPECT_TRUE(img) << error;
        // A file that cannot be read gives an empty image, which has no pixels for pixelAt to
        // index.
        return img ? *img : eng::RgbImage{};
    }

    bool logged(const std::string& prefix) const
    {
        // rfind with position 0 can match only at the start of the line, so text further in does
        // not count.
        return std::any_of(logLines.begin(), logLines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }

    // The path must name an object in the scene, since the result of find is dereferenced
    // directly.
    eng::SceneObject& at(const char* path) { return *scene->find(path); }
};
