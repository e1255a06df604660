#pragma once
// The desktop's own controls, beside the app's input: walking the simulated AR camera
// through the room with keys and turning it with a mouse drag, the help overlay that lists
// them, and a reset. Keys are named as SDL names them in lower case ("w", "left",
// "left shift"), whether they come from the window or from a desktop input script. Owned by
// the desktop runner; main thread only.
#include "engine/math/Math.h"

#include <set>
#include <string>
#include <vector>

namespace runner {

// What the person did with the desktop's controls since the last frame.
struct ControlInput {
    std::set<std::string> keysHeld;
    std::vector<std::string> keysPressed; // went down since the last frame
    eng::Vec2 turnDrag;                   // window pixels of a camera-turning drag
};

// The AR camera as the person moves it: a position and a heading (yaw, about y) with a
// pitch (about x; positive looks down), kept inside the room.
class CameraRig {
public:
    static constexpr float kWalkSpeed = 1.2f;       // metres a second
    static constexpr float kTurnSpeed = 75;         // degrees a second
    static constexpr float kFastFactor = 3;         // with Shift
    static constexpr float kDragDegrees = 0.2f;     // per window pixel
    static constexpr float kMaxPitch = 80;

    CameraRig();

    // One frame of `dt` seconds of held keys and drags.
    void update(const ControlInput& input, double dt);
    void reset();

    eng::Vec3 position() const { return m_position; }
    // Euler degrees in the engine's convention: (pitch, yaw, 0).
    eng::Vec3 euler() const { return {m_pitch, m_yaw, 0}; }

private:
    eng::Vec3 m_position;
    float m_yaw = 0, m_pitch = 0;
};

// Whether a key press toggles the help overlay (H or F1) or resets the camera (R).
bool isHelpKey(const std::string& key);
bool isResetKey(const std::string& key);

// The help overlay's lines.
const std::vector<std::string>& helpLines();

} // namespace runner
