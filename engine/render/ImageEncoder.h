#pragma once
// Encodes pictures into file formats (PNG). A platform backend implements it; it keeps no
// state between calls, so any thread may call it at the same time.
#include "engine/render/RgbImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace eng {

class ImageEncoder {
public:
    virtual ~ImageEncoder() = default;
    // The PNG file's bytes in `out`; false with `error` set when the picture cannot be encoded.
    virtual bool encodePng(const RgbImage& picture, std::vector<std::uint8_t>& out, std::string& error) const = 0;
};

} // namespace eng
