#include "platform/draw/AssetReader.h"

#include <fstream>
#include <iterator>

namespace eng::draw {

std::optional<std::vector<std::uint8_t>> AssetReader::read(const std::string& name, std::string& error) const
{
    if (m_assets)
        return m_assets->read(name, kMaxAssetBytes, error);
    const std::string path = m_root.empty() || (!name.empty() && name.front() == '/') ? name
                             : m_root.back() == '/'                                  ? m_root + name
                                                                                     : m_root + '/' + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    return bytes;
}

} // namespace eng::draw
