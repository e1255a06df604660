#pragma once
// The scene's assets as the files below one folder (the scene file's). A name that leads out
// of it (through "..", or a link that points outside) or is not a regular file (a FIFO, a
// device) is refused before anything is opened, so no asset can stall or escape a load. Any
// thread; it holds no state beyond the folder.
#include "engine/assets/AssetSource.h"

#include <filesystem>

namespace eng::desktop {

class FolderAssets final : public AssetSource {
public:
    explicit FolderAssets(std::filesystem::path root) : m_root(std::move(root)) {}

    std::optional<std::vector<std::uint8_t>> read(std::string_view name, std::size_t maxBytes, std::string& error) const override;
    bool exists(std::string_view name) const override;
    std::string locate(std::string_view name) const override;

    const std::filesystem::path& root() const { return m_root; }
    // Empty when `name` is an asset inside the folder or is missing; else why it is refused.
    std::string refusal(std::string_view name) const override;

private:
    std::filesystem::path m_root;
};

} // namespace eng::desktop
