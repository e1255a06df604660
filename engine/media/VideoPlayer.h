#pragma once
// A video player component: a source (file or address) that is prepared, played, paused,
// stopped and sought, with its picture shown on a raw image.
// FIXME: decoding backends (simulated timing, FFmpeg) come with the video work; until then
// the player only holds its settings.
#include "engine/scene/Component.h"

#include <string>

namespace eng {

class VideoPlayer final : public Component {
    MV_OBJECT(VideoPlayer)
public:
    std::string source; // a file relative to the asset root, or an address
    bool loop = false;
};

} // namespace eng
