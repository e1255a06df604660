#pragma once
// Where the drawing reads the files a frame names (pictures, the font): the scene's assets by
// name when its host hands them over, else the file below the scene's folder, as the names
// were read before hosts had assets to hand. Owned by the renderer; set on the main thread
// between frames, read from any thread while a frame loads its pictures.
#include "engine/assets/AssetSource.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace eng::draw {

class AssetReader {
public:
    void set(const AssetSource* assets, const std::string& root)
    {
        m_assets = assets;
        if (root != m_root)
            m_root = root;
    }
    // The whole asset; nullopt with `error` (one line) when it cannot be read.
    std::optional<std::vector<std::uint8_t>> read(const std::string& name, std::string& error) const;

private:
    const AssetSource* m_assets = nullptr;
    std::string m_root;
};

} // namespace eng::draw
