#pragma once
// The scene's own files, by name: what the app, the engine and the drawing read (the scene,
// its pictures, sounds, fonts and videos) comes through this, never by a path of their own.
// The host provides it: the desktop reads the files below the scene's folder (or the
// installed share folder), a web page its preloaded bundle. A name is relative, with '/'
// between its parts, and never leaves the bundle ("..", an absolute name and a link that
// leads out are refused). Any thread: loaders and decoders read on workers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class AssetSource {
public:
    virtual ~AssetSource() = default;
    // The whole asset; nullopt with `error` set (one line, naming it) when it is missing,
    // refused, larger than `maxBytes`, or cannot be read.
    virtual std::optional<std::vector<std::uint8_t>> read(std::string_view name, std::size_t maxBytes, std::string& error) const = 0;
    // Whether `name` is an asset that read() would hand over (a regular file, inside).
    virtual bool exists(std::string_view name) const = 0;
    // Where a backend that opens media itself (a video decoder, the browser's video
    // element) finds the asset: a file path on the desktop, an address on the web. Empty
    // when the name is refused.
    virtual std::string locate(std::string_view name) const = 0;
    // Empty when `name` is one this source would hand over or simply lacks; else why it will
    // not (a name that leads out, a file that is not a regular one). A reader that failed
    // tells a refusal as it is and a missing or unreadable asset in its own words.
    virtual std::string refusal(std::string_view name) const { return nameError(name); }
    // Empty when `name` is a name this source would look up at all, else why not (one line).
    static std::string nameError(std::string_view name);
};

// What a read of a whole asset is bounded by unless the reader knows better.
inline constexpr std::size_t kMaxAssetBytes = std::size_t(256) << 20;

} // namespace eng
