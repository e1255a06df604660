/*
 * Turns the bytes of a PNG or JPEG into pixels in two steps: decodeArgb has stb_image unpack them
 * and repacks the result as ARGB words, and decodePicture premultiplies those and notes whether
 * all are opaque. A failure in the first step passes through the second as null, with the reason
 * in `error`.
 */
#include "platform/draw/PictureDecode.h"

#include "engine/storage/ReadFile.h"

// The decoder reads memory only: the bytes come from the scene's assets.
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
// Must stand before the include, since stb_image reads it while being compiled in; a longer side
// makes the load fail.
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <climits>

namespace eng::draw {

bool decodeArgb(std::span<const std::uint8_t> bytes, int& width, int& height, std::vector<std::uint32_t>& argb, std::string& error)
{
    // stb_image takes the length as an int, so a larger buffer is refused before the casts below.
    if (bytes.empty() || bytes.size() > std::size_t(INT_MAX)) {
        error = bytes.empty() ? "an empty file" : "too large";
        return false;
    }
    int w = 0, h = 0, channels = 0;
    // Measured from its header first: a small file may claim a picture of gigabytes.
    if (stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels) && !pictureSizeAllowed(std::size_t(w), std::size_t(h))) {
        error = "the picture is " + std::to_string(w) + " x " + std::to_string(h) + " pixels, more than is read";
        return false;
    }
    // The 4 asks for RGBA whatever the file holds, so the loop can step four bytes a pixel;
    // `channels` receives the file's own count.
    stbi_uc* rgba = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4);
    if (!rgba) {
        const char* why = stbi_failure_reason();
        error = why ? why : "not a PNG or JPEG picture";
        return false;
    }
    width = w;
    height = h;
    argb.resize(std::size_t(w) * std::size_t(h));
    const stbi_uc* p = rgba;
    for (std::uint32_t& out : argb) {
        // Bytes 10, 20, 30, 255 become 0xFF0A141E.
        out = std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
        p += 4;
    }
    stbi_image_free(rgba);
    return true;
}

std::unique_ptr<Picture> decodePicture(std::span<const std::uint8_t> bytes, std::string& error)
{
    int w = 0, h = 0;
    std::vector<std::uint32_t> argb;
    if (!decodeArgb(bytes, w, h, argb, error))
        return nullptr;
    auto p = std::make_unique<Picture>();
    p->width = w;
    p->height = h;
    p->pixels.resize(argb.size());
    bool opaque = true;
    for (std::size_t i = 0; i < argb.size(); ++i) {
        const std::uint32_t c = argb[i], a = c >> 24;
        opaque = opaque && a == 255;
        if (a == 255) {
            p->pixels[i] = c;
            continue;
        }
        // Adding 127 rounds to the nearest: 200 at alpha 128 is 25727 / 255 = 100. At alpha 0 each
        // channel comes out 0.
        auto m = [&](int shift) { return ((c >> shift & 255u) * a + 127) / 255 << shift; };
        p->pixels[i] = a << 24 | m(16) | m(8) | m(0);
    }
    p->opaque = opaque;
    return p;
}

} // namespace eng::draw
