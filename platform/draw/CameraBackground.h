#pragma once
// The camera picture behind the 3D content and the UI: whatever the AR camera sees. The
// renderer asks its background for a picture of the main camera's shot at the size it
// draws, and keeps that picture while the shot and the background's version stay the same.
// The host hands the renderer its background: the simulated room (glue/room/RoomPicture),
// a real camera's pictures. Main thread only.
#include "platform/draw/DrawList.h"
#include "platform/draw/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace eng::draw {

class PictureCache;

class CameraBackground {
public:
    virtual ~CameraBackground() = default;
    // Paints all of `out` (the whole screen, drawn at out's size) as seen in `shot` on a
    // screen of screenW x screenH pixels.
    virtual void paint(const CameraShot& shot, int screenW, int screenH, const PixelView& out) = 0;
    // Changes whenever the picture for an unchanged shot would change (a live camera's new
    // picture); a still scene keeps it.
    virtual std::uint64_t version() const { return 0; }
    // A second background showing the same, for a helper thread that makes the full-size
    // picture ahead; null: this one cannot be copied (it is then made when it is needed).
    virtual std::unique_ptr<CameraBackground> copyForHelper() const { return nullptr; }
};

// A camera's picture of w x h pixels painted over all of `out`, scaled to cover it with the
// principal point (cx, cy) at its centre: each screen pixel is `sample(u, v)` of the picture's
// pixel (0xAARRGGBB), or dark grey off the picture or with no picture (w or h 0). `columns` is
// the caller's room for the picture's column of each screen column.
template <class Sample>
void paintCovering(const PixelView& out, int w, int h, double cx, double cy, std::vector<int>& columns, Sample sample)
{
    constexpr std::uint32_t kNoPicture = 0xFF202020;
    if (w <= 0 || h <= 0) {
        for (int y = 0; y < out.height; ++y)
            std::fill_n(out.row(y), out.width, kNoPicture);
        return;
    }
    const double s = std::max(double(out.width) / w, double(out.height) / h);
    columns.resize(std::size_t(out.width));
    for (int x = 0; x < out.width; ++x)
        columns[std::size_t(x)] = int(std::floor((x + 0.5 - 0.5 * out.width) / s + cx));
    for (int y = 0; y < out.height; ++y) {
        std::uint32_t* row = out.row(y);
        const int v = int(std::floor((y + 0.5 - 0.5 * out.height) / s + cy));
        if (v < 0 || v >= h) {
            std::fill_n(row, out.width, kNoPicture);
            continue;
        }
        for (int x = 0; x < out.width; ++x) {
            const int u = columns[std::size_t(x)];
            row[x] = u < 0 || u >= w ? kNoPicture : sample(u, v);
        }
    }
}

// No camera: a black picture (a renderer before its host hands it what the camera sees).
class NoCamera final : public CameraBackground {
public:
    void paint(const CameraShot&, int, int, const PixelView& out) override { fillRect(out, out.bounds(), {0, 0, 0, 255}); }
};

} // namespace eng::draw
