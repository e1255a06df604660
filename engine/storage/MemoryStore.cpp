/*
 * Keeps the integers in an ordered map, so entries() returns a copy already sorted by key.
 */
#include "engine/storage/MemoryStore.h"

namespace eng {

std::optional<int> MemoryStore::find(std::string_view key) const
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return std::nullopt;
    return it->second;
}

void MemoryStore::setInt(std::string_view key, int value)
{
    // Looks the key up first, so that a string is built only for a new entry.
    auto it = m_entries.find(key);
    if (it != m_entries.end())
        it->second = value;
    else
        m_entries.emplace(std::string(key), value);
}

void MemoryStore::clear()
{
    m_entries.clear();
}

std::vector<std::pair<std::string, int>> MemoryStore::entries() const
{
    return {m_entries.begin(), m_entries.end()};
}

} // namespace eng
