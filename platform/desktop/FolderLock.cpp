#include "platform/desktop/FolderLock.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace eng::desktop {

std::unique_ptr<FolderLock> FolderLock::acquire(const std::filesystem::path& folder, std::string& error)
{
    const std::filesystem::path file = folder / "lock";
    // Never through a link, and not a FIFO (O_NONBLOCK); close-on-exec, so that the browser
    // the app starts does not go on holding the folder after the app has ended.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot lock " + file.string() + ": " + (errno == ELOOP ? "it is a symbolic link" : std::strerror(errno));
        return nullptr;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "cannot lock " + file.string() + ": not a regular file";
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        std::string holder;
        char text[32] = {};
        const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        int pid = 0;
        if (n > 0 && std::from_chars(text, text + n, pid).ec == std::errc() && pid > 0)
            holder = " (process " + std::to_string(pid) + ")";
        ::close(fd);
        error = e == EWOULDBLOCK ? "the data folder " + folder.string() + " is in use by another moonvale-ar" + holder
                                 : "cannot lock " + file.string() + ": " + std::strerror(e);
        return nullptr;
    }
    // Who holds it, for the message of the next one that tries.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, pid.data(), pid.size(), 0);
    return std::unique_ptr<FolderLock>(new FolderLock(fd));
}

FolderLock::~FolderLock()
{
    ::close(m_fd);
}

} // namespace eng::desktop
