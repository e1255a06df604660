#pragma once
// The folders above a picture that a run writes where its command line or script says
// (`screenshot FILE`, --screenshot-at): both make the missing ones, so that the same name
// works in both. Any thread.
#include <filesystem>
#include <string>
#include <system_error>

namespace runner {

// Makes the folders above `file` that are missing; false with `error` set when one cannot be made.
inline bool makeParentFolders(const std::string& file, std::string& error)
{
    const std::filesystem::path parent = std::filesystem::path(file).parent_path();
    std::error_code ec;
    if (parent.empty() || std::filesystem::is_directory(parent, ec))
        return true;
    if (std::filesystem::create_directories(parent, ec) || std::filesystem::is_directory(parent))
        return true;
    error = "cannot make the folder " + parent.string() + ": " + ec.message();
    return false;
}

} // namespace runner
