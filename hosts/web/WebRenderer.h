#pragma once
// The phone's picture in the page: the software renderer (platform/draw/SoftRenderer) makes
// each frame that differs from the one before at the screen's size, which is the canvas's
// size in device pixels when the page opened, and the frame goes to the canvas as one WebGL2
// texture upload and a quad, letterboxed when the canvas changed shape since (a resize, the
// phone turned). A still screen uploads nothing. Owned by the web host; main thread only.
#include "engine/core/Log.h"
#include "engine/math/Math.h"
#include "engine/ui/Ui.h"
#include "platform/draw/SoftRenderer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace web {

class WebRenderer final : public eng::draw::SoftRenderer {
public:
    WebRenderer(int width, int height, eng::Log* log);
    ~WebRenderer() override;

    // The WebGL2 context on the page's canvas; false with `error` set when there is none.
    bool open(std::string& error);

    void draw(eng::Scene& scene) override;
    // The canvas was resized: its pixels are set again and the last frame shown again.
    void resized(int canvasWidth, int canvasHeight);

    // Where the phone's picture lies in the canvas (device pixels, origin top-left).
    eng::Rect pictureRect() const;
    // Frames presented (uploaded and drawn) since the start.
    std::uint64_t presents() const { return m_presents; }
    // Milliseconds the last presented frame took to paint and upload.
    double lastPresentMs() const { return m_lastPresentMs; }

private:
    void present();

    int m_width, m_height;
    int m_canvasW = 0, m_canvasH = 0;
    int m_context = 0;
    unsigned m_texture = 0, m_program = 0, m_vao = 0;
    std::vector<std::uint32_t> m_pixels;
    std::uint64_t m_drawn = ~std::uint64_t(0);
    std::uint64_t m_presents = 0;
    double m_lastPresentMs = 0;
};

} // namespace web
