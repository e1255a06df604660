#include "hosts/web/WebInput.h"

#include <algorithm>

namespace web {

namespace {
eng::TouchPhase phaseOf(bool held, bool wasHeld, eng::Vec2 at, eng::Vec2 before)
{
    if (!held)
        return eng::TouchPhase::Ended;
    if (!wasHeld)
        return eng::TouchPhase::Began;
    return at == before ? eng::TouchPhase::Stationary : eng::TouchPhase::Moved;
}
} // namespace

int WebInput::freeFingerId() const
{
    for (int id = 0;; ++id)
        if (std::none_of(m_fingers.begin(), m_fingers.end(), [id](const auto& f) { return f.second.id == id && f.second.hold.down; }))
            return id;
}

void WebInput::pointer(PointerEvent e, int pointerId, float cssX, float cssY)
{
    const eng::Vec2 at = m_toScreen(cssX, cssY);
    auto it = m_fingers.find(pointerId);
    if (e == PointerEvent::Down) {
        if (it == m_fingers.end() || !it->second.hold.down) {
            Finger f;
            f.id = freeFingerId();
            f.lastPosition = at;
            it = m_fingers.insert_or_assign(pointerId, f).first;
        }
        it->second.hold.press();
        it->second.position = at;
        if (m_primary < 0 || !m_fingers.count(m_primary) || !m_fingers[m_primary].hold.down)
            m_primary = pointerId;
        return;
    }
    if (it == m_fingers.end() || !it->second.hold.down)
        return; // a mouse moving with no button held
    it->second.position = at;
    if (e == PointerEvent::Up)
        it->second.hold.release();
}

void WebInput::back(bool down)
{
    if (down)
        m_back.press();
    else
        m_back.release();
}

eng::InputSample WebInput::sample()
{
    eng::InputSample s;
    for (auto it = m_fingers.begin(); it != m_fingers.end();) {
        Finger& f = it->second;
        const bool held = f.hold.take();
        if (held || f.reported)
            s.touches.push_back({f.id, f.position, phaseOf(held, f.reported, f.position, f.lastPosition)});
        if (it->first == m_primary) {
            s.pointerHeld = held;
            m_primaryPosition = f.position;
        }
        f.reported = held;
        f.lastPosition = f.position;
        if (!held && !f.hold.down)
            it = m_fingers.erase(it);
        else
            ++it;
    }
    s.pointerPosition = m_primaryPosition;
    std::sort(s.touches.begin(), s.touches.end(), [](const eng::Touch& a, const eng::Touch& b) { return a.fingerId < b.fingerId; });
    s.backHeld = m_back.take();
    return s;
}

} // namespace web
