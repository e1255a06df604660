#pragma once
// The simulated room (platform/sim/SimRoom) with its markers as the camera's picture, as the
// room's software rasterizer (platform/sim/RoomRaster) shows it from the main camera, drawn
// at the size it is shown at. The host that draws hands it to its renderer. Main thread only.
#include "platform/draw/CameraBackground.h"
#include "platform/sim/RoomRaster.h"

#include <cstdint>
#include <string>
#include <vector>

namespace glue {

class RoomPicture final : public eng::draw::CameraBackground {
public:
    RoomPicture();
    void paint(const eng::draw::CameraShot& shot, int screenW, int screenH, const eng::draw::PixelView& out) override;
    // Shared out as this one is: a photo's full-size room is painted by a copy.
    std::unique_ptr<eng::draw::CameraBackground> copyForHelper() const override;
    // Pictures of at least `pixels` are shared out among `threads` (helpers started the first
    // time one is painted): a capture while the camera moves paints the room at the phone's
    // full size on the main thread. 1 (the default) starts none.
    void shareOutLarge(int threads, long pixels);

private:
    // The marker pictures among the scene's `assets`, once for each source.
    void loadPictures(const eng::AssetSource* assets);

    sim::RoomRaster m_raster;
    const eng::AssetSource* m_assets = nullptr;
    bool m_loaded = false;
    int m_largeThreads = 1;
    long m_largePixels = 0;
    bool m_sharing = false;
};

} // namespace glue
