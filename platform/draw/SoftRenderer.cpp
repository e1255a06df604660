/*
 * Records each frame as a draw list and makes pixels from it only where that list has changed. A
 * frame is recorded into a spare list and compared with the current one; a difference swaps the
 * two and raises the generation number. The full-size and preview buffers each remember the
 * generation they were painted at and are repainted when it no longer matches. A capture brings
 * the full-size buffer up to date and turns it into RGB, or hands the list to a separate painter
 * while small frames go on. Nothing can be captured before a first frame is recorded.
 */
#include "platform/draw/SoftRenderer.h"

#include "platform/draw/CapturePainter.h"
#include "platform/draw/FramePainter.h"
#include "platform/draw/FrameRecorder.h"
#include "platform/draw/PictureCache.h"
#include "platform/draw/TextCache.h"
#include "engine/core/BackgroundWork.h"
#include "engine/scene/Scene.h"

#include <algorithm>
#include <thread>

namespace eng::draw {

SoftRenderer::SoftRenderer(SoftOptions options, Log* log) : m_options(std::move(options)), m_log(log)
{
    if (m_options.font.empty())
        m_options.font = kFontAsset;
    auto fail = [this](const std::string& why) { this->fail(why); };
    m_pictures = std::make_unique<PictureCache>(fail, &m_reader);
    m_texts = std::make_unique<TextCache>([this](std::string& error) { return m_reader.read(m_options.font, error); }, fail);
    // Set before the painter is built, which takes the camera by dereferencing this pointer.
    m_camera = &m_noCamera;
    m_painter = std::make_unique<FramePainter>(*m_pictures, *m_texts, *m_camera);
    m_painter->prepareFullSize(true);
}

SoftRenderer::~SoftRenderer()
{
    // The painter was given references to both caches, so it goes before them.
    m_capturePainter.reset();
    m_painter.reset();
    m_texts.reset();
}

void SoftRenderer::fail(const std::string& why)
{
    // Only the latest message is compared: the same failure on every frame is logged once, but two
    // that alternate are logged each time.
    if (m_error == why)
        return;
    m_error = why;
    if (m_log)
        m_log->write("Renderer: " + why);
}

void SoftRenderer::setCameraBackground(CameraBackground* background)
{
    m_capturePainter.reset(); // its copy of the background shows the old one
    m_camera = background ? background : &m_noCamera;
    m_painter->setCamera(*m_camera);
    m_painter->setHelperCamera(m_camera->copyForHelper());
    ++m_generation; // the next picture is made anew, whatever the list
}

// ---- frames ---------------------------------------------------------------------------

void SoftRenderer::record(Scene& scene)
{
    m_assets = scene.services().assets;
    m_reader.set(m_assets);
    if (m_capturePainter)
        for (const std::string& why : m_capturePainter->takeErrors())
            fail(why);
    recordFrame(scene, m_options.width, m_options.height, m_next);
    // Set before the comparison below, so that the list compared and kept carries this frame's
    // camera version.
    m_next.cameraVersion = m_camera->version();
    if (!m_recorded || !(m_next == m_list)) {
        // Swapping hands the old list back as the next frame's recording space.
        std::swap(m_list, m_next);
        ++m_generation;
        m_sameFrames = 0;
    } else {
        m_sameFrames = std::min(m_sameFrames + 1, 1000);
    }
    m_recorded = true;
    m_painter->afterFrame(m_list, m_sameFrames);
    // The RGB buffer is given away by a capture and so needs replacing; the full-size one stays in
    // m_full and is made ahead only once.
    if (m_framesDrawn > 0 && paintsSmall() && (!m_rgbAhead.valid() || (m_full.empty() && !m_fullAhead.valid())))
        prepareCaptureBuffers();
}

void SoftRenderer::draw(Scene& scene)
{
    record(scene);
    if (m_options.rasterize == Rasterize::EveryFrame) {
        if (m_options.drawWidth > 0 && m_options.drawHeight > 0)
            paintPreview();
        else
            paintFull();
    }
}

void SoftRenderer::paintInto(const PixelView& target)
{
    m_painter->paint(m_list, target);
    ++m_framesDrawn;
}

void SoftRenderer::prepareCaptureBuffers()
{
    const std::size_t n = std::size_t(m_options.width) * std::size_t(m_options.height);
    // Filling the vector with zeros writes to all its memory on the helper thread. At 1080 x 2340
    // that is 10,108,800 bytes here and 7,581,600 for RGB.
    if (m_full.empty() && !m_fullAhead.valid())
        m_fullAhead = std::async(std::launch::async, [n] { return std::vector<std::uint32_t>(n); });
    if (!m_rgbAhead.valid())
        m_rgbAhead = std::async(std::launch::async, [n] { return std::vector<std::uint8_t>(n * 3); });
}

bool SoftRenderer::paintFull()
{
    if (!m_recorded)
        return false;
    const int w = m_options.width, h = m_options.height;
    if (m_fullGeneration == m_generation && !m_full.empty())
        return true;
    // Waits if the helper is still filling the buffer; get() also leaves the future invalid.
    if (m_full.empty() && m_fullAhead.valid())
        m_full = m_fullAhead.get();
    m_full.resize(std::size_t(w) * std::size_t(h));
    paintInto({m_full.data(), w, h, w});
    m_fullGeneration = m_generation;
    return true;
}

void SoftRenderer::paintPreview()
{
    const int w = m_options.drawWidth, h = m_options.drawHeight;
    if (m_previewGeneration == m_generation && !m_preview.empty())
        return;
    m_preview.resize(std::size_t(w) * std::size_t(h));
    paintInto({m_preview.data(), w, h, w});
    m_previewGeneration = m_generation;
}

bool SoftRenderer::cameraShows()
{
    if (!m_recorded || !m_list.hasCamera || m_list.commands.empty())
        return false;
    // The painter's first visible command is the camera only when nothing later hides it; the
    // empty list was ruled out above, so the index has something to point at.
    return m_list.commands[m_painter->firstVisible(m_list)].kind == DrawCommand::Kind::Camera;
}

std::size_t SoftRenderer::picturesPreparing() { return m_painter->preparing(); }

std::unique_ptr<PendingCapture> SoftRenderer::captureLater()
{
    // Made already (a second photo of a still screen): only its RGB copy is left to do.
    const bool made = m_fullGeneration == m_generation && !m_full.empty();
    if (!eng::kHaveThreads || !paintsSmall() || !m_recorded || made)
        return Renderer::captureLater();
    if (!m_capturePainter)
        m_capturePainter = std::make_unique<CapturePainter>(m_options.font, m_camera == &m_noCamera ? std::make_unique<NoCamera>() : m_camera->copyForHelper());
    if (!m_capturePainter->canPaint(m_list))
        return Renderer::captureLater(); // a background that cannot be copied is painted here
    return m_capturePainter->start(m_list, m_assets);
}

bool SoftRenderer::capture(Texture& out)
{
    if (!paintFull())
        return false;
    const int w = m_options.width, h = m_options.height;
    out.width = w;
    out.height = h;
    out.channels = 3;
    const std::size_t bytes = std::size_t(w) * std::size_t(h) * 3;
    // A texture already of the right size keeps its own memory, and the buffer made ahead waits
    // for another.
    if (out.pixels.size() != bytes && m_rgbAhead.valid()) {
        out.pixels = m_rgbAhead.get();
        if (paintsSmall())
            prepareCaptureBuffers(); // for the next capture
    }
    out.pixels.resize(bytes);
    // Megabytes of pixels turned over: in bands side by side, the main thread taking one.
    const int bands = h >= 512 ? int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)) : 1;
    // Neighbouring bands share their boundary, so each row is written once and no two threads
    // write the same one. With h = 2340 and 4 bands, band 0 takes screen rows 0 to 584 and fills
    // texture rows 1755 to 2339.
    auto band = [&](int i) {
        const int top = h * i / bands, bottom = h * (i + 1) / bands;
        // Screen row y goes to texture row h - 1 - y.
        toRgbBottomUp(m_full.data() + std::size_t(top) * std::size_t(w), w, out.pixels.data() + std::size_t(h - bottom) * std::size_t(w) * 3, w,
                      bottom - top);
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < bands; ++i)
        helpers.emplace_back(band, i);
    band(0);
    // The helpers use this function's locals and the texture's pixels by reference, so all must
    // finish before the texture is marked changed.
    for (std::thread& t : helpers)
        t.join();
    out.changed();
    return true;
}

} // namespace eng::draw
