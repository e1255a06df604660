/*
 * Opens fonts on demand by pixel size and turns lines of text into alpha masks, both kept in maps.
 * line() goes through font(), which goes through start(), so SDL_ttf is not started until text is
 * first needed. endFrame() advances the frame counter by which unused masks expire.
 */
#include "platform/sdl/TextCache.h"

#include <SDL.h>
#include <SDL_ttf.h>

namespace eng::sdl {

TextCache::TextCache(std::string fontFile, std::function<void(const std::string&)> fail)
    : m_fontFile(std::move(fontFile)), m_fail(std::move(fail))
{
}

TextCache::~TextCache()
{
    // Fonts must be closed before TTF_Quit(); entries for sizes that failed to open are null.
    for (auto& [k, f] : m_fonts)
        if (f)
            TTF_CloseFont(f);
    if (m_ttf)
        TTF_Quit();
}

bool TextCache::start()
{
    if (m_ttf)
        return true;
    // A failed start is remembered, so it is reported once and not retried.
    if (m_ttfFailed)
        return false;
    if (TTF_Init() != 0) {
        m_ttfFailed = true;
        m_fail(std::string("no font engine: ") + TTF_GetError());
        return false;
    }
    m_ttf = true;
    return true;
}

TTF_Font* TextCache::font(int pixels)
{
    if (!start())
        return nullptr;
    auto it = m_fonts.find(pixels);
    if (it != m_fonts.end())
        return it->second;
    TTF_Font* f = TTF_OpenFont(m_fontFile.c_str(), pixels);
    if (!f)
        m_fail("no font " + m_fontFile + ": " + TTF_GetError());
    // Null is stored too, so a size that cannot be opened is neither retried nor reported again.
    m_fonts[pixels] = f;
    return f;
}

int TextCache::lineSkip(int pixels)
{
    TTF_Font* f = font(pixels);
    return f ? TTF_FontLineSkip(f) : 0;
}

// The returned mask belongs to the cache. Adding lines does not move map entries, so the pointer
// holds until endFrame() drops that line.
const Mask* TextCache::line(const std::string& text, int pixels)
{
    if (text.empty())
        return nullptr;
    const auto key = std::make_pair(pixels, text);
    auto it = m_lines.find(key);
    if (it == m_lines.end()) {
        TTF_Font* f = font(pixels);
        if (!f)
            return nullptr;
        // Rendered in white because only the alpha, the glyphs' coverage, is kept.
        SDL_Surface* rendered = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255});
        SDL_Surface* s = rendered ? SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
        if (rendered)
            SDL_FreeSurface(rendered);
        if (!s)
            return nullptr;
        Entry e;
        e.mask.width = s->w;
        e.mask.height = s->h;
        e.mask.alpha.resize(std::size_t(s->w) * std::size_t(s->h));
        SDL_LockSurface(s);
        for (int y = 0; y < s->h; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) + std::size_t(y) * std::size_t(s->pitch));
            for (int x = 0; x < s->w; ++x)
                e.mask.alpha[std::size_t(y) * std::size_t(s->w) + std::size_t(x)] = std::uint8_t(row[x] >> 24);
        }
        SDL_UnlockSurface(s);
        SDL_FreeSurface(s);
        it = m_lines.emplace(key, std::move(e)).first;
    }
    it->second.used = m_frame;
    return &it->second.mask;
}

void TextCache::endFrame()
{
    for (auto it = m_lines.begin(); it != m_lines.end();) {
        // Adding to used, rather than subtracting from m_frame, avoids unsigned wrap-around in the
        // first frames. With keepFrames at 600, a line last used in frame 1 goes when frame 602
        // ends.
        if (it->second.used + keepFrames < m_frame)
            it = m_lines.erase(it);
        else
            ++it;
    }
    ++m_frame;
}

} // namespace eng::sdl
