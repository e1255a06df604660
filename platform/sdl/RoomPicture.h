#pragma once
// The desktop's camera picture: the simulated room (platform/sim/SimRoom) with its markers,
// as the room's software rasterizer (platform/sim/RoomRaster) shows it from the main camera,
// drawn at the size it is shown at. Main thread only.
#include "platform/sdl/CameraBackground.h"
#include "platform/sim/RoomRaster.h"

#include <cstdint>
#include <string>
#include <vector>

namespace eng::sdl {

class RoomPicture final : public CameraBackground {
public:
    RoomPicture();
    void paint(const CameraShot& shot, int screenW, int screenH, const PixelView& out) override;
    // Pictures of at least `pixels` are shared out among `threads` (helpers started the first
    // time one is painted): a capture while the camera moves paints the room at the phone's
    // full size on the main thread. 1 (the default) starts none.
    void shareOutLarge(int threads, long pixels);

private:
    // The marker pictures of the scene whose assets are below `assetRoot`, once.
    void loadPictures(const std::string& assetRoot);

    sim::RoomRaster m_raster;
    std::string m_assetRoot;
    bool m_loaded = false;
    int m_largeThreads = 1;
    long m_largePixels = 0;
    bool m_sharing = false;
};

} // namespace eng::sdl
