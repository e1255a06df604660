#pragma once
// Files and folders on a desktop file system (POSIX). Every write goes to a temporary file
// in the target's folder, is flushed to disk and is then renamed to its name, so a file is
// seen under its name only when complete and a failed write leaves nothing behind.
// Stateless; any thread (picture writes run on a worker).
#include "engine/storage/Files.h"

#include <optional>
#include <string>

namespace eng::desktop {

// Writes `path` whole, replacing a regular file of that name. Anything else standing at
// `path` (a FIFO, a device, a symbolic link, a folder) is left alone and refused, since a
// rename would put the picture in its place. Errors say why, without the path.
bool writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error);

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
