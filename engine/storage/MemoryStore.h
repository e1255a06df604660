#pragma once
// A KeyValueStore that lives only in memory: simulated and scenario runs use it so that
// nothing touches the disk and every run starts from the defaults. Owned by whoever builds
// the engine; main thread only.
#include "engine/storage/KeyValueStore.h"

#include <functional>
#include <map>
#include <string>

namespace eng {

class MemoryStore final : public KeyValueStore {
public:
    MemoryStore() = default;

    std::optional<int> find(std::string_view key) const override;
    void setInt(std::string_view key, int value) override;
    void clear() override;
    std::vector<std::pair<std::string, int>> entries() const override;

private:
    // std::less<> so lookups by string_view need no temporary string.
    std::map<std::string, int, std::less<>> m_entries;
};

} // namespace eng
