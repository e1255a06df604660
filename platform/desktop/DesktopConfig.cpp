#include "platform/desktop/DesktopConfig.h"

#include "engine/storage/ReadFile.h"

#include <cstdlib>
#include <sstream>

namespace eng::desktop {

namespace {

// Carriage returns count as blank, so CRLF files read the same. For "  ab " the kept part runs
// from index 2 to 3, which is 3 - 2 + 1 = 2 characters.
std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The XDG rules: a relative value is invalid and is ignored.
std::filesystem::path xdgFolder(const char* variable, const char* fallbackUnderHome)
{
    if (const char* v = std::getenv(variable); v && v[0] == '/')
        return v;
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
        return std::filesystem::path(home) / fallbackUnderHome;
    return {};
}

} // namespace

ConfigFile parseConfig(const std::string& text, const std::string& name)
{
    ConfigFile out;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        const std::string line = trim(raw);
        if (line.empty() || line.front() == '#')
            continue;
        const auto eq = line.find('=');
        // Only the first `=` splits: `a = b = c` gives key `a` and value `b = c`. An empty key is
        // an error, an empty value is not.
        const std::string key = eq == std::string::npos ? std::string() : trim(line.substr(0, eq));
        if (key.empty()) {
            // Entries read before the bad line stay in the result beside the error.
            out.error = name + ":" + std::to_string(number) + ": not a `key = value` line";
            return out;
        }
        out.entries.push_back({key, trim(line.substr(eq + 1)), number});
    }
    return out;
}

std::optional<ConfigFile> readConfig(const std::filesystem::path& file)
{
    // A settings file that is a link (kept with the dotfiles) is read where it leads; a
    // FIFO or a device there is refused rather than waited on or read without end.
    ReadOutcome read = readFileBounded(file.string(), kSettingsFileLimit);
    if (read.failure == ReadFailure::Missing && read.error == "no such file")
        return std::nullopt;
    if (!read.bytes) {
        ConfigFile bad;
        bad.error = file.string() + ": cannot read the settings file: " + read.error;
        return bad;
    }
    return parseConfig(*read.bytes, file.string());
}

std::filesystem::path defaultConfigFile()
{
    const std::filesystem::path base = xdgFolder("XDG_CONFIG_HOME", ".config");
    // An empty base is passed on, since joining to it would give a path relative to the working
    // folder.
    return base.empty() ? base : base / "moonvale-ar" / "config";
}

std::filesystem::path defaultDataFolder()
{
    const std::filesystem::path base = xdgFolder("XDG_DATA_HOME", ".local/share");
    return base.empty() ? std::filesystem::path("moonvale-ar-data") : base / "moonvale-ar";
}

} // namespace eng::desktop
