/*
 * Serves assets by name from the files below one folder. refusal() is the gate: read(), exists()
 * and locate() each ask it first and go on only when its answer is empty. A missing file also gets
 * an empty answer, so each caller deals with that itself; read() reports it when file_size fails.
 */
#include "platform/desktop/FolderAssets.h"

#include <algorithm>
#include <fstream>

namespace eng::desktop {

namespace fs = std::filesystem;

std::string FolderAssets::refusal(std::string_view name) const
{
    if (std::string why = AssetSource::nameError(name); !why.empty())
        return why;
    // canonical() fails on an empty path, so an empty root is spelled as the current folder.
    const fs::path base = m_root.empty() ? fs::path(".") : m_root;
    const fs::path full = base / fs::path(std::string(name));
    std::error_code ec;
    if (!fs::exists(full, ec))
        return {}; // the reader says it cannot read it
    if (!fs::is_regular_file(full, ec))
        return "not a regular file: " + full.string();
    const fs::path realRoot = fs::canonical(base, ec);
    const fs::path realFile = ec ? fs::path() : fs::canonical(full, ec);
    if (ec)
        return "cannot read " + full.string() + ": " + ec.message();
    // Compared by path component, not as text: for root /data/a, the file /data/ab/x.png differs
    // at "ab" and is refused.
    const auto [end, _] = std::mismatch(realRoot.begin(), realRoot.end(), realFile.begin(), realFile.end());
    if (end != realRoot.end())
        return "asset paths stay inside the scene's folder: " + std::string(name) + " leads to " + realFile.string();
    return {};
}

std::optional<std::vector<std::uint8_t>> FolderAssets::read(std::string_view name, std::size_t maxBytes, std::string& error) const
{
    if (std::string why = refusal(name); !why.empty()) {
        error = why;
        return std::nullopt;
    }
    const fs::path full = m_root / fs::path(std::string(name));
    std::error_code ec;
    const auto size = fs::file_size(full, ec);
    if (ec) {
        error = "cannot read " + full.string() + ": " + ec.message();
        return std::nullopt;
    }
    // Checked before the vector is allocated; a file of exactly maxBytes passes.
    if (size > maxBytes) {
        error = full.string() + " is larger than " + std::to_string(maxBytes) + " bytes";
        return std::nullopt;
    }
    std::ifstream in(full, std::ios::binary);
    std::vector<std::uint8_t> bytes(size);
    // A file that has shrunk since file_size() fails here instead of coming back padded with
    // zeros.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) {
        error = "cannot read " + full.string();
        return std::nullopt;
    }
    return bytes;
}

bool FolderAssets::exists(std::string_view name) const
{
    if (!refusal(name).empty())
        return false;
    std::error_code ec;
    return fs::is_regular_file(m_root / fs::path(std::string(name)), ec);
}

std::string FolderAssets::locate(std::string_view name) const
{
    // A decoder opens what it is given: a link out or a FIFO is refused here as by read().
    if (!refusal(name).empty())
        return {};
    return (m_root / fs::path(std::string(name))).string();
}

} // namespace eng::desktop
