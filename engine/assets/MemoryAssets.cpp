/*
 * Names are checked with nameError, then used as exact map keys, so "a//b" and "a/b" are different
 * assets.
 */
#include "engine/assets/MemoryAssets.h"

namespace eng {

std::optional<std::vector<std::uint8_t>> MemoryAssets::read(std::string_view name, std::size_t maxBytes, std::string& error) const
{
    if (std::string why = nameError(name); !why.empty()) {
        error = std::move(why);
        return std::nullopt;
    }
    const auto it = m_files.find(name);
    if (it == m_files.end()) {
        error = "no asset " + std::string(name);
        return std::nullopt;
    }
    // The limit is inclusive: with maxBytes 4, 4 bytes pass and 5 are refused.
    if (it->second.size() > maxBytes) {
        error = std::string(name) + " is larger than " + std::to_string(maxBytes) + " bytes";
        return std::nullopt;
    }
    return it->second;
}

bool MemoryAssets::exists(std::string_view name) const { return nameError(name).empty() && m_files.count(name) != 0; }

std::string MemoryAssets::locate(std::string_view name) const
{
    if (!nameError(name).empty())
        return {};
    // The map is not consulted, so a well-formed name that was never added still gets a location.
    return m_locateBase + std::string(name);
}

} // namespace eng
