/*
 * Collects pointer and back events as they come and turns them into one sample per call. Positions
 * are converted on arrival, so a later resize does not move them.
 */
#include "hosts/web/WebInput.h"

#include <algorithm>

namespace web {

void WebInput::pointer(PointerEvent e, int pointerId, float cssX, float cssY)
{
    const eng::Vec2 at = m_toScreen(cssX, cssY);
    switch (e) {
    case PointerEvent::Down:
        m_fingers.down(pointerId, at);
        // A held primary keeps its role: with 5 down, 7 does not replace it. Once 5 is up, the
        // next press takes over, even if 7 is still held.
        if (m_primary < 0 || !m_fingers.held(m_primary))
            m_primary = pointerId;
        break;
    case PointerEvent::Move:
        m_fingers.moved(pointerId, at);
        break;
    case PointerEvent::Up:
        m_fingers.up(pointerId, at);
        break;
    }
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
    m_fingers.sample(s.touches, [this, &s](int pointerId, const eng::Touch& t, bool held) {
        if (pointerId == m_primary) {
            s.pointerHeld = held;
            // Remembered across samples, so the pointer stays where it was last seen after
            // release.
            m_primaryPosition = t.position;
        }
    });
    s.pointerPosition = m_primaryPosition;
    std::sort(s.touches.begin(), s.touches.end(), [](const eng::Touch& a, const eng::Touch& b) { return a.fingerId < b.fingerId; });
    s.backHeld = m_back.take();
    return s;
}

} // namespace web
