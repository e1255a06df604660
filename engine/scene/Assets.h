#pragma once
// Reads what the engine needs to know of an asset file without decoding it: a picture's
// size from its PNG header, a sound's length from its WAV header. Any thread.
#include <optional>
#include <string>

namespace eng {

struct PictureSize {
    int width = 0, height = 0;
};

// Empty when `rel` names a regular file inside the folder `root` (relative, without "..",
// not leading out through a link), else why not. Checked before a file is opened, so that
// a FIFO or a device among the assets cannot stall a load.
std::string assetPathError(const std::string& root, const std::string& rel);

std::optional<PictureSize> readPngSize(const std::string& file);
std::optional<double> readWavLength(const std::string& file); // seconds

} // namespace eng
