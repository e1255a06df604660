#pragma once
// The engine's video service in a browser: each medium is a <video> element that media.js
// keeps (H.264 as the committed clips are; the browser decodes it), its pictures handed to
// the player as RGBA rows bottom-up for the video surfaces' textures. The element plays by
// itself and is held to the player's position (a jump past a quarter second seeks it); a
// player that stands still pauses it. Made by the host's composition with the scene's assets
// (for an asset's address); main thread only; WebAssembly builds only.
#include "engine/media/VideoBackend.h"

#include <functional>
#include <memory>
#include <string>

namespace web {

class WebVideo final : public eng::VideoService {
public:
    // `address` turns the location a player hands over into the URL the element loads; null:
    // it is that URL already (a player asks the scene's assets for it).
    explicit WebVideo(std::function<std::string(const std::string&)> address) : m_address(std::move(address)) {}
    std::unique_ptr<eng::VideoMedia> open(const std::string& location) override;

private:
    std::function<std::string(const std::string&)> m_address;
};

} // namespace web
