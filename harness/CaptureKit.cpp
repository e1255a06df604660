/*
 * Creates the run's temporary folder and hands its services to the app through attach(). A
 * relaunch may call attach() again: the renderer is then replaced, while the room picture,
 * encoder, files and gallery stay. The services receive plain pointers, so this object must
 * outlive their use. screenshot() goes from the current renderer through the PNG encoder to an
 * atomic write and stops at the first step that fails, with the reason in `error`.
 */
#include "harness/CaptureKit.h"

#include "engine/ui/Ui.h"
#include "platform/desktop/DesktopFiles.h"
#include "platform/desktop/FolderGallery.h"
#include "platform/png/PngCodec.h"
#include "glue/room/RoomPicture.h"
#include "platform/draw/SoftRenderer.h"
#include "platform/sim/RecordingGallery.h"

#include <cstdlib>
#include <system_error>

namespace runner {

// Declaration order matters: folderGallery is constructed with png, and gallery wraps
// folderGallery, so each must exist before the one built on it.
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
    // mkdtemp() overwrites the X's in place, so the name needs a writable buffer. An empty path
    // tells the caller that no folder could be made.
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
    // Outstanding writes must end before the folder they go to is removed. The renderer goes
    // before the room picture it points to. The error_code overload keeps a failed removal from
    // throwing out of the destructor.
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
    if (m_mode != RenderMode::Off) {
        eng::draw::SoftOptions o;
        o.width = width;
        o.height = height;
        o.rasterize = m_mode == RenderMode::EveryFrame ? eng::draw::Rasterize::EveryFrame : eng::draw::Rasterize::OnDemand;
        // A relaunch gets a renderer with nothing drawn yet.
        m_renderer = std::make_unique<eng::draw::SoftRenderer>(o, &m_log);
        if (!m_room)
            m_room = std::make_unique<glue::RoomPicture>();
        m_renderer->setCameraBackground(m_room.get());
        s.renderer = m_renderer.get();
        s.drawOnlyWhenRead = m_mode != RenderMode::EveryFrame;
    }
    s.imageEncoder = &m_parts->png;
    s.files = &m_parts->files;
    s.gallery = &m_parts->gallery;
    s.background = &m_background;
    s.dataDir = m_folder.empty() ? std::string() : (m_folder / "data").string();
}

bool CaptureKit::screenshot(const std::string& file, std::string& error)
{
    if (!m_renderer) {
        error = "needs the renderer (this run has --no-render)";
        return false;
    }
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
}

} // namespace runner
