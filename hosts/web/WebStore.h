#pragma once
// The app's store in the browser: the desktop's file store (platform/desktop/FileStore, the
// same text, the same mending of a damaged file and the copy of its original) on the
// module's in-memory files, whose data folder the page filled from IndexedDB before the
// module started; every change writes the folder's files whole back to IndexedDB in one
// transaction, so a tab closed at any moment keeps the old store or the new one. Owned by
// the web host; main thread only.
#include "engine/core/Log.h"
#include "engine/storage/KeyValueStore.h"
#include "platform/desktop/FileStore.h"

#include <string>

namespace web {

class WebStore final : public eng::KeyValueStore {
public:
    WebStore(std::string folder, eng::Log& log);

    std::optional<int> find(std::string_view key) const override { return m_file.find(key); }
    void setInt(std::string_view key, int value) override;
    void clear() override;
    std::vector<std::pair<std::string, int>> entries() const override { return m_file.entries(); }

    const std::string& readError() const { return m_file.readError(); }

private:
    std::string m_folder;
    eng::desktop::FileStore m_file;
};

} // namespace web
