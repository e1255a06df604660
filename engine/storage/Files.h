#pragma once
// Files and folders of the device for the app's own writes. Paths are absolute. A platform
// backend implements it; every call may come from any thread (writes run on workers).
#include <cstdint>
#include <span>
#include <string>

namespace eng {

class Files {
public:
    virtual ~Files() = default;
    virtual bool isDirectory(const std::string& path) const = 0;
    // Creates the folder and any missing parents; false with `error` set when it cannot.
    virtual bool createDirectories(const std::string& path, std::string& error) = 0;
    // Writes the whole file so that it appears under its name only once complete, replacing
    // a file of that name; on failure nothing is left behind and `error` says why.
    virtual bool writeFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error) = 0;
};

} // namespace eng
