#pragma once
// Scripted input: the scenario moves one pointer (the first touch, finger id 0) and the back
// key; each frame samples the state the script left. Owned by the runner; main thread only.
#include "engine/input/Input.h"

namespace sim {

class SimInput final : public eng::InputSource {
public:
    eng::InputSample sample() override;
    eng::RuntimePlatform platform() const override { return m_platform; }

    void setPlatform(eng::RuntimePlatform p) { m_platform = p; }
    void press(eng::Vec2 p) { m_held = true; m_position = p; }
    void move(eng::Vec2 p) { m_position = p; }
    void release() { m_held = false; }
    void setBack(bool held) { m_back = held; }
    bool held() const { return m_held; }
    eng::Vec2 position() const { return m_position; }

private:
    eng::RuntimePlatform m_platform = eng::RuntimePlatform::Android;
    bool m_held = false;
    bool m_back = false;
    eng::Vec2 m_position;
    bool m_wasHeld = false;
    eng::Vec2 m_lastPosition;
};

} // namespace sim
