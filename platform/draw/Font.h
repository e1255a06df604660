#pragma once
// One TrueType font read from its file's bytes, and lines of text rasterised with it into
// coverage masks (stb_truetype): each glyph at its own fractional place on a baseline that
// lies on a whole pixel, pairs kerned as the font says. A size is the em in pixels; a line's
// mask is as high as a line of text (ascent to descent) with the baseline `ascent` pixels
// from its top. Immutable once loaded; any thread.
#include "platform/draw/Raster.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct stbtt_fontinfo;

namespace eng::draw {

class Font {
public:
    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // False with `error` when the bytes are not a font this reads.
    bool load(std::vector<std::uint8_t> bytes, std::string& error);

    struct Metrics {
        int ascent = 0;   // baseline below the line's top
        int lineSkip = 0; // from one line's top to the next one's; a line's mask is this high
    };
    Metrics metrics(int pixels) const;
    // The advance of a line in whole pixels (the width of its mask).
    int width(std::string_view utf8, int pixels) const;
    // One line; an empty mask for an empty line.
    Mask line(std::string_view utf8, int pixels) const;

private:
    struct Placed {
        int glyph;
        float x; // pen position, pixels
    };
    std::vector<Placed> layout(std::string_view utf8, float scale, float& advance) const;

    std::vector<std::uint8_t> m_bytes;
    std::unique_ptr<stbtt_fontinfo> m_info;
    int m_ascender = 0, m_descender = 0, m_lineGap = 0; // font units
};

} // namespace eng::draw
