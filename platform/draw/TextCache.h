#pragma once
// Text for the renderer: the project's font, read once when text is first drawn, and each
// line rasterised once at a pixel size into a coverage mask, which is then drawn in any
// colour. Lines not drawn for a while go. Owned by the renderer; main thread only.
#include "platform/draw/Font.h"
#include "platform/draw/Raster.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace eng::draw {

// The font every target draws its text with (an asset of the scene; its licence lies beside it).
inline constexpr const char* kFontAsset = "assets/fonts/DejaVuSans.ttf";

class TextCache {
public:
    // The font file's bytes, or nullopt with a reason.
    using ReadFont = std::function<std::optional<std::vector<std::uint8_t>>(std::string& error)>;
    TextCache(ReadFont readFont, std::function<void(const std::string&)> fail);

    // Null when the font cannot be read (said once, through `fail`).
    const Font* font();
    // One line at `pixels`; null for an empty line or without a font.
    const Mask* line(const std::string& text, int pixels);
    int lineSkip(int pixels);
    int width(const std::string& text, int pixels);

    void endFrame();

    std::uint64_t keepFrames = 600;

private:
    ReadFont m_readFont;
    std::function<void(const std::string&)> m_fail;
    Font m_font;
    bool m_tried = false, m_loaded = false;
    struct Entry {
        Mask mask;
        std::uint64_t used = 0;
    };
    std::map<std::pair<int, std::string>, Entry> m_lines;
    std::uint64_t m_frame = 1;
};

} // namespace eng::draw
