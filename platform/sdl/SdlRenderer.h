#pragma once
// Draws the scene as the phone shows it, in software: the camera picture (what the host
// hands it: the simulated room, a real camera's pictures; black until then), the 3D
// shapes in perspective, then the UI in draw order. A draw records the frame as a list of
// commands in the phone's screen pixels (FrameRecorder, cheap); its pixels are made from that
// list at whatever size they are needed (FramePainter): a window's frames at the window's
// own size, a capture at the phone's full resolution, with the same content. A frame whose
// list equals the one before is not drawn again, so a still screen costs next to nothing. On
// an offscreen target the pixels are made at once (every frame) or only when read (on
// demand: headless runs that draw nothing but captures); both need no display. A window
// shows the picture letterboxed, with an overlay of text lines over it that is never part of
// the phone's picture. Owned by the runner; main thread only. Textures a frame shows must
// live until the next frame is drawn.
#include "engine/core/Log.h"
#include "engine/math/Math.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Ui.h"
#include "platform/draw/CameraBackground.h"
#include "platform/draw/DrawList.h"

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

struct SDL_Surface;
struct SDL_Window;

namespace eng::sdl {

// The window's drawing is the portable one's (platform/draw), shown through SDL.
using namespace eng::draw;

class FramePainter;
class PictureCache;
class TextCache;

enum class Target { Offscreen, Window };
enum class Rasterize { EveryFrame, OnDemand };

struct RendererOptions {
    int width = 1080, height = 2340;
    Target target = Target::Offscreen;
    Rasterize rasterize = Rasterize::EveryFrame; // a window always rasterizes every frame
    // Window size relative to the screen; 0: as large as fits 90 % of the display.
    float windowScale = 0;
    std::string windowTitle = "Moonvale AR";
    std::string fontFile;                        // empty: DejaVu Sans
    // An offscreen target that rasterizes every frame makes its frames at this size (0: the
    // screen's), as a window of that size would; captures are always at the screen's size.
    int drawWidth = 0, drawHeight = 0;
};

class SdlRenderer final : public Renderer {
public:
    SdlRenderer(RendererOptions options, Log* log = nullptr);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    void draw(Scene& scene) override;
    bool capture(Texture& rgbOut) override;

    // Why drawing last failed (no font, no window, ...); empty when it did not.
    const std::string& error() const { return m_error; }
    // Frames whose pixels were made (at any size); frames equal to the one before are not.
    std::uint64_t framesDrawn() const { return m_framesDrawn; }
    // Pictures being made ahead for a capture at full size (scaled pictures, the camera picture).
    std::size_t picturesPreparing();
    static std::string defaultFontFile();

    // What the camera sees, behind everything else; null: black. Kept by the caller for as
    // long as this renderer uses it.
    void setCameraBackground(CameraBackground* background);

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

    // Where the phone's picture of width x height goes in a window of windowW x windowH:
    // as large as fits, centred.
    static Rect letterbox(int width, int height, int windowW, int windowH);

    // The frame drawn last, as recorded.
    const DrawList& frame() const { return m_list; }

    // The window, or an offscreen picture smaller than the screen: full-size pictures are
    // only made for captures, and helpers may make them ahead.
    bool paintsSmall() const { return m_options.target == Target::Window || (m_options.drawWidth > 0 && m_options.drawHeight > 0); }

private:
    bool paintFull();
    void paintPreview();
    void present(bool force);
    void drawOverlay(SDL_Surface* windowSurface);
    void fail(const std::string& why);

    RendererOptions m_options;
    Log* m_log;
    std::string m_error;
    std::unique_ptr<PictureCache> m_pictures;
    std::unique_ptr<TextCache> m_texts;
    NoCamera m_noCamera;
    std::unique_ptr<FramePainter> m_painter;
    CameraBackground* m_camera = nullptr;

    DrawList m_list, m_next;
    bool m_recorded = false;       // a frame has been drawn
    std::uint64_t m_generation = 0; // counts frames that differ from the one before
    std::uint64_t m_framesDrawn = 0;
    int m_sameFrames = 0; // frames recorded equal to the one before, in a row

    std::vector<std::uint32_t> m_full; // the screen's pixels, for captures
    std::uint64_t m_fullGeneration = 0;
    // A capture's buffers, their pages touched on a helper thread while the window draws
    // small: megabytes of fresh pages cost the capture's thread more than its drawing.
    std::future<std::vector<std::uint32_t>> m_fullAhead;
    std::future<std::vector<std::uint8_t>> m_rgbAhead;
    void prepareCaptureBuffers();
    std::vector<std::uint32_t> m_preview; // drawWidth x drawHeight
    std::uint64_t m_previewGeneration = 0;

    bool m_video = false;
    SDL_Window* m_window = nullptr;
    std::uint64_t m_windowGeneration = 0;
    int m_windowW = 0, m_windowH = 0; // the window surface last drawn on
    std::vector<std::uint32_t> m_windowPixels; // when the window's pixels are not XRGB
    std::vector<std::string> m_overlay;
    bool m_overlayChanged = false;
};

} // namespace eng::sdl
