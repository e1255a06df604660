#pragma once
// RoomRaster: the simulated room (SimRoom) drawn in software as a pinhole camera sees it,
// grey or RGB, with a depth buffer, exact projection and perspective-correct, mip-mapped
// marker pictures. It is the camera picture of the simulated platform: the marker tracker
// reads its grey pictures and the renderer shows its colour pictures behind the app.
//
// Usage:
//     sim::RoomRaster raster;                                   // SimRoom::standard()
//     raster.setPicture(marker.picture, *eng::png::decodePng(*assets.read(marker.picture, eng::kMaxAssetBytes, err), err));
//     const auto cam = sim::PinholeCamera::fromVerticalFov(640, 480, 60);
//     std::vector<std::uint8_t> grey(640 * 480);
//     raster.drawGrey(cameraPose, cam, grey.data(), 640);      // rows top-down
//     auto at = sim::RoomRaster::project(cameraPose, cam, marker.corners()[1]);
//
// Picture coordinates: x right, y down, the top-left pixel's centre at (0, 0): pixel (i, j)
// covers [i - 0.5, i + 0.5) x [j - 0.5, j + 0.5), and the picture's outer corner is at
// (-0.5, -0.5) (the convention of OpenCV's corner finders and camera matrices, so fx, fy, cx and
// cy can be handed to a pose solver as they are; add 0.5 for pixel-edge coordinates). project() and the drawing share the
// same arithmetic; drawn edges are within 1/256 px of the projected geometry, and each pixel
// is the average of four rotated-grid samples (antialiased edges).
//
// Determinism: integer edge arithmetic, IEEE float/double adds, multiplies, divisions and
// square roots only (no libm functions on the drawing path), so the output bytes depend only
// on the inputs, on every machine and compiler, as long as multiplies and adds are not fused
// (the build has -ffp-contract=off).
//
// Threads: a RoomRaster keeps its per-frame scratch inside (about 160 KB for a 640 px wide
// picture per drawing thread, reused across frames, never reallocated for the same width):
// one drawing call at a time per object. setThreads() lets a draw share its rows out among
// helper threads that the object keeps. setPicture, setFloorGrid and setThreads must not run
// during a draw. project() is static and thread-safe.
#include "engine/math/Math.h"
#include "engine/render/RgbImage.h"
#include "platform/sim/SimRoom.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// A pinhole camera without distortion. A camera-frame point (X, Y, Z) (the engine camera's
// local coordinates: x right, y up, z forward) lands at u = cx + fx X / Z, v = cy - fy Y / Z.
struct PinholeCamera {
    int width = 640, height = 480;
    double fx = 0, fy = 0, cx = 0, cy = 0;
    double nearClip = 0.01; // metres along the view; nearer surfaces are cut away

    // Square pixels, the principal point at the picture's centre ((width - 1) / 2, (height - 1) / 2),
    // the full picture height spanning the angle.
    static PinholeCamera fromVerticalFov(int width, int height, double verticalFovDegrees);
};

class RoomRaster {
public:
    explicit RoomRaster(const SimRoom& room = SimRoom::standard());
    ~RoomRaster();
    RoomRaster(RoomRaster&&) noexcept;
    RoomRaster& operator=(RoomRaster&&) noexcept;

    // The picture shown on the room's markers whose RoomMarker::picture is `relative`. The
    // image's rows are bottom-up, as eng::RgbImage holds them (what eng::png::decodePng returns);
    // its top-left pixel lands on the marker's top-left corner. A name no marker uses is ignored;
    // an empty image removes the picture again.
    void setPicture(const std::string& relative, const eng::RgbImage& image);
    // The marker pictures (RoomMarker::picture) not set yet: those markers are plain grey
    // (#808080) squares.
    std::vector<std::string> missingPictures() const;
    // The grid on the floor that the app's camera picture shows (lines every halfExtent / 8);
    // on unless turned off.
    void setFloorGrid(bool on);
    // Draws with `count` threads: the calling one and count - 1 helpers that this object keeps
    // (1, the default: no helpers). The picture is the same bytes whatever the count.
    void setThreads(int count);

    // The room seen from `cameraPose` (the camera's world pose: it looks along its local +z,
    // its local +y is the picture's up). Rows top-down, `strideBytes` apart. A camera outside
    // the room sees the background (#E4E0D8) where no surface is. Pictures of 1 to 16384 px a
    // side; anything else draws nothing.
    void drawGrey(const eng::Pose& cameraPose, const PinholeCamera& camera, std::uint8_t* out, int strideBytes) const;
    void drawRgb(const eng::Pose& cameraPose, const PinholeCamera& camera, std::uint8_t* out, int strideBytes) const; // 3 bytes a pixel, R G B
    // The same as words 0xFFRRGGBB, `stridePixels` words a row.
    void drawXrgb(const eng::Pose& cameraPose, const PinholeCamera& camera, std::uint32_t* out, int stridePixels) const;

    // Where a world point lands in the picture; nullopt when it is nearer than the near plane.
    static std::optional<eng::Vec2> project(const eng::Pose& cameraPose, const PinholeCamera& camera, eng::Vec3 world);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace sim
