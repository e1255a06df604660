/*
 * Measuring and drawing share one lazy font load, and without a font they give zero or null. Masks
 * are stamped with the frame counter when requested, and endFrame uses that stamp to age them out.
 */
#include "platform/draw/TextCache.h"

namespace eng::draw {

TextCache::TextCache(ReadFont readFont, std::function<void(const std::string&)> fail)
    : m_readFont(std::move(readFont)), m_fail(std::move(fail))
{
}

const Font* TextCache::font()
{
    if (!m_tried) {
        // Set before the attempt, so a failed read is neither retried nor reported again.
        m_tried = true;
        std::string error;
        std::optional<std::vector<std::uint8_t>> bytes = m_readFont ? m_readFont(error) : std::nullopt;
        m_loaded = bytes && m_font.load(std::move(*bytes), error);
        if (!m_loaded)
            m_fail("no font: " + error);
    }
    return m_loaded ? &m_font : nullptr;
}

int TextCache::lineSkip(int pixels)
{
    const Font* f = font();
    return f ? f->metrics(pixels).lineSkip : 0;
}

int TextCache::width(const std::string& text, int pixels)
{
    const Font* f = font();
    return f ? f->width(text, pixels) : 0;
}

const Mask* TextCache::line(const std::string& text, int pixels)
{
    if (text.empty())
        return nullptr;
    const auto key = std::make_pair(pixels, text);
    auto it = m_lines.find(key);
    if (it == m_lines.end()) {
        const Font* f = font();
        if (!f)
            return nullptr;
        it = m_lines.emplace(key, Entry{f->line(text, pixels), 0}).first;
    }
    // Map nodes stay put when others are added, so the returned pointer holds until endFrame
    // erases this entry.
    it->second.used = m_frame;
    return &it->second.mask;
}

void TextCache::endFrame()
{
    for (auto it = m_lines.begin(); it != m_lines.end();) {
        // With keepFrames at 600, a mask last used in frame 1 survives frame 601 and goes at the
        // end of frame 602.
        if (it->second.used + keepFrames < m_frame)
            it = m_lines.erase(it);
        else
            ++it;
    }
    ++m_frame;
}

} // namespace eng::draw
