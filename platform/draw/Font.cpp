/*
 * Turns the bytes of a font into measured and rasterised lines of text. Nothing can be drawn until
 * load has succeeded: before that, metrics and width give zeros and line gives an empty mask.
 * Width and line both take the em scale for their size and run the text through layout, so a
 * measured width and the mask's width come from the same pen positions. Line then adds up glyph
 * bitmaps from a cache shared by all callers and guarded by a mutex.
 */
#include "platform/draw/Font.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>

namespace eng::draw {

namespace {

// The code points of UTF-8 text; a byte that starts no valid sequence reads as U+FFFD.
std::vector<char32_t> codePoints(std::string_view s)
{
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte's top bits give the number of continuation bytes, or -1 when it can't
        // start a sequence. For C3 A9, C3 >> 5 is 6, so n is 1 and c starts as 3; the next byte
        // makes it 3 << 6 | 29 hex, which is E9, an e with an acute accent.
        int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        char32_t c = n == 0 ? b : n == 1 ? b & 0x1F : n == 2 ? b & 0x0F : b & 0x07;
        // The last continuation byte has to lie inside the text, so a sequence cut off at the end
        // is refused before its bytes are read.
        bool ok = n >= 0 && i + std::size_t(n) < s.size();
        for (int k = 1; ok && k <= n; ++k) {
            const auto cont = static_cast<unsigned char>(s[i + std::size_t(k)]);
            ok = (cont >> 6) == 2;
            c = c << 6 | (cont & 0x3F);
        }
        // Only one byte is skipped after a failure, and reading resumes at the next one. A
        // sequence that breaks off therefore doesn't swallow a good character behind it.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(c);
        i += std::size_t(n) + 1;
    }
    return out;
}

} // namespace

// Defined here because the header only declares stbtt_fontinfo, and the unique_ptr needs the full
// type to delete it.
Font::Font() = default;
Font::~Font() = default;

// Works on a local stbtt_fontinfo and touches the members only once the library has accepted the
// bytes, so a failed load leaves them as they were.
bool Font::load(std::vector<std::uint8_t> bytes, std::string& error)
{
    auto info = std::make_unique<stbtt_fontinfo>();
    const int offset = bytes.empty() ? -1 : stbtt_GetFontOffsetForIndex(bytes.data(), 0);
    if (offset < 0 || !stbtt_InitFont(info.get(), bytes.data(), offset)) {
        error = "not a TrueType font";
        return false;
    }
    m_bytes = std::move(bytes);
    info->data = m_bytes.data(); // the vector's buffer moved with it; stay on the one kept
    m_info = std::move(info);
    stbtt_GetFontVMetrics(m_info.get(), &m_ascender, &m_descender, &m_lineGap);
    return true;
}

Font::Metrics Font::metrics(int pixels) const
{
    if (!m_info)
        return {};
    const float scale = stbtt_ScaleForMappingEmToPixels(m_info.get(), float(pixels));
    // Whole pixels, rounded up, as FreeType's scaled metrics are.
    return {int(std::ceil(float(m_ascender) * scale)), int(std::ceil(float(m_ascender - m_descender + m_lineGap) * scale))};
}

// Needs a loaded font; width and line check that before they call. Positions stay fractional here,
// and rounding is left to the callers so that errors don't build up along the line.
std::vector<Font::Placed> Font::layout(std::string_view utf8, float scale, float& advance) const
{
    std::vector<Placed> placed;
    float x = 0;
    int previous = 0;
    for (char32_t c : codePoints(utf8)) {
        const int glyph = stbtt_FindGlyphIndex(m_info.get(), int(c));
        // Zero stands for no glyph before this one. It is also the index of the missing glyph, so
        // nothing is kerned after a character the font lacks.
        if (previous)
            x += float(stbtt_GetGlyphKernAdvance(m_info.get(), previous, glyph)) * scale;
        int adv = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(m_info.get(), glyph, &adv, &bearing);
        placed.push_back({glyph, x});
        x += float(adv) * scale;
        previous = glyph;
    }
    advance = x;
    return placed;
}

int Font::width(std::string_view utf8, int pixels) const
{
    if (!m_info || utf8.empty())
        return 0;
    float advance = 0;
    layout(utf8, stbtt_ScaleForMappingEmToPixels(m_info.get(), float(pixels)), advance);
    // The small allowance keeps float error from adding a column: an advance of 12.0004 gives 12,
    // not 13. Line must round the same way.
    return int(std::ceil(advance - 1e-3f));
}

// The reference points into the cache, where later insertions leave it valid but a clearing
// doesn't, so use it before asking for another glyph. The key leaves out the scale because it
// follows from the pixel size.
const Font::Glyph& Font::glyph(int index, int pixels, float scale, int quarters) const
{
    const auto key = std::make_tuple(pixels, index, quarters);
    auto it = m_glyphs.find(key);
    if (it != m_glyphs.end())
        return it->second;
    // A few megabytes hold every glyph of the app's sizes; beyond that, start again.
    if (m_glyphBytes > (std::size_t(8) << 20)) {
        m_glyphs.clear();
        m_glyphBytes = 0;
    }
    Glyph g;
    const float shift = float(quarters) / 4;
    int x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBoxSubpixel(m_info.get(), index, scale, scale, shift, 0, &g.x0, &g.y0, &x1, &y1);
    // A glyph without ink, such as a space, has an empty box. It is cached all the same, with no
    // coverage.
    g.width = std::max(0, x1 - g.x0);
    g.height = std::max(0, y1 - g.y0);
    g.coverage.assign(std::size_t(g.width) * std::size_t(g.height), 0);
    if (g.width > 0 && g.height > 0)
        stbtt_MakeGlyphBitmapSubpixel(m_info.get(), g.coverage.data(), g.width, g.height, g.width, scale, scale, shift, 0, index);
    m_glyphBytes += g.coverage.size() + sizeof(Glyph) + 64;
    return m_glyphs.emplace(key, std::move(g)).first->second;
}

Mask Font::line(std::string_view utf8, int pixels) const
{
    Mask mask;
    if (!m_info || utf8.empty())
        return mask;
    const float scale = stbtt_ScaleForMappingEmToPixels(m_info.get(), float(pixels));
    const Metrics m = metrics(pixels);
    float advance = 0;
    const std::vector<Placed> placed = layout(utf8, scale, advance);
    mask.width = std::max(1, int(std::ceil(advance - 1e-3f)));
    mask.height = std::max(1, m.lineSkip);
    mask.alpha.assign(std::size_t(mask.width) * std::size_t(mask.height), 0);
    // Held for the whole line: the glyph references below point into the shared cache, which a
    // call from another thread could clear.
    std::lock_guard<std::mutex> lock(m_glyphsLock);
    for (const Placed& p : placed) {
        // The pen's place to a quarter of a pixel.
        const int quarters = int(std::lround(p.x * 4));
        const Glyph& g = glyph(p.glyph, pixels, scale, quarters & 3);
        // Neighbours share the pixels at their edges: their coverage adds up.
        const int ox = (quarters >> 2) + g.x0, oy = m.ascent + g.y0;
        // Parts of a glyph that reach outside the mask are cut off; a negative origin starts the
        // loop at the first row or column inside.
        for (int y = std::max(0, -oy); y < g.height && oy + y < mask.height; ++y) {
            const std::uint8_t* src = g.coverage.data() + std::size_t(y) * std::size_t(g.width);
            std::uint8_t* dst = mask.alpha.data() + std::size_t(oy + y) * std::size_t(mask.width);
            for (int x = std::max(0, -ox); x < g.width && ox + x < mask.width; ++x)
                dst[ox + x] = std::uint8_t(std::min(255, dst[ox + x] + src[x]));
        }
    }
    return mask;
}

} // namespace eng::draw
