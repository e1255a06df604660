#pragma once
// One TrueType font read from its file's bytes, and lines of text rasterised with it into
// coverage masks (stb_truetype): each glyph at its own fractional place on a baseline that
// lies on a whole pixel, pairs kerned as the font says. A size is the em in pixels; a line's
// mask is as high as a line of text (ascent to descent) with the baseline `ascent` pixels
// from its top. Glyphs are rasterised once for each size and quarter-pixel place, so a new
// line costs little more than copying its glyphs. Any thread once loaded.
#include "platform/draw/Raster.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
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
    struct Glyph {
        int x0 = 0, y0 = 0, width = 0, height = 0; // from the pen on the baseline
        std::vector<std::uint8_t> coverage;
    };
    // The glyph at `pixels`, shifted right by quarters / 4 of a pixel. Under m_glyphsLock.
    const Glyph& glyph(int index, int pixels, float scale, int quarters) const;

    std::vector<std::uint8_t> m_bytes;
    std::unique_ptr<stbtt_fontinfo> m_info;
    int m_ascender = 0, m_descender = 0, m_lineGap = 0; // font units
    mutable std::mutex m_glyphsLock;
    mutable std::map<std::tuple<int, int, int>, Glyph> m_glyphs; // by size, glyph, quarters
    mutable std::size_t m_glyphBytes = 0;
};

} // namespace eng::draw
