#include "engine/core/Log.h"

#include "engine/core/Text.h"
#include <cstdio>

namespace eng {

void Log::write(std::string_view text)
{
    // One line, whatever it quotes.
    const std::string line = escapeControls(text);
    if (m_echo)
        std::fprintf(stderr, "%s\n", line.c_str());
    for (auto& listener : m_listeners)
        listener(line);
}

} // namespace eng
