#pragma once
// The desktop app's settings file and folders. A settings file holds `key = value` lines;
// blank lines and lines whose first non-blank character is `#` are ignored; spaces around
// the key and the value do not count. Which keys exist and what their values mean is the
// runner's business; this only reads the lines and finds the XDG folders. Plain functions;
// any thread.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace eng::desktop {

struct ConfigEntry {
    std::string key;
    std::string value;
    int line = 0;
};

struct ConfigFile {
    std::vector<ConfigEntry> entries;
    // "FILE:LINE: reason" for the first line that is not `key = value`; empty when all are.
    std::string error;
};

// `name` is what errors call the file.
ConfigFile parseConfig(const std::string& text, const std::string& name);
// A missing file is nullopt; an unreadable one, a special file (a FIFO, a device), one over
// 1 MiB and a link that leads nowhere are an error.
std::optional<ConfigFile> readConfig(const std::filesystem::path& file);

// $XDG_CONFIG_HOME/moonvale-ar/config, else ~/.config/moonvale-ar/config; empty without either.
std::filesystem::path defaultConfigFile();
// $XDG_DATA_HOME/moonvale-ar, else ~/.local/share/moonvale-ar, else ./moonvale-ar-data.
std::filesystem::path defaultDataFolder();

} // namespace eng::desktop
