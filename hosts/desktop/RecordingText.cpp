/*
 * Formats the pieces of a scenario script: times, offsets, quoted words, tracking states and one
 * `content` line for each regular file under a folder.
 */
#include "hosts/desktop/RecordingText.h"

#include <fmt/format.h>
#include <fstream>

namespace runner {

std::string clockText(eng::DateTime utc)
{
    const eng::CivilTime c = utc.civil();
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:07}Z", c.year, c.month, c.day, c.hour, c.minute, c.second, c.fraction);
}

std::string offsetText(int minutes)
{
    const int a = std::abs(minutes);
    // The sign is written apart from the hours, so -30 gives -00:30 and -90 gives -01:30.
    return fmt::format("{}{:02}:{:02}", minutes < 0 ? '-' : '+', a / 60, a % 60);
}

std::string word(const std::string& s)
{
    // An empty string is quoted too, or it would vanish from the line.
    return s.find_first_of(" \t\"") == std::string::npos && !s.empty() ? s : "\"" + s + "\"";
}

std::vector<std::string> contentLines(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec); !ec && it != std::filesystem::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec))
            files.push_back(it->path());
    // Directory order is unspecified; sorting makes the same folder give the same lines.
    std::sort(files.begin(), files.end());
    std::vector<std::string> lines;
    for (const auto& file : files) {
        std::string body = "stand-in";
        if (std::filesystem::file_size(file, ec) <= 4096 && !ec) {
            std::ifstream in(file, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            // The explicit length 3 takes the NUL into the set; a plain literal would end before
            // it.
            if (!text.empty() && text.find_first_of(std::string("\n\r\0", 3)) == std::string::npos)
                body = text;
        }
        std::string path;
        // Joined part by part with a leading slash: a/b.txt in the folder becomes /a/b.txt.
        for (const auto& part : std::filesystem::relative(file, folder, ec))
            path += "/" + part.string();
        lines.push_back("content " + word(path) + " 200 " + body);
    }
    return lines;
}

const char* stateWord(eng::TrackingState s)
{
    switch (s) {
    case eng::TrackingState::Tracking: return "tracking";
    case eng::TrackingState::Limited: return "limited";
    default: return "none";
    }
}

} // namespace runner
