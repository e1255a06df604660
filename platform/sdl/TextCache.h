#pragma once
// Text for the renderer: fonts by pixel size (SDL2_ttf) and each line rendered once into a
// coverage mask, which is then drawn in any colour. Lines not drawn for a while go. Owned
// by the renderer; main thread only.
#include "platform/draw/Raster.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

typedef struct _TTF_Font TTF_Font;

namespace eng::sdl {

// The window's drawing is the portable one's (platform/draw), shown through SDL.
using namespace eng::draw;

class TextCache {
public:
    TextCache(std::string fontFile, std::function<void(const std::string&)> fail);
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    // Null when the font cannot be opened (said once, through `fail`).
    TTF_Font* font(int pixels);
    // One line at `pixels`; null for an empty line or without a font.
    const Mask* line(const std::string& text, int pixels);
    int lineSkip(int pixels);

    void endFrame();

    std::uint64_t keepFrames = 600;

private:
    bool start();

    std::string m_fontFile;
    std::function<void(const std::string&)> m_fail;
    bool m_ttf = false, m_ttfFailed = false;
    std::map<int, TTF_Font*> m_fonts;
    struct Entry {
        Mask mask;
        std::uint64_t used = 0;
    };
    std::map<std::pair<int, std::string>, Entry> m_lines;
    std::uint64_t m_frame = 1;
};

} // namespace eng::sdl
