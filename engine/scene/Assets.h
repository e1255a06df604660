#pragma once
// Reads what the engine needs to know of an asset file without decoding it: a picture's
// size from its PNG header, a sound's length from its WAV header. Any thread.
#include <optional>
#include <string>

namespace eng {

struct PictureSize {
    int width = 0, height = 0;
};

std::optional<PictureSize> readPngSize(const std::string& file);
std::optional<double> readWavLength(const std::string& file); // seconds

} // namespace eng
