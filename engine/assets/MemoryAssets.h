#pragma once
// Assets held in memory, by name: a bundle a host has loaded ahead (a web page's preloaded
// files) or the few files a test hands a scene. Filled before the scene loads and not changed
// while anyone reads it; then any thread.
#include "engine/assets/AssetSource.h"

#include <map>

namespace eng {

class MemoryAssets final : public AssetSource {
public:
    // `locateBase` is put before a name by locate() (a bundle's address, say).
    explicit MemoryAssets(std::string locateBase = {}) : m_locateBase(std::move(locateBase)) {}

    void add(std::string name, std::vector<std::uint8_t> bytes) { m_files[std::move(name)] = std::move(bytes); }

    std::optional<std::vector<std::uint8_t>> read(std::string_view name, std::size_t maxBytes, std::string& error) const override;
    bool exists(std::string_view name) const override;
    std::string locate(std::string_view name) const override;

private:
    std::string m_locateBase;
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> m_files;
};

} // namespace eng
