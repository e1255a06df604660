#pragma once
// The app's key-value store as the runners give it: every write goes to the inner store and
// becomes the effect "store KEY VALUE"; presets made by the runner go to the inner store
// directly and are not effects. Owned by a runner; main thread only.
#include "engine/core/Effects.h"
#include "engine/storage/KeyValueStore.h"

#include <fmt/format.h>

namespace runner {

class RecordingStore final : public eng::KeyValueStore {
public:
    RecordingStore(eng::KeyValueStore& inner, const eng::Effects& effects) : m_inner(inner), m_effects(effects) {}
    std::optional<int> find(std::string_view key) const override { return m_inner.find(key); }
    void setInt(std::string_view key, int value) override
    {
        m_inner.setInt(key, value);
        m_effects.emit(fmt::format("store {} {}", key, value));
    }
    void clear() override { m_inner.clear(); }
    std::vector<std::pair<std::string, int>> entries() const override { return m_inner.entries(); }

private:
    eng::KeyValueStore& m_inner;
    const eng::Effects& m_effects;
};

} // namespace runner
