/*
 * Passes a read by name on to the scene's assets, capped at kMaxAssetBytes, or fails when none are
 * set.
 */
#include "platform/draw/AssetReader.h"

namespace eng::draw {

std::optional<std::vector<std::uint8_t>> AssetReader::read(const std::string& name, std::string& error) const
{
    if (!m_assets) {
        error = "the scene has no assets to read " + name + " from";
        return std::nullopt;
    }
    return m_assets->read(name, kMaxAssetBytes, error);
}

} // namespace eng::draw
