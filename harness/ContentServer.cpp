/*
 * Chooses the answer to a path: with a root folder, answer() reads the file afresh each time and
 * ignores scripted answers; without one it looks the path up in the map. The mutex guards the map,
 * as setAnswer() may run while another thread asks; m_root is const and needs no lock. A path not
 * found gets the default Answer, a 404 with an empty body.
 */
#include "harness/ContentServer.h"

#include <fstream>
#include <sstream>

namespace runner {

namespace {

std::string mimeType(const std::filesystem::path& p)
{
    const std::string ext = p.extension().string();
    if (ext == ".json")
        return "application/json";
    if (ext == ".mp4")
        return "video/mp4";
    if (ext == ".png")
        return "image/png";
    return ext == ".txt" ? "text/plain" : "application/octet-stream";
}

// Only plain relative segments: no "..", ".", empty parts or back slashes can leave the folder.
bool safeRelative(std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return false;
    // The loop also runs at start == size, so that a trailing slash yields an empty last segment:
    // "/a/" gives "a", then "", and is refused, as is "/" alone.
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view seg = path.substr(start, end - start);
        if (seg.empty() || seg == "." || seg == ".." || seg.find('\\') != std::string_view::npos ||
            seg.find('\0') != std::string_view::npos)
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

void ContentServer::setAnswer(std::string path, int status, std::string body)
{
    std::lock_guard lock(m_mutex);
    Answer& a = m_answers[std::move(path)];
    a.status = status;
    a.body = std::move(body);
}

ContentServer::Answer ContentServer::answer(const std::string& path) const
{
    if (!m_root.empty())
        return fromFolder(path);
    std::lock_guard lock(m_mutex);
    auto it = m_answers.find(path);
    return it == m_answers.end() ? Answer{} : it->second;
}

ContentServer::Answer ContentServer::fromFolder(const std::string& path) const
{
    if (!safeRelative(path))
        return {};
    // With its leading slash kept, the path would count as absolute and replace m_root in the
    // join.
    const std::filesystem::path file = m_root / path.substr(1);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return {};
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return {200, ss.str(), mimeType(file)};
}

} // namespace runner
