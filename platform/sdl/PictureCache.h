#pragma once
// The pictures the renderer draws, kept ready to draw: picture files decoded once
// (premultiplied), and every picture scaled once to the size it is drawn at, its tint baked
// in, so that drawing it again is a plain copy or blend. A run-time texture's scaled
// pictures are made again only when its version changes (a new video picture), and only the
// newest version is kept. Pictures not drawn for a while go, and the oldest go first when the
// cache grows past its budget. Owned by the renderer; main thread only.
#include "platform/sdl/DrawList.h"
#include "platform/sdl/Raster.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace eng::sdl {

class PictureCache {
public:
    explicit PictureCache(std::function<void(const std::string&)> fail) : m_fail(std::move(fail)) {}

    // The file decoded; null when it cannot be read (said once, through `fail`).
    const Picture* file(const std::string& path);
    // The whole source, to draw triangles from; invalid when there is none.
    Texels texels(const Source& s);
    // The source's part (its rect) scaled to w x h, its colour multiplied by `tint`; null
    // when the source cannot be read.
    const Picture* scaled(const Source& s, int w, int h, Rgba8 tint);
    // The source's part has no transparent pixel (false when it cannot be read).
    bool opaque(const Source& s);

    // After each drawn frame: drops what has not been drawn for a while.
    void endFrame();
    std::size_t bytes() const { return m_bytes; }

    std::size_t budgetBytes = std::size_t(192) << 20;
    std::uint64_t keepFrames = 600; // about ten seconds of frames

    // The part of the source used, in its texels, top-down.
    static bool part(const Source& s, const Texels& t, int& x, int& y, int& w, int& h);

private:

    struct Key {
        std::string file;
        const Texture* texture;
        std::uint64_t version;
        int x, y, w, h, dw, dh;
        std::uint32_t tint;
        auto tie() const { return std::tie(file, texture, version, x, y, w, h, dw, dh, tint); }
        bool operator<(const Key& o) const { return tie() < o.tie(); }
    };
    struct Entry {
        Picture picture;
        std::uint64_t used = 0;
    };

    std::function<void(const std::string&)> m_fail;
    std::map<std::string, std::unique_ptr<Picture>> m_files; // null: unreadable
    std::map<Key, Entry> m_scaled;
    std::size_t m_bytes = 0;
    std::uint64_t m_frame = 1;
};

} // namespace eng::sdl
