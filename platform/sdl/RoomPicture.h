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

private:
    // The marker pictures of the scene whose assets are below `assetRoot`, once.
    void loadPictures(const std::string& assetRoot);

    sim::RoomRaster m_raster;
    std::string m_assetRoot;
    bool m_loaded = false;
    std::vector<std::uint8_t> m_rgb;
};

} // namespace eng::sdl
