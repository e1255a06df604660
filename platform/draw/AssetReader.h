#pragma once
// Where the drawing reads the files a frame names (pictures, the font): the scene's assets, by
// name, as its host hands them over. Owned by the renderer; set on the main thread between
// frames, read from any thread while a frame loads its pictures.
#include "engine/assets/AssetSource.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace eng::draw {

class AssetReader {
public:
    explicit AssetReader(const AssetSource* assets = nullptr) : m_assets(assets) {}
    void set(const AssetSource* assets) { m_assets = assets; }
    // The whole asset; nullopt with `error` (one line) when it cannot be read.
    std::optional<std::vector<std::uint8_t>> read(const std::string& name, std::string& error) const;

private:
    const AssetSource* m_assets;
};

} // namespace eng::draw
