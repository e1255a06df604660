#pragma once
// The page's canvas in WebGL2: what WebRenderer puts on it. Two layers composed in one pass:
// the camera's picture from its own planes (grey, then chroma; scaled to cover the phone's
// screen with the camera's principal point at its centre and turned into colour by the
// shader, so no pixel of it passes through the CPU), and the software-painted frame over it,
// premultiplied, taken up where it changed. Owned by WebRenderer; main thread only (the
// context is the page's).
#include "engine/math/Math.h"
#include "hosts/web/camera/CameraPicture.h"
#include "platform/draw/Raster.h"

#include <cstdint>
#include <string>

namespace web {

class GlCanvas {
public:
    GlCanvas() = default;
    ~GlCanvas();
    GlCanvas(const GlCanvas&) = delete;
    GlCanvas& operator=(const GlCanvas&) = delete;

    // The context on the page's canvas and a layer of width x height; false with `error` set.
    bool open(int width, int height, std::string& error);
    bool isOpen() const { return m_context > 0; }

    // A part of the layer's pixels (premultiplied 0xAARRGGBB words, `width` a row) taken up.
    void upload(const std::uint32_t* pixels, const eng::draw::IRect& part);
    // A camera picture taken up into the camera's planes.
    void uploadCamera(const RawPicture& picture);

    enum class Behind { Nothing, Camera, NoPicture };
    // The canvas drawn anew: black around `picture` (where the phone's screen lies in the
    // canvas, device pixels, origin top-left), in it the camera (covering a screen of the
    // layer's size with the principal point (cx, cy) of the picture taken up last at its
    // centre) or the dark grey of no picture, and the layer over it.
    void draw(int canvasW, int canvasH, const eng::Rect& picture, Behind behind, double cx, double cy);

private:
    int m_width = 0, m_height = 0;
    int m_context = 0;
    unsigned m_layer = 0, m_program = 0, m_vao = 0;
    unsigned m_planes[3] = {0, 0, 0};
    PixelFormat m_format = PixelFormat::I420;
    int m_cameraW = 0, m_cameraH = 0;
    int m_uBehind = -1, m_uScale = -1, m_uOffset = -1;
    bool m_layerExact = false; // the layer is sampled texel for pixel (not letterboxed)
};

} // namespace web
