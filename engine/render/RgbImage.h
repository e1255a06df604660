#pragma once
// A picture as plain pixels, 8-bit RGB, rows bottom-up: what a capture hands to encoders
// and to the gallery once it leaves the scene. A plain value; any thread.
#include <cstdint>
#include <vector>

namespace eng {

struct RgbImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 3 bytes
};

} // namespace eng
