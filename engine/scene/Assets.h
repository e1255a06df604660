#pragma once
// Reads what the engine needs to know of an asset without decoding it: a picture's size from
// its PNG header, a sound's length from its WAV header, both from the asset's bytes as its
// AssetSource hands them over. Any thread.
#include <cstdint>
#include <optional>
#include <span>

namespace eng {

struct PictureSize {
    int width = 0, height = 0;
};

std::optional<PictureSize> readPngSize(std::span<const std::uint8_t> bytes);
std::optional<double> readWavLength(std::span<const std::uint8_t> bytes); // seconds

} // namespace eng
