#pragma once
// One recorded frame: what the renderer draws, in the phone's screen pixels (origin
// top-left), independent of the size it is drawn at. Recording is cheap; the same list is
// drawn at the window's size for the window and at the screen's size for a capture. Two
// lists that compare equal make the same picture, which is how a still screen is not drawn
// again. Plain data; main thread.
#include "engine/assets/AssetSource.h"
#include "engine/math/Math.h"
#include "engine/ui/Ui.h"

#include <cstdint>
#include <string>
#include <vector>

namespace eng::draw {

// A picture the frame shows: a file, or a run-time texture at a version of its pixels.
struct Source {
    std::string file;                 // a picture among the scene's assets (its name), or
    const Texture* texture = nullptr; // pixels made at run time
    std::uint64_t version = 0;        // the texture's version when recorded
    Rect rect;                        // the part used, pixels, origin bottom-left
    bool operator==(const Source& o) const
    {
        return file == o.file && texture == o.texture && version == o.version && rect.x == o.rect.x && rect.y == o.rect.y &&
               rect.w == o.rect.w && rect.h == o.rect.h;
    }
    bool empty() const { return file.empty() && !texture; }
};

// What the camera picture shows: where the main camera is and how it sees. Equal shots give
// equal pictures.
struct CameraShot {
    Vec3 position;
    Quat rotation;
    float fieldOfView = 60, nearClip = 0.3f, farClip = 1000;
    bool orthographic = false;
    float orthographicSize = 5;
    Vec2 viewportMin{0, 0}, viewportMax{1, 1};
    const AssetSource* assets = nullptr; // the scene's, where the pictures it shows are
    bool operator==(const CameraShot& o) const
    {
        return position.x == o.position.x && position.y == o.position.y && position.z == o.position.z && rotation.x == o.rotation.x &&
               rotation.y == o.rotation.y && rotation.z == o.rotation.z && rotation.w == o.rotation.w && fieldOfView == o.fieldOfView &&
               nearClip == o.nearClip && farClip == o.farClip && orthographic == o.orthographic && orthographicSize == o.orthographicSize &&
               viewportMin.x == o.viewportMin.x && viewportMin.y == o.viewportMin.y && viewportMax.x == o.viewportMax.x &&
               viewportMax.y == o.viewportMax.y && assets == o.assets;
    }
};

struct DrawVertex {
    float x, y; // screen pixels, origin top-left
    float u, v; // texture coordinates over the source's rectangle, v down
    float w;    // distance in front of the camera
    bool operator==(const DrawVertex&) const = default;
};

struct DrawCommand {
    enum class Kind { Clear, Camera, Triangles, Fill, Picture, Text } kind;
    Color color;
    std::size_t first = 0, count = 0; // vertices (triangles)
    Source source;
    Rect dst; // screen pixels, origin top-left
    std::string text;
    float fontPixels = 0;
    Text::Align align = Text::Align::Center;
    float shown = 1; // pictures: the part of dst shown, from the left (a filled image)
    bool operator==(const DrawCommand& o) const
    {
        return kind == o.kind && shown == o.shown && color.r == o.color.r && color.g == o.color.g && color.b == o.color.b && color.a == o.color.a &&
               first == o.first && count == o.count && source == o.source && dst.x == o.dst.x && dst.y == o.dst.y && dst.w == o.dst.w &&
               dst.h == o.dst.h && text == o.text && fontPixels == o.fontPixels && align == o.align;
    }
};

struct DrawList {
    int width = 0, height = 0; // the screen
    std::vector<DrawCommand> commands;
    std::vector<DrawVertex> vertices;
    CameraShot camera; // for the Camera command
    bool hasCamera = false;
    std::uint64_t cameraVersion = 0; // the background's version when recorded

    void clear()
    {
        commands.clear();
        vertices.clear();
        hasCamera = false;
        cameraVersion = 0;
    }
    bool operator==(const DrawList& o) const
    {
        return width == o.width && height == o.height && hasCamera == o.hasCamera && (!hasCamera || (camera == o.camera && cameraVersion == o.cameraVersion)) &&
               commands == o.commands && vertices == o.vertices;
    }
};

} // namespace eng::draw
