#pragma once
// The input of one frame: the primary pointer (on a phone the first touch), all touches with
// their finger ids, the back key and the platform the app runs on. A backend (scripted
// or a window) fills the next frame's state; the scene reads it from step 2 of a frame on.
// Main thread only.
#include "engine/math/Math.h"

#include <vector>

namespace eng {

enum class RuntimePlatform { Android, Desktop };

enum class TouchPhase { Began, Moved, Stationary, Ended };

struct Touch {
    int fingerId = 0;
    Vec2 position;
    TouchPhase phase = TouchPhase::Began;
};

// What a backend reports: the raw state, from which the frame's edges are derived.
struct InputSample {
    bool pointerHeld = false;
    Vec2 pointerPosition;
    std::vector<Touch> touches; // touches down now or lifted since the last sample
    bool backHeld = false;
};

class InputSource {
public:
    virtual ~InputSource() = default;
    // The state for the frame about to run.
    virtual InputSample sample() = 0;
    virtual RuntimePlatform platform() const = 0;
};

class Input {
public:
    void advance(const InputSample& s, RuntimePlatform platform);

    bool pointerDown() const { return m_held && !m_wasHeld; } // went down this frame
    bool pointerHeld() const { return m_held; }
    bool pointerUp() const { return !m_held && m_wasHeld; }   // went up this frame
    Vec2 pointerPosition() const { return m_position; }
    const std::vector<Touch>& touches() const { return m_touches; }
    bool backHeld() const { return m_back; }
    RuntimePlatform platform() const { return m_platform; }

private:
    bool m_held = false;
    bool m_wasHeld = false;
    Vec2 m_position;
    std::vector<Touch> m_touches;
    bool m_back = false;
    RuntimePlatform m_platform = RuntimePlatform::Android;
};

} // namespace eng
