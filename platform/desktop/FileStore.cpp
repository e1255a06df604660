#include "platform/desktop/FileStore.h"

#include "platform/desktop/DesktopFiles.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <system_error>

#include <csignal>
#include <ctime>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

// The whole file, or at most `limit` + 1 bytes of it (so that a larger one is seen as such).
std::string readWhole(const std::filesystem::path& path, bool& missing, std::size_t limit)
{
    missing = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // ENOTDIR: a parent is a plain file, so no store can be there yet; the first
        // write reports the real problem.
        if (errno == ENOENT || errno == ENOTDIR) {
            missing = true;
            return {};
        }
        throw StoreError{errnoText(errno)};
    }
    // Non-blocking above and a check here, so that a FIFO at the path cannot stall the start.
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        ::close(fd);
        throw StoreError{S_ISDIR(st.st_mode) ? errnoText(EISDIR) : st.st_mode ? "not a regular file" : errnoText(error)};
    }
    if (std::size_t(st.st_size) > limit) {
        ::close(fd);
        throw StoreError{"larger than " + std::to_string(limit >> 20) + " MiB"};
    }
    std::string content;
    content.reserve(std::size_t(st.st_size));
    char buffer[16384];
    while (content.size() <= limit) {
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

// Reads every line that reads into `entries`; `problems` names each one that does not, and
// anything else that differs from what the writer produces.
void parseStore(std::string_view rest, std::map<std::string, int, std::less<>>& entries, std::vector<std::string>& problems)
{
    const std::string_view header = kHeader.substr(0, kHeader.size() - 1);
    bool carriageReturns = false;
    for (size_t lineNumber = 1; !rest.empty(); ++lineNumber) {
        const size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            carriageReturns = true;
        }
        // Every line the writer produces ends in a newline, so a missing one means the
        // file was cut short: the last value may have lost digits.
        if (newline == std::string_view::npos) {
            problems.push_back(lineError("cut short", lineNumber));
            break;
        }
        if (lineNumber == 1) {
            if (line == header)
                continue;
            if (line.starts_with("moonvale-store ")) {
                problems.push_back(lineError("another store version (" + std::string(line.substr(15, 20)) + ")", lineNumber));
                continue;
            }
            problems.push_back(lineError("no store header", lineNumber));
        }
        try {
            auto [key, value] = parseLine(line, lineNumber);
            if (!entries.emplace(std::move(key), value).second)
                problems.push_back(lineError("a key seen before (the first is kept)", lineNumber));
        } catch (const StoreError& e) {
            problems.push_back(e.reason);
        }
    }
    if (carriageReturns)
        problems.push_back("Windows line ends");
}

std::string utcStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
    return text;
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
    m_target = m_path;
    struct stat link{};
    if (::lstat(m_path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::canonical(m_path, ec);
        if (ec) {
            // A new store there would replace the link with a file of its own, away from
            // where its owner keeps it.
            std::error_code ignored;
            m_readError = "a symbolic link to " + std::filesystem::read_symlink(m_path, ignored).string() + ", which is not there";
            m_writable = false;
            m_log.write("store: cannot read " + m_path.string() + ": " + m_readError + "; it is left as it is and nothing is written to it");
            return;
        }
        m_target = target;
    }
    removeStaleTemporaries();
    std::string content;
    try {
        bool missing = false;
        content = readWhole(m_path, missing, kMaxBytes);
        if (missing)
            return;
    } catch (const StoreError& e) {
        m_readError = e.reason;
        m_writable = false;
        m_log.write("store: cannot read " + m_path.string() + ": " + e.reason + "; it is left as it is and nothing is written to it");
        return;
    }
    if (content.empty()) {
        // Nothing to lose and nothing to keep a copy of.
        m_log.write("store: " + m_path.string() + ": damaged: an empty file");
        return;
    }
    if (content.size() > kMaxBytes) {
        // Far beyond anything this app writes, and not worth the memory: refused whole, as an
        // unreadable one is, so that nothing in it is lost.
        m_readError = "larger than " + std::to_string(kMaxBytes >> 20) + " MiB (it grew while it was read)";
        m_writable = false;
        m_log.write("store: cannot read " + m_path.string() + ": " + m_readError + "; it is left as it is and nothing is written to it");
        return;
    }
    std::vector<std::string> problems;
    parseStore(content, m_entries, problems);
    if (problems.empty())
        return;

    // Named one by one, up to a point: a file of garbage has no end of bad lines.
    constexpr std::size_t kNamed = 10;
    for (std::size_t i = 0; i < problems.size() && i < kNamed; ++i)
        m_log.write("store: " + m_path.string() + ": damaged: " + problems[i]);
    if (problems.size() > kNamed)
        m_log.write("store: " + m_path.string() + ": damaged: " + std::to_string(problems.size() - kNamed) + " more damaged lines");
    if (!keepDamagedCopy(content)) {
        m_writable = false;
        return;
    }
    m_log.write("store: " + m_path.string() + ": kept " + std::to_string(m_entries.size()) + " entries; the damaged original is " +
                m_damagedCopy.string());
    // Mended now, so the next start neither reads the damage again nor copies it once more.
    save();
}

void FileStore::removeStaleTemporaries()
{
    std::filesystem::path folder = m_target.parent_path();
    if (folder.empty())
        folder = ".";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const std::string prefix = m_target.filename().string() + ".tmp.";
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (!name.starts_with(prefix))
            continue;
        // store.txt.tmp.PID.XXXXXX (store.txt.tmp.PID from writers before the random end).
        pid_t pid = 0;
        const std::string_view digits = name.substr(prefix.size());
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        if (ec != std::errc() || (end != digits.data() + digits.size() && *end != '.') || pid <= 0)
            continue;
        // A writer still running (another instance of the app) is left to finish.
        if (pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH)
            ::unlinkat(::dirfd(dir), e->d_name, 0);
    }
    ::closedir(dir);
}

bool FileStore::keepDamagedCopy(const std::string& content)
{
    // Written whole under a temporary name first and given its own name only then: a kill
    // part way leaves a temporary (removed at the next open), never a copy cut short that
    // looks like the original.
    const std::string folder = m_target.has_parent_path() ? m_target.parent_path().string() : ".";
    std::string error, tmp;
    const int fd = createTemporary(folder, temporaryPrefix(), tmp, error);
    if (fd >= 0) {
        const bool written = writeAllAndSync(fd, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()), error);
        if (::close(fd) != 0 && written)
            error = errnoText(errno);
        if (!error.empty()) {
            ::unlink(tmp.c_str());
        } else {
            const std::string base = m_target.string() + ".damaged-" + utcStamp();
            for (int n = 1; n <= 100; ++n) {
                const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
                const int e = renameNoReplace(tmp, name);
                if (e == EEXIST)
                    continue;
                if (e != 0) {
                    error = errnoText(e);
                    break;
                }
                syncFolder(folder);
                m_damagedCopy = name;
                return true;
            }
            if (error.empty())
                error = "no free name";
            ::unlink(tmp.c_str());
        }
    }
    m_log.write("store: cannot keep a copy of the damaged " + m_path.string() + ": " + error + "; it is left as it is and nothing is written to it");
    return false;
}

std::string FileStore::temporaryPrefix() const
{
    return m_target.filename().string() + ".tmp." + std::to_string(::getpid()) + ".";
}

void FileStore::writeFailed(const std::string& reason)
{
    // Every change rewrites the file: on a full disk each one fails the same way.
    if (reason != m_writeError)
        m_log.write("store: cannot write " + m_path.string() + ": " + reason);
    m_writeError = reason;
}

void FileStore::save()
{
    if (!m_writable) {
        writeFailed((m_readError.empty() ? "its damaged original could not be copied" : "it could not be read (" + m_readError + ")") +
                    std::string(", so it is left as it is"));
        return;
    }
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

        std::filesystem::path folder = m_target.parent_path();
        if (folder.empty())
            folder = ".";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec)
            throw StoreError{ec.message()};

        // Same folder as the target so the rename stays on one filesystem and is atomic; a
        // name nobody can guess or have planted (a link there would take the whole write).
        std::string error;
        fd = createTemporary(folder.string(), temporaryPrefix(), tempPath, error);
        if (fd < 0) {
            tempPath.clear(); // nothing was created, so nothing to remove
            throw StoreError{error};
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
        if (::rename(tempPath.c_str(), m_target.c_str()) != 0)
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
        m_writeError.clear();
    } catch (const StoreError& e) {
        writeFailed(e.reason);
    } catch (const std::exception& e) {
        writeFailed(e.what());
    }
    if (fd >= 0)
        ::close(fd);
    if (!tempPath.empty())
        ::unlink(tempPath.c_str());
}

} // namespace eng::desktop
