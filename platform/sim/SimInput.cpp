/*
 * Turns the scripted pointer into one touch, its phase found by comparing with the previous
 * sample, so sample must run once a frame.
 */
#include "platform/sim/SimInput.h"

namespace sim {

eng::InputSample SimInput::sample()
{
    eng::InputSample s;
    s.pointerHeld = m_held;
    s.pointerPosition = m_position;
    s.backHeld = m_back;
    // The first sample after a release still needs a touch, to carry Ended.
    if (m_held || m_wasHeld) {
        eng::Touch t;
        t.fingerId = 0;
        t.position = m_position;
        if (!m_held)
            t.phase = eng::TouchPhase::Ended;
        else if (!m_wasHeld)
            t.phase = eng::TouchPhase::Began;
        else
            t.phase = m_position == m_lastPosition ? eng::TouchPhase::Stationary : eng::TouchPhase::Moved;
        s.touches.push_back(t);
    }
    m_wasHeld = m_held;
    m_lastPosition = m_position;
    return s;
}

} // namespace sim
