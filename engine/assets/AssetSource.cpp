/*
 * Judges a name by its text alone, without touching a file, so links are not seen here.
 */
#include "engine/assets/AssetSource.h"

namespace eng {

std::string AssetSource::nameError(std::string_view name)
{
    const std::string shown(name);
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos || name.find('\\') != std::string_view::npos)
        return "asset paths are relative to the scene's folder: " + shown;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        // Only a whole part counts: "a/../b" is refused at its second part, while "a..b" passes.
        if (name.substr(start, end - start) == "..")
            return "asset paths stay inside the scene's folder: " + shown;
        start = end + 1;
    }
    return {};
}

} // namespace eng
