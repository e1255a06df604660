#pragma once
// The desktop's camera picture: the simulated room (platform/sim/SimRoom) with its markers,
// seen from the main camera. Main thread only.
#include "platform/sdl/CameraBackground.h"

#include <map>
#include <string>

namespace eng::sdl {

class RoomPicture final : public CameraBackground {
public:
    explicit RoomPicture(PictureCache& pictures) : m_pictures(pictures) {}
    void paint(const CameraShot& shot, int screenW, int screenH, const PixelView& out) override;

private:
    // The full path of a picture of the room, or empty when the scene does not have it.
    std::string markerPicture(const std::string& assetRoot, const std::string& relative);

    PictureCache& m_pictures;
    std::map<std::string, std::string> m_markerFiles;
    DrawList m_list;
};

} // namespace eng::sdl
