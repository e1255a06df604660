/*
 * Records each scene and updates the canvas only when something differs. A new frame generation is
 * painted in software and its changed parts are uploaded; a new camera picture is uploaded
 * separately and drawn behind the frame's see-through pixels. draw() decides which of these is due
 * and ends in present(), which redraw() and resized() also reach without painting again. open()
 * has to succeed before anything is presented, since it creates the canvas context and sizes the
 * two pixel buffers that draw() compares.
 */
#include "hosts/web/WebRenderer.h"

#include "hosts/web/camera/CameraPicture.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

namespace web {

namespace {
// Rows compared as one band when looking for what changed: parts that far apart are taken up
// apart.
constexpr int kBand = 32;
} // namespace

void WebRenderer::SeeThrough::paint(const eng::draw::CameraShot&, int, int, const eng::draw::PixelView& out)
{
    // Zero alpha as well as zero colour, row by row because the view's rows need not be
    // contiguous.
    for (int y = 0; y < out.height; ++y)
        std::fill_n(out.row(y), out.width, 0u);
}

WebRenderer::WebRenderer(int width, int height, eng::Log* log)
    : SoftRenderer([&] {
          // Built from the constructor's parameters, because the base is initialised before
          // m_width and m_height exist.
          eng::draw::SoftOptions o;
          o.width = width;
          o.height = height;
          o.rasterize = eng::draw::Rasterize::OnDemand; // painted here, straight into the upload
          return o;
      }(), log),
      m_width(width), m_height(height)
{
}

WebRenderer::~WebRenderer() = default;

bool WebRenderer::open(std::string& error)
{
    if (!m_gl.open(m_width, m_height, error))
        return false;
    const std::size_t n = std::size_t(m_width) * std::size_t(m_height);
    m_shown.assign(n, 0xff000000u);
    m_painting.assign(n, 0xff000000u);
    return true;
}

void WebRenderer::setCameraBackground(eng::draw::CameraBackground* background)
{
    m_live = dynamic_cast<CameraPicture*>(background);
    // A CameraPicture's version is 0 until its first picture, so 0 here makes any picture it
    // already holds count as new.
    m_cameraShown = 0;
    m_cameraVisible = false;
    SoftRenderer::setCameraBackground(m_live ? &m_seeThrough : background);
}

bool WebRenderer::capture(eng::Texture& out)
{
    if (!m_live)
        return SoftRenderer::capture(out);
    // The saved picture has the camera's in it: painted in software, the one frame it is
    // asked for. The frame on the canvas is painted again afterwards (its generation moved).
    SoftRenderer::setCameraBackground(m_live);
    const bool ok = SoftRenderer::capture(out);
    // Put back even when the capture failed, or later frames would have the camera painted in
    // software.
    SoftRenderer::setCameraBackground(&m_seeThrough);
    return ok;
}

void WebRenderer::resized(int canvasWidth, int canvasHeight)
{
    m_canvasW = canvasWidth;
    m_canvasH = canvasHeight;
    redraw();
}

void WebRenderer::redraw()
{
    // Before the first upload there is no frame to show again.
    if (m_gl.isOpen() && m_uploadedOnce)
        present();
}

eng::Rect WebRenderer::pictureRect() const
{
    const int cw = m_canvasW > 0 ? m_canvasW : m_width, ch = m_canvasH > 0 ? m_canvasH : m_height;
    // The smaller ratio keeps the whole frame visible: a 400x800 frame on a 1000x800 canvas gets k
    // = min(2.5, 1) = 1, so it lies at x 300, y 0, 400 wide and 800 high.
    const float k = std::min(float(cw) / float(m_width), float(ch) / float(m_height));
    const float w = std::max(1.0f, std::floor(float(m_width) * k)), h = std::max(1.0f, std::floor(float(m_height) * k));
    return {std::floor((float(cw) - w) / 2), std::floor((float(ch) - h) / 2), w, h};
}

void WebRenderer::draw(eng::Scene& scene)
{
    record(scene);
    if (!m_gl.isOpen())
        return;
    // m_drawn starts with all bits set, so the first recorded frame counts as new.
    const bool newFrame = generation() != m_drawn;
    if (newFrame)
        m_cameraVisible = m_live && cameraShows();
    const bool showsCamera = m_cameraVisible;
    const std::uint64_t cameraVersion = showsCamera ? m_live->version() : 0;
    const bool newPicture = showsCamera && cameraVersion != m_cameraShown && m_live->picture();
    // The last test catches the camera appearing or disappearing behind the frame, which needs a
    // present even without a new picture.
    if (!newFrame && !newPicture && showsCamera == m_showsCamera)
        return;
    const double start = emscripten_get_now();
    // Stays equal to start when no frame is painted, so a present for the camera alone adds
    // nothing to paintMs.
    double painted = start;
    if (newFrame) {
        paintInto({m_painting.data(), m_width, m_height, m_width});
        m_drawn = generation();
        painted = emscripten_get_now();
        // Only what changed is taken up: a video's picture and a progress bar, not the screen.
        const std::vector<eng::draw::IRect> parts = m_uploadedOnce
                                                        ? eng::draw::changedParts(m_painting.data(), m_shown.data(), m_width, m_width, m_height, kBand)
                                                        : std::vector<eng::draw::IRect>{{0, 0, m_width, m_height}};
        for (const eng::draw::IRect& part : parts) {
            m_gl.upload(m_painting.data(), part);
            m_costs.pixelsUploaded += std::uint64_t(part.w) * std::uint64_t(part.h);
        }
        m_uploadedOnce = true;
        // After the swap m_shown matches what was uploaded, ready for the next comparison, and no
        // pixels are copied.
        std::swap(m_shown, m_painting);
        ++m_costs.painted;
    }
    const double uploaded = emscripten_get_now();
    if (newPicture) {
        m_gl.uploadCamera(*m_live->picture());
        m_cameraShown = cameraVersion;
        ++m_costs.cameraPictures;
    }
    const double camera = emscripten_get_now();
    m_showsCamera = showsCamera;
    present();
    const double end = emscripten_get_now();
    ++m_costs.presents;
    m_costs.paintMs += painted - start;
    m_costs.uploadMs += uploaded - painted;
    m_costs.cameraMs += camera - uploaded;
    m_costs.drawMs += end - camera;
    m_lastPresentMs = end - start;
}

void WebRenderer::present()
{
    const int cw = m_canvasW > 0 ? m_canvasW : m_width, ch = m_canvasH > 0 ? m_canvasH : m_height;
    GlCanvas::Behind behind = GlCanvas::Behind::Nothing;
    double cx = 0, cy = 0;
    if (m_showsCamera && m_live) {
        // The camera can be visible before its first picture arrives; that case is passed on
        // separately.
        behind = m_live->picture() ? GlCanvas::Behind::Camera : GlCanvas::Behind::NoPicture;
        cx = m_live->camera().cx;
        cy = m_live->camera().cy;
    }
    m_gl.draw(cw, ch, pictureRect(), behind, cx, cy);
}

} // namespace web
