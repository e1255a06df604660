#pragma once
// Draws a scene as the phone shows it (camera picture, 3D content, UI) and reads back the
// frame drawn last. Backends live in platform/ (SDL: a window or an offscreen surface); the
// runner owns one and hands it to the scene through Services. Main thread only.
#include <memory>

namespace eng {

class Scene;
class Texture;

// A capture asked for in one frame and made while later frames go on: the picture of the
// frame drawn last when it was asked for. Main thread only; the making may be on another.
class PendingCapture {
public:
    virtual ~PendingCapture() = default;
    // Whether take() would return at once.
    virtual bool ready() = 0;
    // The picture, as Renderer::capture gives it (waiting for it when it is not ready); false
    // when there was none. Once only.
    virtual bool take(Texture& rgbOut) = 0;
};

class Renderer {
public:
    virtual ~Renderer() = default;
    // Step 8 of a frame: this frame's picture of the scene.
    virtual void draw(Scene& scene) = 0;
    // The frame drawn last as 8-bit RGB without alpha, the screen's width x height, rows
    // bottom-up (the Texture layout); false when no frame has been drawn yet.
    virtual bool capture(Texture& rgbOut) = 0;
    // The same picture, made where it costs the frames that follow least; a renderer that
    // cannot make it elsewhere captures at once (ready as it returns). Never null.
    virtual std::unique_ptr<PendingCapture> captureLater();
};

} // namespace eng
