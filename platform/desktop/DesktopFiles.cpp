/*
 * Writes files so that a crash or a failure does not leave a half-written one under its final
 * name. The bytes go to a temporary file in the target's own folder, since a rename cannot cross
 * file systems; they are flushed, the file is renamed into place and the folder is flushed after
 * it. writeFileAtomically() replaces a file this way, while writeNewFile() takes the first free
 * number and replaces nothing. openForWriting() stands apart: it empties the file in place and
 * returns a descriptor. Failures put a text in `error`, and the temporary file is removed.
 */
#include "platform/desktop/DesktopFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace eng::desktop {

namespace {

std::string errnoText(int e) { return std::strerror(e); }

// A bare name such as "a.txt" has no parent part and gives ".", so that a path built from the
// result stays in the current folder.
std::string parentOf(const std::string& path)
{
    const std::string p = std::filesystem::path(path).parent_path().string();
    return p.empty() ? "." : p;
}

// A complete, flushed temporary file in `folder`; its path in `tmp`.
bool writeTemporary(const std::string& folder, const std::string& prefix, std::span<const std::uint8_t> bytes, std::string& tmp,
                    std::string& error)
{
    // Kept apart from `tmp`, which is set on success alone; from then on the caller must rename or
    // remove the file.
    std::string name;
    const int fd = createTemporary(folder, prefix, name, error);
    if (fd < 0)
        return false;
    if (!writeAllAndSync(fd, bytes, error)) {
        ::close(fd);
        ::unlink(name.c_str());
        return false;
    }
    // Some file systems report a failed write only at close, so the file counts as complete after
    // this.
    if (::close(fd) != 0) {
        error = errnoText(errno);
        ::unlink(name.c_str());
        return false;
    }
    tmp = std::move(name);
    return true;
}

const char* kindOf(mode_t mode)
{
    return S_ISLNK(mode)                    ? "a symbolic link"
           : S_ISFIFO(mode)                 ? "a FIFO"
           : S_ISDIR(mode)                  ? "a folder"
           : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
           : S_ISSOCK(mode)                 ? "a socket"
                                            : "not a file";
}

} // namespace

// A rename changes the folder, not the file, so the new name survives a crash only once the folder
// is flushed. This is a best effort: by then the file is in place, and a failure is not reported.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

int createTemporary(const std::string& folder, const std::string& prefix, std::string& path, std::string& error)
{
    std::string name = folder + "/" + prefix + "XXXXXX";
    // Replaces the six X's inside `name` with a unique ending and creates the file for its owner
    // alone, hence the change of mode after it. The caller owns the descriptor.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errnoText(errno);
        return -1;
    }
    ::fchmod(fd, 0644);
    path = std::move(name);
    return fd;
}

// Leaves the descriptor open in every case; closing it is the caller's part. Empty input is just
// flushed.
bool writeAllAndSync(int fd, std::span<const std::uint8_t> bytes, std::string& error)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errnoText(errno);
            return false;
        }
        // One write may take less than it was given: if 4096 of 10000 bytes go out, the next round
        // offers the remaining 5904.
        done += std::size_t(n);
    }
    if (::fsync(fd) != 0) {
        error = errnoText(errno);
        return false;
    }
    return true;
}

// rename that fails with EEXIST instead of replacing. Where the C library has no renameat2 or
// the file system refuses it, a hard link takes the name (link never replaces); where there are
// no hard links either (EMLINK, EPERM: WebAssembly's file systems, some network ones), an
// exclusive create claims the name first and the complete file is renamed over that empty claim
// of our own, so no other file is ever replaced and the name never shows a part-written one.
int renameNoReplace(const std::string& from, const std::string& to)
{
#if defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two mean that the kernel or the file system does not offer the call. Anything else,
    // EEXIST above all, is the final answer.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    // For a moment the file has both names, and both show the complete content.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno != EMLINK && errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    return detail::renameOverClaim(from, to);
}

int openForWriting(const std::string& path, std::string& error)
{
    if (std::string why = replaceableTarget(path); !why.empty()) {
        error = std::move(why);
        return -1;
    }
    // O_NOFOLLOW and O_NONBLOCK for what appears between the look and the open: a link is
    // refused (ELOOP), a FIFO does not hold the open up, and the check below refuses it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno == ELOOP ? "not a regular file (a symbolic link)" : errno == ENXIO ? "not a regular file (a FIFO)" : errnoText(errno);
        return -1;
    }
    struct stat st{};
    // A FIFO that has a reader opens without an error, so the kind is checked on the descriptor
    // itself, which can no longer change.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = std::string("not a regular file (") + kindOf(st.st_mode) + ")";
        ::close(fd);
        return -1;
    }
    // Emptied only now, without O_TRUNC in the open, so nothing is cut before its kind is known.
    // F_SETFL with 0 takes O_NONBLOCK off again, and the caller's writes block as usual.
    if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, 0) != 0) {
        error = errnoText(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

int detail::renameOverClaim(const std::string& from, const std::string& to)
{
    // O_EXCL fails with EEXIST if anything has the name, even a link that leads nowhere.
    const int claim = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (claim < 0)
        return errno;
    ::close(claim);
    if (::rename(from.c_str(), to.c_str()) != 0) {
        // Saved first, since removing the claim may change errno.
        const int e = errno;
        ::unlink(to.c_str());
        return e;
    }
    return 0;
}

// An empty result means that the name is free or holds a regular file. lstat looks at a link
// itself, so a link is refused even when it leads to a regular file.
std::string replaceableTarget(const std::string& path)
{
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? std::string() : errnoText(errno);
    if (S_ISREG(st.st_mode))
        return {};
    return std::string("not a regular file (") + kindOf(st.st_mode) + ")";
}

bool writeFileAtomically(const std::string& given, std::span<const std::uint8_t> bytes, std::string& error, Links links)
{
    std::string path = given;
    struct stat link{};
    if (links == Links::FollowToFile && ::lstat(given.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code ec;
        // Follows the whole chain of links, so the temporary file and the rename happen in the
        // real file's folder and the link stays a link. Without FollowToFile a link is refused
        // just below.
        const std::filesystem::path target = std::filesystem::canonical(given, ec);
        if (ec) {
            std::error_code ignored;
            error = "a symbolic link to " + std::filesystem::read_symlink(given, ignored).string() + ", which is not there; it is left as it is";
            return false;
        }
        path = target.string();
    }
    if (std::string why = replaceableTarget(path); !why.empty()) {
        error = std::move(why);
        return false;
    }
    const std::string folder = parentOf(path);
    std::string tmp;
    // For "/a/b.txt" the temporary file is "/a/.b.txt." and six random characters, hidden from
    // plain listings.
    if (!writeTemporary(folder, "." + std::filesystem::path(path).filename().string() + ".", bytes, tmp, error))
        return false;
    // Once more, for what appeared while the file was written; a new name is taken only
    // while it is still free.
    if (std::string why = replaceableTarget(path); !why.empty()) {
        error = std::move(why);
        ::unlink(tmp.c_str());
        return false;
    }
    struct stat st{};
    // The name is free, so it is taken without replacing; a file that appears after this look
    // gives EEXIST and is kept.
    if (::lstat(path.c_str(), &st) != 0) {
        if (const int e = renameNoReplace(tmp, path); e != 0) {
            ::unlink(tmp.c_str());
            error = e == EEXIST ? "another file took this name while it was written" : errnoText(e);
            return false;
        }
        syncFolder(folder);
        return true;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        error = errnoText(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    syncFolder(folder);
    return true;
}

// Puts the number at the first {0}, or before the extension when there is none: with 3, "shot.png"
// becomes "shot_{0}.png" and then "shot_3.png". A leading dot starts no extension, so ".shot"
// gives ".shot_3".
std::string fillPattern(const std::string& pattern, int n)
{
    std::string p = pattern;
    std::size_t at = p.find("{0}");
    if (at == std::string::npos) {
        const std::size_t dot = p.rfind('.');
        at = dot == std::string::npos || dot == 0 ? p.size() : dot;
        p.insert(at, "_{0}");
        ++at;
    }
    return p.replace(at, 3, std::to_string(n));
}

// Returns the name without its folder. The bytes are written once, and the same temporary file is
// then offered to one name after another.
std::optional<std::string> writeNewFile(const std::string& folder, const std::string& pattern, std::span<const std::uint8_t> bytes,
                                        std::string& error)
{
    std::string tmp;
    if (!writeTemporary(folder, ".picture.", bytes, tmp, error))
        return std::nullopt;
    for (int n = 1; n <= 1000000; ++n) {
        const std::string name = fillPattern(pattern, n);
        // Trying the name is also the test for whether it is free, so two programs cannot both
        // take one number. If 1 and 2 exist, two EEXIST answers lead to 3.
        const int e = renameNoReplace(tmp, folder + "/" + name);
        if (e == 0) {
            syncFolder(folder);
            return name;
        }
        if (e != EEXIST) {
            error = errnoText(e);
            ::unlink(tmp.c_str());
            return std::nullopt;
        }
    }
    ::unlink(tmp.c_str());
    error = "no free file name";
    return std::nullopt;
}

bool DesktopFiles::isDirectory(const std::string& path) const
{
    struct stat st{};
    // stat follows links, so a link to a folder counts as one; a path that cannot be looked up
    // gives false.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DesktopFiles::createDirectories(const std::string& path, std::string& error)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    // Success is confirmed by looking at the path itself, so true means that a folder is there,
    // whether it was made now or earlier.
    if (!isDirectory(path)) {
        error = "Not a directory";
        return false;
    }
    return true;
}

} // namespace eng::desktop
