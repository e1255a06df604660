#pragma once
// PNG files through libpng: the encoder behind eng::ImageEncoder (zlib's fastest level with
// the SUB filter: a full phone screen in well under 100 ms, for about a third more bytes
// than the defaults) and a decoder for screenshots and tests. Stateless; any thread.
#include "engine/render/ImageEncoder.h"

#include <optional>
#include <string>

namespace eng::png {

class PngEncoder final : public ImageEncoder {
public:
    bool encodePng(const RgbImage& picture, std::vector<std::uint8_t>& out, std::string& error) const override;
};

// RGB pixels, rows bottom-up, from any PNG (palette, grey, 16-bit; transparency laid onto
// white); nullopt with `error` set for anything that is not a PNG.
std::optional<RgbImage> decodePng(const std::vector<std::uint8_t>& bytes, std::string& error);
std::optional<RgbImage> readPngFile(const std::string& path, std::string& error);

} // namespace eng::png
