#pragma once
// The phone's picture in a window: the software renderer (platform/draw/SoftRenderer) whose
// frames are made at the window's size and presented through SDL, letterboxed, only the rows
// that changed and only when some did, with an overlay of text lines over them that is never part of
// the phone's picture. Captures are the software renderer's, at the screen's full size. As
// an offscreen target it is the software renderer alone, needing no display. Owned by the
// desktop host; main thread only.
#include "engine/core/Log.h"
#include "engine/math/Math.h"
#include "platform/draw/SoftRenderer.h"

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Surface;
struct SDL_Window;

namespace eng::sdl {

// The window's drawing is the portable one's (platform/draw), shown through SDL.
using namespace eng::draw;

enum class Target { Offscreen, Window };

struct RendererOptions : SoftOptions {
    Target target = Target::Offscreen; // a window always rasterizes every frame
    // Window size relative to the screen; 0: as large as fits 90 % of the display.
    float windowScale = 0;
    std::string windowTitle = "Moonvale AR";
};

class SdlRenderer final : public SoftRenderer {
public:
    SdlRenderer(RendererOptions options, Log* log = nullptr);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    void draw(Scene& scene) override;

    // A window target opens its window now (else at the first draw); false with the
    // reason in error() when there is no display or SDL cannot open one.
    bool openWindow();
    // Text lines shown over the picture in the window (empty: none), as they are when the
    // next frame is presented.
    void setOverlay(std::vector<std::string> lines);
    // Where the phone's picture lies in the window: SDL window pixels, origin top-left.
    Rect pictureRect() const;
    // A point of the window (SDL pixels, origin top-left) in screen pixels of the phone
    // (origin bottom-left), clamped to the picture.
    Vec2 windowToScreen(float x, float y) const;
    Vec2 windowSize() const;
    // Shows the frame drawn last again (after the window was resized or uncovered).
    void presentAgain() { present(true); }
    // Frames put on the window so far (a still screen's frames are not).
    std::uint64_t presents() const { return m_presents; }

    // Where the phone's picture of width x height goes in a window of windowW x windowH:
    // as large as fits, centred.
    static Rect letterbox(int width, int height, int windowW, int windowH);

    bool paintsSmall() const override { return m_target == Target::Window || SoftRenderer::paintsSmall(); }

private:
    void present(bool force);
    void drawOverlay(SDL_Surface* windowSurface);

    Target m_target;
    float m_windowScale;
    std::string m_windowTitle;
    bool m_video = false;
    SDL_Window* m_window = nullptr;
    std::uint64_t m_windowGeneration = 0;
    int m_windowW = 0, m_windowH = 0; // the window surface last drawn on
    std::vector<std::uint32_t> m_windowPixels; // the frame made at the window's size
    std::vector<std::uint32_t> m_shown;        // what the window shows of it
    std::vector<std::string> m_overlay;
    bool m_overlayChanged = false;
    std::uint64_t m_presents = 0;
};

} // namespace eng::sdl
