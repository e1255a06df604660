/*
 * Keeps the previous held state before storing the new sample, so pointer edges compare
 * consecutive calls.
 */
#include "engine/input/Input.h"

namespace eng {

void Input::advance(const InputSample& s, RuntimePlatform platform)
{
    m_wasHeld = m_held;
    m_held = s.pointerHeld;
    m_position = s.pointerPosition;
    m_touches = s.touches;
    m_back = s.backHeld;
    m_platform = platform;
}

} // namespace eng
