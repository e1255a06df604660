#pragma once
// Draws a scene as the phone shows it (camera picture, 3D content, UI) and reads back the
// frame drawn last. Backends live in platform/ (SDL: a window or an offscreen surface); the
// runner owns one and hands it to the scene through Services. Main thread only.
namespace eng {

class Scene;
class Texture;

class Renderer {
public:
    virtual ~Renderer() = default;
    // Step 8 of a frame: this frame's picture of the scene.
    virtual void draw(Scene& scene) = 0;
    // The frame drawn last as 8-bit RGB without alpha, the screen's width x height, rows
    // bottom-up (the Texture layout); false when no frame has been drawn yet.
    virtual bool capture(Texture& rgbOut) = 0;
};

} // namespace eng
