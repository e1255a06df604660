#include "harness/CaptureKit.h"

#include "engine/ui/Ui.h"
#include "platform/desktop/DesktopFiles.h"
#include "platform/desktop/FolderGallery.h"
#include "platform/png/PngCodec.h"
#if MV_HAVE_WINDOW
#include "glue/room/RoomPicture.h"
#include "platform/sdl/SdlRenderer.h"
#else
// A build without SDL never makes a renderer; the type is complete only so that the empty
// pointer to one can be destroyed.
namespace eng::sdl {
class SdlRenderer {};
} // namespace eng::sdl
namespace glue {
class RoomPicture {};
} // namespace glue
#endif
#include "platform/sim/RecordingGallery.h"

#include <cstdlib>
#include <system_error>

namespace runner {

struct CaptureKit::Parts {
    eng::png::PngEncoder png;
    eng::desktop::DesktopFiles files;
    eng::desktop::FolderGallery folderGallery;
    sim::RecordingGallery gallery;

    Parts(const std::filesystem::path& pictures, eng::BackgroundWork& background, eng::Log& log, const eng::Effects& effects)
        : folderGallery(pictures, png, background, log), gallery(folderGallery, effects) {}
};

namespace {

std::filesystem::path makeRunFolder()
{
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        base = "/tmp";
    std::string name = (base / "moonvale-run-XXXXXX").string();
    if (!::mkdtemp(name.data()))
        return {};
    return name;
}

} // namespace

CaptureKit::CaptureKit(eng::Log& log, const eng::Effects& effects, RenderMode mode)
    : m_log(log), m_effects(effects), m_mode(mode), m_folder(makeRunFolder())
{
    m_parts = std::make_unique<Parts>(m_folder / "Pictures", m_background, m_log, m_effects);
}

CaptureKit::~CaptureKit()
{
    m_background.waitIdle();
    m_renderer.reset();
    m_room.reset();
    if (!m_folder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
}

void CaptureKit::attach(eng::Services& s, int width, int height)
{
#if MV_HAVE_WINDOW
    if (m_mode != RenderMode::Off) {
        eng::sdl::RendererOptions o;
        o.width = width;
        o.height = height;
        o.rasterize = m_mode == RenderMode::EveryFrame ? eng::sdl::Rasterize::EveryFrame : eng::sdl::Rasterize::OnDemand;
        // A relaunch gets a renderer with nothing drawn yet.
        m_renderer = std::make_unique<eng::sdl::SdlRenderer>(o, &m_log);
        if (!m_room)
            m_room = std::make_unique<glue::RoomPicture>();
        m_renderer->setCameraBackground(m_room.get());
        s.renderer = m_renderer.get();
        s.drawOnlyWhenRead = m_mode != RenderMode::EveryFrame;
    }
#else
    (void)width;
    (void)height;
#endif
    s.imageEncoder = &m_parts->png;
    s.files = &m_parts->files;
    s.gallery = &m_parts->gallery;
    s.background = &m_background;
    s.dataDir = m_folder.empty() ? std::string() : (m_folder / "data").string();
}

bool CaptureKit::screenshot(const std::string& file, std::string& error)
{
    if (!m_renderer) {
#if MV_HAVE_WINDOW
        error = "needs the renderer (this run has --no-render)";
#else
        error = "needs the renderer (this build has none: it was built without SDL, MV_WINDOW)";
#endif
        return false;
    }
#if MV_HAVE_WINDOW
    eng::Texture frame;
    if (!m_renderer->capture(frame)) {
        error = m_renderer->error().empty() ? "no frame has been drawn yet" : m_renderer->error();
        return false;
    }
    std::vector<std::uint8_t> png;
    if (!m_parts->png.encodePng({frame.width, frame.height, std::move(frame.pixels)}, png, error))
        return false;
    if (!eng::desktop::writeFileAtomically(file, png, error)) {
        error = "cannot write " + file + ": " + error;
        return false;
    }
    return true;
#else
    (void)file;
    return false;
#endif
}

} // namespace runner
