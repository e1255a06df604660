#pragma once
// The drawing and picture services of a simulated run: the offscreen renderer, the PNG
// encoder, the background worker, the app's data folder and a gallery, both in a fresh
// temporary folder of the run (removed at its end). The runner waits for the worker before
// each frame, so pictures are complete at the same frame on every run. Owned by the
// scenario runner; main thread only.
#include "engine/core/BackgroundWork.h"
#include "engine/core/Effects.h"
#include "engine/core/Log.h"
#include "engine/scene/Scene.h"

#include <filesystem>
#include <memory>
#include <string>

namespace eng::draw {
class SoftRenderer;
}

namespace glue {
class RoomPicture;
}

namespace runner {

enum class RenderMode {
    OnDemand,   // each frame is recorded; its pixels are made only when read (default)
    EveryFrame, // each frame is drawn in full (--render)
    Off,        // nothing is drawn; captures are black (--no-render)
};

class CaptureKit {
public:
    CaptureKit(eng::Log& log, const eng::Effects& effects, RenderMode mode);
    ~CaptureKit();
    CaptureKit(const CaptureKit&) = delete;
    CaptureKit& operator=(const CaptureKit&) = delete;

    // Puts the services into `s` for a screen of width x height.
    void attach(eng::Services& s, int width, int height);
    // Before every frame: the worker's outstanding writes finish first.
    void beforeFrame() { m_background.waitIdle(); }
    // Writes the frame drawn last as a PNG file.
    bool screenshot(const std::string& file, std::string& error);

    const std::filesystem::path& folder() const { return m_folder; }
    // The renderer (null with RenderMode::Off), for a camera picture of its own.
    eng::draw::SoftRenderer* renderer() const { return m_renderer.get(); }

private:
    struct Parts;
    eng::Log& m_log;
    const eng::Effects& m_effects;
    RenderMode m_mode;
    std::filesystem::path m_folder;
    eng::BackgroundWork m_background;
    std::unique_ptr<Parts> m_parts;
    std::unique_ptr<glue::RoomPicture> m_room; // the camera's picture, as the renderer draws it
    std::unique_ptr<eng::draw::SoftRenderer> m_renderer;
};

} // namespace runner
