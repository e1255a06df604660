#pragma once
// Holds the app's data folder for one running instance: a second instance on the same folder
// would rewrite the store from its own memory and lose the first one's values, so it is told
// who holds the folder and does not start. An advisory lock (flock) on the folder's `lock`
// file, which the kernel releases when the holder ends however it ends, so a crash never
// leaves the folder held. Owned by the desktop host for the whole session; main thread.
#include <filesystem>
#include <memory>
#include <string>

namespace eng::desktop {

class FolderLock {
public:
    // The folder held, or null with `error` saying why: "held by another moonvale-ar (process
    // 1234)", or why the lock file cannot be made.
    static std::unique_ptr<FolderLock> acquire(const std::filesystem::path& folder, std::string& error);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    explicit FolderLock(int fd) : m_fd(fd) {}
    int m_fd;
};

} // namespace eng::desktop
