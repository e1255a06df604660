#pragma once
// Persistent integers under text keys: the app's only state that outlives a run.
// Backends: an in-memory store for simulated runs and a crash-safe file store on the desktop.
// Main thread only.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace eng {

class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    virtual std::optional<int> find(std::string_view key) const = 0;
    // Writes the value; a persistent backend has it on disk, whole, when this returns.
    virtual void setInt(std::string_view key, int value) = 0;
    virtual void clear() = 0;
    // Every entry, sorted by key.
    virtual std::vector<std::pair<std::string, int>> entries() const = 0;

    int getInt(std::string_view key, int fallback = 0) const { return find(key).value_or(fallback); }
    bool has(std::string_view key) const { return find(key).has_value(); }
};

} // namespace eng
