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
    // Loads `file` now; a missing file is an empty store, an unreadable one is logged and ignored.
    FileStore(std::filesystem::path file, eng::Log& log);

    FileStore(const FileStore&) = delete;
    FileStore& operator=(const FileStore&) = delete;

    std::optional<int> find(std::string_view key) const override;
    void setInt(std::string_view key, int value) override;
    void clear() override;
    std::vector<std::pair<std::string, int>> entries() const override;

    // $XDG_DATA_HOME/moonvale-ar/store.txt, else $HOME/.local/share/moonvale-ar/store.txt,
    // else ./moonvale-ar-store.txt.
    static std::filesystem::path defaultPath();

private:
    void load();
    void save();

    std::filesystem::path m_path;
    eng::Log& m_log;
    // std::less<> so lookups by string_view need no temporary string.
    std::map<std::string, int, std::less<>> m_entries;
};

} // namespace eng::desktop
