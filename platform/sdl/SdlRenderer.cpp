#include "platform/sdl/SdlRenderer.h"

#include "platform/draw/TextCache.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace eng::sdl {

SdlRenderer::SdlRenderer(RendererOptions options, Log* log)
    : SoftRenderer(options, log), m_target(options.target), m_windowScale(options.windowScale), m_windowTitle(std::move(options.windowTitle))
{
}

SdlRenderer::~SdlRenderer()
{
    if (m_window)
        SDL_DestroyWindow(m_window);
    if (m_video)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlRenderer::setOverlay(std::vector<std::string> lines)
{
    // Setting the same lines on every frame must not raise the flag, or present() would repaint a
    // still window each time.
    if (lines == m_overlay)
        return;
    m_overlay = std::move(lines);
    m_overlayChanged = true;
}

void SdlRenderer::draw(Scene& scene)
{
    if (m_target != Target::Window) {
        SoftRenderer::draw(scene);
        return;
    }
    record(scene);
    present(false);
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
    float scale = m_windowScale;
    if (scale <= 0) {
        SDL_Rect usable{0, 0, 1280, 720};
        SDL_GetDisplayUsableBounds(0, &usable);
        scale = std::min({1.0f, 0.9f * float(usable.w) / float(options().width), 0.9f * float(usable.h) / float(options().height)});
    }
    const int w = std::max(1, int(std::lround(float(options().width) * scale)));
    const int h = std::max(1, int(std::lround(float(options().height) * scale)));
    m_window = SDL_CreateWindow(m_windowTitle.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_RESIZABLE);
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
    // The smaller ratio makes both sides fit. A 1080 x 2340 picture in a 540 x 1301 window gets k
    // = 0.5, so 540 x 1170 at (0, 65), with the odd pixel left below. Sizes are at least 1, so a
    // very thin picture does not vanish.
    const float k = std::min(float(windowW) / float(width), float(windowH) / float(height));
    const float w = std::max(1.0f, std::floor(float(width) * k)), h = std::max(1.0f, std::floor(float(height) * k));
    return {std::floor((float(windowW) - w) / 2), std::floor((float(windowH) - h) / 2), w, h};
}

Rect SdlRenderer::pictureRect() const
{
    const Vec2 size = windowSize();
    return letterbox(options().width, options().height, int(size.x), int(size.y));
}

Vec2 SdlRenderer::windowToScreen(float x, float y) const
{
    const Rect r = pictureRect();
    if (r.w <= 0 || r.h <= 0)
        return {0, 0};
    const float W = float(options().width), H = float(options().height);
    const float sx = std::clamp((x - r.x) * W / r.w, 0.0f, W);
    const float sy = std::clamp((y - r.y) * H / r.h, 0.0f, H);
    return {sx, H - sy};
}

void SdlRenderer::present(bool force)
{
    if (!recorded() || (!m_window && !openWindow()))
        return;
    SDL_Surface* ws = SDL_GetWindowSurface(m_window);
    if (!ws) {
        fail(std::string("no window surface: ") + SDL_GetError());
        return;
    }
    const bool sameWindow = m_windowW == ws->w && m_windowH == ws->h;
    // A still screen: the window already shows this frame.
    if (!force && !m_overlayChanged && m_windowGeneration == generation() && sameWindow)
        return;
    const Rect r = letterbox(options().width, options().height, ws->w, ws->h);
    const SDL_Rect dst{int(r.x), int(r.y), int(r.w), int(r.h)};
    m_windowGeneration = generation();
    if (dst.w <= 0 || dst.h <= 0) {
        SDL_FillRect(ws, nullptr, SDL_MapRGB(ws->format, 0, 0, 0));
        m_windowW = ws->w;
        m_windowH = ws->h;
        m_overlayChanged = false;
        drawOverlay(ws);
        SDL_UpdateWindowSurface(m_window);
        ++m_presents;
        return;
    }
    // Made beside what the window shows, and only the rows that differ are put on it: a
    // frame whose list changed but not its pixels at this size (a 30 fps video between its
    // pictures, a progress bar that has not moved a whole pixel) is not presented at all.
    const std::size_t n = std::size_t(dst.w) * std::size_t(dst.h);
    m_windowPixels.resize(n);
    paintInto({m_windowPixels.data(), dst.w, dst.h, dst.w});
    const bool whole = force || m_overlayChanged || !m_overlay.empty() || !sameWindow || m_shown.size() != n;
    int top = 0, bottom = dst.h; // the rows to put on the window
    if (!whole) {
        auto same = [&](int y) {
            const std::size_t at = std::size_t(y) * std::size_t(dst.w);
            return std::memcmp(m_windowPixels.data() + at, m_shown.data() + at, std::size_t(dst.w) * 4) == 0;
        };
        while (top < bottom && same(top))
            ++top;
        while (bottom > top && same(bottom - 1))
            --bottom;
        if (top == bottom)
            return; // nothing a person could see changed
    }
    const std::size_t from = std::size_t(top) * std::size_t(dst.w);
    if (whole)
        SDL_FillRect(ws, nullptr, SDL_MapRGB(ws->format, 0, 0, 0));
    const bool direct = ws->format->BytesPerPixel == 4 && ws->format->Rmask == 0x00FF0000u && ws->format->Gmask == 0x0000FF00u &&
                        ws->format->Bmask == 0x000000FFu;
    if (direct) {
        if (SDL_MUSTLOCK(ws))
            SDL_LockSurface(ws);
        for (int y = top; y < bottom; ++y)
            std::memcpy(static_cast<std::uint8_t*>(ws->pixels) + std::size_t(dst.y + y) * std::size_t(ws->pitch) + std::size_t(dst.x) * 4,
                        m_windowPixels.data() + std::size_t(y) * std::size_t(dst.w), std::size_t(dst.w) * 4);
        if (SDL_MUSTLOCK(ws))
            SDL_UnlockSurface(ws);
    } else if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(m_windowPixels.data() + from, dst.w, bottom - top, 32, dst.w * 4,
                                                                 SDL_PIXELFORMAT_XRGB8888)) {
        SDL_Rect at{dst.x, dst.y + top, dst.w, bottom - top};
        SDL_BlitSurface(s, nullptr, ws, &at);
        SDL_FreeSurface(s);
    }
    m_windowW = ws->w;
    m_windowH = ws->h;
    m_overlayChanged = false;
    drawOverlay(ws);
    if (whole) {
        SDL_UpdateWindowSurface(m_window);
    } else {
        const SDL_Rect band{dst.x, dst.y + top, dst.w, bottom - top};
        SDL_UpdateWindowSurfaceRects(m_window, &band, 1);
    }
    // The frame shown is kept as it is; the next one is painted over all of the older one.
    std::swap(m_shown, m_windowPixels);
    ++m_presents;
}

void SdlRenderer::drawOverlay(SDL_Surface* ws)
{
    if (m_overlay.empty())
        return;
    TextCache& text = texts();
    // As large as reads well, smaller when the widest line would not fit the window.
    int px = std::clamp(ws->h / 42, 9, 20);
    for (;; --px) {
        if (!text.font())
            return;
        int widest = 0;
        for (const std::string& line : m_overlay)
            widest = std::max(widest, text.width(line, px));
        if (px <= 9 || widest + 2 * px <= ws->w)
            break;
    }
    std::vector<const Mask*> lines;
    int width = 0;
    const int skip = text.lineSkip(px);
    for (const std::string& line : m_overlay) {
        const Mask* m = text.line(line, px);
        if (m)
            width = std::max(width, m->width);
        lines.push_back(m);
    }
    const int pad = px;
    const int boxW = std::min(ws->w, width + 2 * pad), boxH = std::min(ws->h, skip * int(lines.size()) + 2 * pad);
    SDL_Rect box{(ws->w - boxW) / 2, (ws->h - boxH) / 2, boxW, boxH};
    if (SDL_Surface* shade = SDL_CreateRGBSurfaceWithFormat(0, boxW, boxH, 32, SDL_PIXELFORMAT_ARGB8888)) {
        SDL_FillRect(shade, nullptr, SDL_MapRGBA(shade->format, 16, 16, 24, 215));
        SDL_SetSurfaceBlendMode(shade, SDL_BLENDMODE_BLEND);
        SDL_BlitSurface(shade, nullptr, ws, &box);
        SDL_FreeSurface(shade);
    }
    int y = box.y + pad;
    for (const Mask* m : lines) {
        // White, its coverage as alpha, blended by SDL onto whatever the window's pixels are.
        SDL_Surface* s = m ? SDL_CreateRGBSurfaceWithFormat(0, m->width, m->height, 32, SDL_PIXELFORMAT_ARGB8888) : nullptr;
        if (s) {
            for (int row = 0; row < m->height; ++row) {
                auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + std::size_t(row) * std::size_t(s->pitch));
                const std::uint8_t* cover = m->alpha.data() + std::size_t(row) * std::size_t(m->width);
                for (int x = 0; x < m->width; ++x)
                    out[x] = std::uint32_t(cover[x]) << 24 | 0x00FFFFFFu;
            }
            SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
            SDL_Rect at{box.x + pad, y, s->w, s->h};
            SDL_BlitSurface(s, nullptr, ws, &at);
            SDL_FreeSurface(s);
        }
        y += skip;
    }
}

} // namespace eng::sdl
