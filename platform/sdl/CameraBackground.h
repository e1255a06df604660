#pragma once
// The camera picture behind the 3D content and the UI: whatever the AR camera sees. The
// renderer asks its background for a picture of the main camera's shot at the size it
// draws, and keeps that picture while the shot and the background's version stay the same.
// The desktop's background is the simulated room (RoomPicture); a real camera's pictures
// can take its place. Main thread only.
#include "platform/sdl/DrawList.h"
#include "platform/sdl/Raster.h"

#include <cstdint>

namespace eng::sdl {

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
};

} // namespace eng::sdl
