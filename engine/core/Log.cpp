#include "engine/core/Log.h"

#include <cstdio>

namespace eng {

void Log::write(std::string_view line)
{
    if (m_echo)
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    for (auto& listener : m_listeners)
        listener(line);
}

} // namespace eng
