#include "platform/desktop/FileStore.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace eng::desktop {

namespace {

constexpr std::string_view kHeader = "moonvale-store 1\n";

// Thrown only inside this file, to carry a load or save failure to the single place that logs it.
struct StoreError {
    std::string reason;
};

std::string errnoText(int error)
{
    return std::strerror(error);
}

void escapeKey(std::string& out, std::string_view key)
{
    for (char c : key) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c; break;
        }
    }
}

std::string lineError(std::string_view what, size_t lineNumber)
{
    return std::string(what) + " on line " + std::to_string(lineNumber);
}

// One `<escaped key>\t<int>` line, without its newline.
std::pair<std::string, int> parseLine(std::string_view line, size_t lineNumber)
{
    std::string key;
    size_t i = 0;
    for (; i < line.size() && line[i] != '\t'; ++i) {
        if (line[i] != '\\') {
            key += line[i];
            continue;
        }
        if (++i == line.size())
            throw StoreError{lineError("bad escape", lineNumber)};
        switch (line[i]) {
        case '\\': key += '\\'; break;
        case 't': key += '\t'; break;
        case 'n': key += '\n'; break;
        case 'r': key += '\r'; break;
        default: throw StoreError{lineError("bad escape", lineNumber)};
        }
    }
    if (i == line.size())
        throw StoreError{lineError("missing value", lineNumber)};

    std::string_view digits = line.substr(i + 1);
    int value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range)
        throw StoreError{lineError("value out of range", lineNumber)};
    if (error != std::errc() || digits.empty() || end != digits.data() + digits.size())
        throw StoreError{lineError("bad value", lineNumber)};
    return {std::move(key), value};
}

std::string readWhole(const std::filesystem::path& path, bool& missing)
{
    missing = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR: a parent is a plain file, so no store can be there yet; the first
        // write reports the real problem.
        if (errno == ENOENT || errno == ENOTDIR) {
            missing = true;
            return {};
        }
        throw StoreError{errnoText(errno)};
    }
    std::string content;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            throw StoreError{errnoText(error)};
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return content;
}

void writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw StoreError{errnoText(errno)};
        data.remove_prefix(static_cast<size_t>(n));
    }
}

} // namespace

FileStore::FileStore(std::filesystem::path file, eng::Log& log)
    : m_path(std::move(file))
    , m_log(log)
{
    load();
}

std::optional<int> FileStore::find(std::string_view key) const
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return std::nullopt;
    return it->second;
}

void FileStore::setInt(std::string_view key, int value)
{
    auto it = m_entries.find(key);
    if (it != m_entries.end())
        it->second = value;
    else
        m_entries.emplace(std::string(key), value);
    save();
}

void FileStore::clear()
{
    m_entries.clear();
    save();
}

std::vector<std::pair<std::string, int>> FileStore::entries() const
{
    return {m_entries.begin(), m_entries.end()};
}

std::filesystem::path FileStore::defaultPath()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The XDG rules say a relative value is invalid and must be ignored.
    if (xdg && xdg[0] == '/')
        return std::filesystem::path(xdg) / "moonvale-ar" / "store.txt";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0')
        return std::filesystem::path(home) / ".local" / "share" / "moonvale-ar" / "store.txt";
    return "./moonvale-ar-store.txt";
}

void FileStore::load()
{
    try {
        bool missing = false;
        std::string content = readWhole(m_path, missing);
        if (missing)
            return;
        std::string_view rest = content;
        if (!rest.starts_with(kHeader))
            throw StoreError{"bad header"};
        rest.remove_prefix(kHeader.size());

        std::map<std::string, int, std::less<>> loaded;
        for (size_t lineNumber = 2; !rest.empty(); ++lineNumber) {
            size_t newline = rest.find('\n');
            // Every line the writer produces ends in a newline, so a missing one means the
            // file was cut short by something other than this store.
            if (newline == std::string_view::npos)
                throw StoreError{lineError("truncated line", lineNumber)};
            auto [key, value] = parseLine(rest.substr(0, newline), lineNumber);
            if (!loaded.emplace(std::move(key), value).second)
                throw StoreError{lineError("duplicate key", lineNumber)};
            rest.remove_prefix(newline + 1);
        }
        m_entries = std::move(loaded);
    } catch (const StoreError& e) {
        m_entries.clear();
        m_log.write("store: ignoring unreadable " + m_path.string() + ": " + e.reason);
    } catch (const std::exception& e) {
        m_entries.clear();
        m_log.write("store: ignoring unreadable " + m_path.string() + ": " + e.what());
    }
}

void FileStore::save()
{
    std::string tempPath;
    int fd = -1;
    try {
        std::string content(kHeader);
        for (const auto& [key, value] : m_entries) {
            escapeKey(content, key);
            char digits[16];
            auto result = std::to_chars(digits, digits + sizeof digits, value);
            content += '\t';
            content.append(digits, result.ptr);
            content += '\n';
        }

        std::filesystem::path folder = m_path.parent_path();
        if (folder.empty())
            folder = ".";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec)
            throw StoreError{ec.message()};

        // Same folder as the target so the rename stays on one filesystem and is atomic.
        tempPath = m_path.string() + ".tmp." + std::to_string(::getpid());
        fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            tempPath.clear(); // nothing was created, so nothing to remove
            throw StoreError{errnoText(errno)};
        }
        writeAll(fd, content);
        // Without this the rename can reach the disk before the data, and a power cut
        // leaves an empty file under the real name.
        if (::fsync(fd) != 0)
            throw StoreError{errnoText(errno)};
        int closing = fd;
        fd = -1;
        if (::close(closing) != 0)
            throw StoreError{errnoText(errno)};
        if (::rename(tempPath.c_str(), m_path.c_str()) != 0)
            throw StoreError{errnoText(errno)};
        tempPath.clear();

        // Makes the rename itself durable. Some filesystems cannot sync a folder (EINVAL);
        // the data is already in place there, so that is not worth a log line.
        int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0)
            throw StoreError{errnoText(errno)};
        int syncResult = ::fsync(folderFd);
        int syncError = errno;
        ::close(folderFd);
        if (syncResult != 0 && syncError != EINVAL)
            throw StoreError{errnoText(syncError)};
    } catch (const StoreError& e) {
        m_log.write("store: cannot write " + m_path.string() + ": " + e.reason);
    } catch (const std::exception& e) {
        m_log.write("store: cannot write " + m_path.string() + ": " + e.what());
    }
    if (fd >= 0)
        ::close(fd);
    if (!tempPath.empty())
        ::unlink(tempPath.c_str());
}

} // namespace eng::desktop
