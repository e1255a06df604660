#pragma once
// The camera picture behind the 3D content and the UI: whatever the AR camera sees. The
// renderer asks its background for a picture of the main camera's shot at the size it
// draws, and keeps that picture while the shot and the background's version stay the same.
// The host hands the renderer its background: the simulated room (glue/room/RoomPicture),
// a real camera's pictures. Main thread only.
#include "platform/draw/DrawList.h"
#include "platform/draw/Raster.h"

#include <cstdint>
#include <memory>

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

// No camera: a black picture (a renderer before its host hands it what the camera sees).
class NoCamera final : public CameraBackground {
public:
    void paint(const CameraShot&, int, int, const PixelView& out) override { fillRect(out, out.bounds(), {0, 0, 0, 255}); }
};

} // namespace eng::draw
