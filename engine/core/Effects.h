#pragma once
// Effects: one line for each thing the app did that a user or a peer could notice (a sound,
// a page opened, a file written). The scenario runner records them; other runs ignore them.
// Owned by the runner; main thread only.
#include <functional>
#include <string>
#include <string_view>

namespace eng {

class Effects {
public:
    using Sink = std::function<void(std::string_view)>;
    void setSink(Sink sink) { m_sink = std::move(sink); }
    void emit(std::string_view effect) const
    {
        if (m_sink)
            m_sink(effect);
    }

private:
    Sink m_sink;
};

} // namespace eng
