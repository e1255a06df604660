#pragma once
// Files and folders on a desktop file system (POSIX). Every write goes to a temporary file
// in the target's folder, is flushed to disk and is then renamed to its name, so a file is
// seen under its name only when complete and a failed write leaves nothing behind.
// Stateless; any thread (picture writes run on a worker).
#include "engine/storage/Files.h"

#include <optional>
#include <string>

namespace eng::desktop {

// What a write does with a symbolic link at its path.
enum class Links {
    Refuse,      // a picture or a recording: the link is left alone and the write refused
    FollowToFile // a settings file kept elsewhere (dotfiles): the file it leads to is replaced;
                 // a link that leads nowhere is refused, never turned into a file
};

// Writes `path` whole, replacing a regular file of that name. Anything else standing at
// `path` (a FIFO, a device, a symbolic link, a folder) is left alone and refused, since a
// rename would put the picture in its place. Errors say why, without the path.
bool writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error,
                         Links links = Links::Refuse);

// A file that is written as it goes (a recording): opened for writing at `path`, new or a
// regular file cut to nothing, never through a link, and never a FIFO or a device (which
// would block or take the bytes); the descriptor (close-on-exec), or -1 with `error` set.
int openForWriting(const std::string& path, std::string& error);

// A new file `folder/PREFIXxxxxxx` of mode 0644 that nobody else can have made or planted
// (O_EXCL, a random end): its descriptor, its path in `path`; -1 with `error` set.
int createTemporary(const std::string& folder, const std::string& prefix, std::string& path, std::string& error);
// Writes all of `bytes` and flushes them to disk; false with `error` set.
bool writeAllAndSync(int fd, std::span<const std::uint8_t> bytes, std::string& error);
// rename() that never replaces: 0, or the errno (EEXIST when `to` is taken).
int renameNoReplace(const std::string& from, const std::string& to);
// Makes a rename in `folder` durable; a folder that cannot be synced only loses that.
void syncFolder(const std::string& folder);

// Writes a new file in `folder` named from `pattern` with "{0}" filled by 1, 2, 3 ...: the
// first name that is free at the moment of the rename, which never replaces a file (so two
// writers can never take the same name). Answers the name chosen.
std::optional<std::string> writeNewFile(const std::string& folder, const std::string& pattern, std::span<const std::uint8_t> bytes,
                                        std::string& error);

// Empty when `path` names nothing yet or a regular file (not through a symbolic link), else
// why a write there is refused ("not a regular file (a FIFO)").
std::string replaceableTarget(const std::string& path);

// `pattern` with "{0}" replaced by n ("{0}" is added before the extension when missing).
std::string fillPattern(const std::string& pattern, int n);

namespace detail {
// Moves `from` to `to` only when `to` names nothing: an exclusive create claims the name, then
// the file is renamed over that claim. Answers 0 or the errno (EEXIST when the name is taken).
// The fallback of a file system without renameat2's no-replace and without hard links.
int renameOverClaim(const std::string& from, const std::string& to);
} // namespace detail

class DesktopFiles final : public Files {
public:
    bool isDirectory(const std::string& path) const override;
    bool createDirectories(const std::string& path, std::string& error) override;
    bool writeFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error) override
    {
        return writeFileAtomically(path, bytes, error);
    }
};

} // namespace eng::desktop
