#pragma once
// Picture files (PNG and JPEG) decoded from their bytes into the renderer's pixels
// (stb_image). Any thread; no state.
#include "platform/draw/Raster.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace eng::draw {

// ARGB words as the file holds them (not premultiplied), rows top-down; false with `error`
// when the bytes are not a PNG or JPEG picture this reads (at most 16384 pixels a side).
bool decodeArgb(std::span<const std::uint8_t> bytes, int& width, int& height, std::vector<std::uint32_t>& argb, std::string& error);

// The picture premultiplied, as the renderer draws it; null with `error` as decodeArgb.
std::unique_ptr<Picture> decodePicture(std::span<const std::uint8_t> bytes, std::string& error);

} // namespace eng::draw
