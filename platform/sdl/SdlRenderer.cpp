#include "platform/sdl/SdlRenderer.h"

#include "platform/sdl/FramePainter.h"
#include "platform/draw/FrameRecorder.h"
#include "platform/sdl/PictureCache.h"
#include "platform/sdl/TextCache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace eng::sdl {

std::string SdlRenderer::defaultFontFile()
{
    for (const char* f : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans.ttf",
                          "/usr/share/fonts/dejavu/DejaVuSans.ttf"})
        if (std::filesystem::exists(f))
            return f;
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

SdlRenderer::SdlRenderer(RendererOptions options, Log* log) : m_options(std::move(options)), m_log(log)
{
    if (m_options.fontFile.empty())
        m_options.fontFile = defaultFontFile();
    if (m_options.target == Target::Window)
        m_options.rasterize = Rasterize::EveryFrame;
    auto fail = [this](const std::string& why) { this->fail(why); };
    m_pictures = std::make_unique<PictureCache>(fail);
    m_texts = std::make_unique<TextCache>(m_options.fontFile, fail);
    m_camera = &m_noCamera;
    m_painter = std::make_unique<FramePainter>(*m_pictures, *m_texts, *m_camera);
    m_painter->prepareFullSize(true);
}

SdlRenderer::~SdlRenderer()
{
    m_painter.reset();
    m_texts.reset();
    if (m_window)
        SDL_DestroyWindow(m_window);
    if (m_video)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlRenderer::fail(const std::string& why)
{
    if (m_error == why)
        return;
    m_error = why;
    if (m_log)
        m_log->write("Renderer: " + why);
}

void SdlRenderer::setCameraBackground(CameraBackground* background)
{
    m_camera = background ? background : &m_noCamera;
    m_painter->setCamera(*m_camera);
    m_painter->setHelperCamera(m_camera->copyForHelper());
    ++m_generation; // the next picture is made anew, whatever the list
}

void SdlRenderer::setOverlay(std::vector<std::string> lines)
{
    if (lines == m_overlay)
        return;
    m_overlay = std::move(lines);
    m_overlayChanged = true;
}

// ---- frames ---------------------------------------------------------------------------

void SdlRenderer::draw(Scene& scene)
{
    recordFrame(scene, m_options.width, m_options.height, m_next);
    m_next.cameraVersion = m_camera->version();
    if (!m_recorded || !(m_next == m_list)) {
        std::swap(m_list, m_next);
        ++m_generation;
        m_sameFrames = 0;
    } else {
        m_sameFrames = std::min(m_sameFrames + 1, 1000);
    }
    m_recorded = true;
    m_painter->afterFrame(m_list, m_sameFrames);
    if (m_framesDrawn > 0 && (paintsSmall()) &&
        (!m_rgbAhead.valid() || (m_full.empty() && !m_fullAhead.valid())))
        prepareCaptureBuffers();
    if (m_options.target == Target::Window) {
        present(false);
    } else if (m_options.rasterize == Rasterize::EveryFrame) {
        if (m_options.drawWidth > 0 && m_options.drawHeight > 0)
            paintPreview();
        else
            paintFull();
    }
}

void SdlRenderer::prepareCaptureBuffers()
{
    const std::size_t n = std::size_t(m_options.width) * std::size_t(m_options.height);
    if (m_full.empty() && !m_fullAhead.valid())
        m_fullAhead = std::async(std::launch::async, [n] { return std::vector<std::uint32_t>(n); });
    if (!m_rgbAhead.valid())
        m_rgbAhead = std::async(std::launch::async, [n] { return std::vector<std::uint8_t>(n * 3); });
}

bool SdlRenderer::paintFull()
{
    if (!m_recorded)
        return false;
    const int w = m_options.width, h = m_options.height;
    if (m_fullGeneration == m_generation && !m_full.empty())
        return true;
    if (m_full.empty() && m_fullAhead.valid())
        m_full = m_fullAhead.get();
    m_full.resize(std::size_t(w) * std::size_t(h));
    m_painter->paint(m_list, {m_full.data(), w, h, w});
    m_fullGeneration = m_generation;
    ++m_framesDrawn;
    return true;
}

void SdlRenderer::paintPreview()
{
    const int w = m_options.drawWidth, h = m_options.drawHeight;
    if (m_previewGeneration == m_generation && !m_preview.empty())
        return;
    m_preview.resize(std::size_t(w) * std::size_t(h));
    m_painter->paint(m_list, {m_preview.data(), w, h, w});
    m_previewGeneration = m_generation;
    ++m_framesDrawn;
}

std::size_t SdlRenderer::picturesPreparing() { return m_painter->preparing(); }

bool SdlRenderer::capture(Texture& out)
{
    if (!paintFull())
        return false;
    const int w = m_options.width, h = m_options.height;
    out.width = w;
    out.height = h;
    out.channels = 3;
    const std::size_t bytes = std::size_t(w) * std::size_t(h) * 3;
    if (out.pixels.size() != bytes && m_rgbAhead.valid()) {
        out.pixels = m_rgbAhead.get();
        if (paintsSmall())
            prepareCaptureBuffers(); // for the next capture
    }
    out.pixels.resize(bytes);
    toRgbBottomUp(m_full.data(), w, out.pixels.data(), w, h);
    out.changed();
    return true;
}

// ---- the window -------------------------------------------------------------------------

bool SdlRenderer::openWindow()
{
    if (m_window)
        return true;
    if (!m_video) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            fail(std::string("no video: ") + SDL_GetError());
            return false;
        }
        m_video = true;
    }
    // Without a window system SDL falls back to drivers whose windows nobody sees.
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (const char* driver = SDL_GetCurrentVideoDriver();
        driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) && !(asked && *asked)) {
        fail("no display: SDL found no window system to show a window on");
        return false;
    }
    // The picture is made in software; on X11 it reaches the window fastest as it is (shared
    // memory), not through an OpenGL texture, which on a machine without a graphics card is
    // itself drawn in software. Other drivers keep SDL's choice; the environment's
    // SDL_FRAMEBUFFER_ACCELERATION still wins over this.
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "x11") == 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    float scale = m_options.windowScale;
    if (scale <= 0) {
        SDL_Rect usable{0, 0, 1280, 720};
        SDL_GetDisplayUsableBounds(0, &usable);
        scale = std::min({1.0f, 0.9f * float(usable.w) / float(m_options.width), 0.9f * float(usable.h) / float(m_options.height)});
    }
    const int w = std::max(1, int(std::lround(float(m_options.width) * scale)));
    const int h = std::max(1, int(std::lround(float(m_options.height) * scale)));
    m_window = SDL_CreateWindow(m_options.windowTitle.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_RESIZABLE);
    if (!m_window) {
        fail(std::string("no window: ") + SDL_GetError());
        return false;
    }
    return true;
}

Vec2 SdlRenderer::windowSize() const
{
    int w = 0, h = 0;
    if (m_window)
        SDL_GetWindowSize(m_window, &w, &h);
    return {float(w), float(h)};
}

Rect SdlRenderer::letterbox(int width, int height, int windowW, int windowH)
{
    if (width <= 0 || height <= 0 || windowW <= 0 || windowH <= 0)
        return {0, 0, 0, 0};
    const float k = std::min(float(windowW) / float(width), float(windowH) / float(height));
    const float w = std::max(1.0f, std::floor(float(width) * k)), h = std::max(1.0f, std::floor(float(height) * k));
    return {std::floor((float(windowW) - w) / 2), std::floor((float(windowH) - h) / 2), w, h};
}

Rect SdlRenderer::pictureRect() const
{
    const Vec2 size = windowSize();
    return letterbox(m_options.width, m_options.height, int(size.x), int(size.y));
}

Vec2 SdlRenderer::windowToScreen(float x, float y) const
{
    const Rect r = pictureRect();
    if (r.w <= 0 || r.h <= 0)
        return {0, 0};
    const float W = float(m_options.width), H = float(m_options.height);
    const float sx = std::clamp((x - r.x) * W / r.w, 0.0f, W);
    const float sy = std::clamp((y - r.y) * H / r.h, 0.0f, H);
    return {sx, H - sy};
}

void SdlRenderer::present(bool force)
{
    if (!m_recorded || (!m_window && !openWindow()))
        return;
    SDL_Surface* ws = SDL_GetWindowSurface(m_window);
    if (!ws) {
        fail(std::string("no window surface: ") + SDL_GetError());
        return;
    }
    // A still screen: the window already shows this frame.
    if (!force && !m_overlayChanged && m_windowGeneration == m_generation && m_windowW == ws->w && m_windowH == ws->h)
        return;
    const Rect r = letterbox(m_options.width, m_options.height, ws->w, ws->h);
    const SDL_Rect dst{int(r.x), int(r.y), int(r.w), int(r.h)};
    SDL_FillRect(ws, nullptr, SDL_MapRGB(ws->format, 0, 0, 0));
    if (dst.w > 0 && dst.h > 0) {
        const bool direct = ws->format->BytesPerPixel == 4 && ws->format->Rmask == 0x00FF0000u && ws->format->Gmask == 0x0000FF00u &&
                            ws->format->Bmask == 0x000000FFu;
        if (direct) {
            // Drawn straight into the window's pixels, at the window's size.
            if (SDL_MUSTLOCK(ws))
                SDL_LockSurface(ws);
            auto* base = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(ws->pixels) + std::size_t(dst.y) * std::size_t(ws->pitch)) + dst.x;
            m_painter->paint(m_list, {base, dst.w, dst.h, ws->pitch / 4});
            if (SDL_MUSTLOCK(ws))
                SDL_UnlockSurface(ws);
        } else {
            m_windowPixels.resize(std::size_t(dst.w) * std::size_t(dst.h));
            m_painter->paint(m_list, {m_windowPixels.data(), dst.w, dst.h, dst.w});
            if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(m_windowPixels.data(), dst.w, dst.h, 32, dst.w * 4, SDL_PIXELFORMAT_XRGB8888)) {
                SDL_Rect at = dst;
                SDL_BlitSurface(s, nullptr, ws, &at);
                SDL_FreeSurface(s);
            }
        }
        ++m_framesDrawn;
    }
    m_windowGeneration = m_generation;
    m_windowW = ws->w;
    m_windowH = ws->h;
    m_overlayChanged = false;
    drawOverlay(ws);
    SDL_UpdateWindowSurface(m_window);
}

void SdlRenderer::drawOverlay(SDL_Surface* ws)
{
    if (m_overlay.empty())
        return;
    // As large as reads well, smaller when the widest line would not fit the window.
    int px = std::clamp(ws->h / 42, 9, 20);
    TTF_Font* f = nullptr;
    for (;; --px) {
        f = m_texts->font(px);
        if (!f)
            return;
        int widest = 0;
        for (const std::string& line : m_overlay) {
            int w = 0, h = 0;
            if (!line.empty() && TTF_SizeUTF8(f, line.c_str(), &w, &h) == 0)
                widest = std::max(widest, w);
        }
        if (px <= 9 || widest + 2 * px <= ws->w)
            break;
    }
    std::vector<SDL_Surface*> rendered;
    int width = 0;
    const int skip = TTF_FontLineSkip(f);
    for (const std::string& line : m_overlay) {
        SDL_Surface* s = line.empty() ? nullptr : TTF_RenderUTF8_Blended(f, line.c_str(), SDL_Color{255, 255, 255, 255});
        if (s)
            width = std::max(width, s->w);
        rendered.push_back(s);
    }
    const int pad = px;
    const int boxW = std::min(ws->w, width + 2 * pad), boxH = std::min(ws->h, skip * int(rendered.size()) + 2 * pad);
    SDL_Rect box{(ws->w - boxW) / 2, (ws->h - boxH) / 2, boxW, boxH};
    if (SDL_Surface* shade = SDL_CreateRGBSurfaceWithFormat(0, boxW, boxH, 32, SDL_PIXELFORMAT_ARGB8888)) {
        SDL_FillRect(shade, nullptr, SDL_MapRGBA(shade->format, 16, 16, 24, 215));
        SDL_SetSurfaceBlendMode(shade, SDL_BLENDMODE_BLEND);
        SDL_BlitSurface(shade, nullptr, ws, &box);
        SDL_FreeSurface(shade);
    }
    int y = box.y + pad;
    for (SDL_Surface* s : rendered) {
        if (s) {
            SDL_Rect at{box.x + pad, y, s->w, s->h};
            SDL_BlitSurface(s, nullptr, ws, &at);
            SDL_FreeSurface(s);
        }
        y += skip;
    }
}

} // namespace eng::sdl
