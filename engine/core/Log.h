#pragma once
// The engine log: plain diagnostic lines. Owned by the Engine; main thread only.
// Listeners (the scenario runner's effect recorder, the desktop console) see every line.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class Log {
public:
    using Listener = std::function<void(std::string_view line)>;

    void write(std::string_view line);
    void addListener(Listener listener) { m_listeners.push_back(std::move(listener)); }

    // Lines also go to standard error when set (desktop runs; off in scenario runs).
    void setEcho(bool echo) { m_echo = echo; }

private:
    std::vector<Listener> m_listeners;
    bool m_echo = false;
};

} // namespace eng
