#pragma once
// The phone's picture in the page. The software renderer (platform/draw/SoftRenderer) paints
// each frame that differs from the one before at the screen's size, which is the canvas's
// size in device pixels when the page opened; only the rows that changed are taken up into
// WebGL2 (GlCanvas). The camera's picture is not painted: the frame is painted see-through
// where it would be, and WebGL2 draws the picture behind it from its own planes whenever a
// new one is shown, so a camera at 30 pictures a second costs a small upload and no paint,
// and the frame is painted again only when its content moves. The canvas is letterboxed when
// it changed shape since (a resize, the phone turned). A still screen presents nothing.
// Captures (a saved photo) are painted with the camera's picture in them, in software.
// Owned by the web host; main thread only.
#include "engine/core/Log.h"
#include "engine/math/Math.h"
#include "engine/ui/Ui.h"
#include "hosts/web/GlCanvas.h"
#include "platform/draw/SoftRenderer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace web {

class CameraPicture;

// What the presents since the start cost, summed (milliseconds, rows), for the page's figures.
struct PresentCosts {
    std::uint64_t presents = 0, painted = 0, cameraPictures = 0;
    double paintMs = 0, uploadMs = 0, cameraMs = 0, drawMs = 0;
    std::uint64_t pixelsUploaded = 0; // of the frame
};

class WebRenderer final : public eng::draw::SoftRenderer {
public:
    WebRenderer(int width, int height, eng::Log* log);
    ~WebRenderer() override;

    // The WebGL2 context on the page's canvas; false with `error` set when there is none.
    bool open(std::string& error);

    void draw(eng::Scene& scene) override;
    bool capture(eng::Texture& rgbOut) override;
    // A browser camera's picture is drawn by WebGL; any other background is painted.
    void setCameraBackground(eng::draw::CameraBackground* background) override;
    // The canvas was resized: its pixels are set again and the last frame shown again.
    void resized(int canvasWidth, int canvasHeight);

    // The canvas drawn again from what it shows: a script reading its pixels does so in the
    // same task, since the canvas keeps no copy of a picture once it is shown.
    void redraw();

    // Where the phone's picture lies in the canvas (device pixels, origin top-left).
    eng::Rect pictureRect() const;
    // Frames presented (uploaded and drawn) since the start.
    std::uint64_t presents() const { return m_costs.presents; }
    // Milliseconds the last presented frame took to paint and upload.
    double lastPresentMs() const { return m_lastPresentMs; }
    const PresentCosts& costs() const { return m_costs; }

private:
    void present();

    // Paints nothing where the camera's picture goes: WebGL draws it behind.
    class SeeThrough final : public eng::draw::CameraBackground {
    public:
        void paint(const eng::draw::CameraShot&, int, int, const eng::draw::PixelView& out) override;
    };

    int m_width, m_height;
    int m_canvasW = 0, m_canvasH = 0;
    GlCanvas m_gl;
    SeeThrough m_seeThrough;
    CameraPicture* m_live = nullptr; // the browser camera's picture, drawn by WebGL
    // The frame on the canvas and the one being painted, compared to take up only what changed.
    std::vector<std::uint32_t> m_shown, m_painting;
    bool m_uploadedOnce = false;
    std::uint64_t m_drawn = ~std::uint64_t(0);
    std::uint64_t m_cameraShown = 0;
    bool m_showsCamera = false;   // the canvas has the camera's picture behind the frame
    bool m_cameraVisible = false; // the frame painted last lets the camera's picture show
    PresentCosts m_costs;
    double m_lastPresentMs = 0;
};

} // namespace web
