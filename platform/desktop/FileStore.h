#pragma once
// The desktop KeyValueStore: entries live in memory and every change rewrites one text file
// through a temporary file and a rename, so a crash or kill at any instant leaves either the
// old file or the new one, never a mix. Owned by the desktop platform; main thread only.
// Failures are reported on the engine log, never thrown: losing persistence must not stop the app.
#include "engine/core/Log.h"
#include "engine/storage/KeyValueStore.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace eng::desktop {

class FileStore final : public KeyValueStore {
public:
    // Loads `file` now; a missing file is an empty store. A damaged file (a line that does
    // not read, Windows line ends, a cut-short end, another header) keeps every entry that
    // reads; each dropped line is named in the log, and the original is copied whole to
    // FILE.damaged-DATE before the mended store is written over it. A file that cannot be
    // read at all (permission denied, a folder, over kMaxBytes) is never written: see
    // readError(). Temporary files of writers that were killed are removed. Two stores on
    // one file would each write over the other's values: see FolderLock. A `file` that is a
    // symbolic link (a store kept with one's dotfiles) is read and written where it leads, the
    // link kept; one that leads nowhere is not read and never written (readError()).
    FileStore(std::filesystem::path file, eng::Log& log);

    static constexpr std::size_t kMaxBytes = 64u << 20;

    FileStore(const FileStore&) = delete;
    FileStore& operator=(const FileStore&) = delete;

    std::optional<int> find(std::string_view key) const override;
    void setInt(std::string_view key, int value) override;
    void clear() override;
    std::vector<std::pair<std::string, int>> entries() const override;

    // $XDG_DATA_HOME/moonvale-ar/store.txt, else $HOME/.local/share/moonvale-ar/store.txt,
    // else ./moonvale-ar-store.txt.
    static std::filesystem::path defaultPath();

    // Why the file could not be read, for a reason other than damage; empty when it could.
    const std::string& readError() const { return m_readError; }
    // Why the last write failed (the file is behind what is in memory); empty once one has
    // worked. A failure is logged once, not again while writes fail for the same reason.
    const std::string& writeError() const { return m_writeError; }
    // The copy of a damaged file, when one was made at this open.
    const std::filesystem::path& damagedCopy() const { return m_damagedCopy; }

private:
    void load();
    void save();
    void writeFailed(const std::string& reason);
    void removeStaleTemporaries();
    bool keepDamagedCopy(const std::string& content);
    // store.txt.tmp.PID.: every temporary of this process starts so (see removeStaleTemporaries).
    std::string temporaryPrefix() const;

    std::filesystem::path m_path;   // as given, for the messages
    std::filesystem::path m_target; // what is written: m_path, or where its link leads
    eng::Log& m_log;
    // std::less<> so lookups by string_view need no temporary string.
    std::map<std::string, int, std::less<>> m_entries;
    std::string m_readError;
    std::string m_writeError;
    std::filesystem::path m_damagedCopy;
    // Off while the file on disk holds something this store must not write over.
    bool m_writable = true;
};

} // namespace eng::desktop
