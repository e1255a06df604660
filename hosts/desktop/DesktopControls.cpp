/*
 * Moves the simulated AR camera by one frame of held keys and mouse drag, and holds the key tests
 * and text for the help overlay. CameraRig::update turns first, then walks along the new heading,
 * and finally has the room limit the position.
 */
#include "hosts/desktop/DesktopControls.h"

#include "platform/sim/SimRoom.h"

#include <algorithm>

namespace runner {

namespace {

// Where a person holding the phone stands when the app starts: the AR camera's place in
// the scene, facing the far wall and the table.
constexpr eng::Vec3 kStart{0, 1.4f, 0};
constexpr float kWallMargin = 0.25f;

bool held(const ControlInput& in, const char* key) { return in.keysHeld.count(key) != 0; }

// Opposite keys held together cancel out to 0.
float axis(const ControlInput& in, const char* minus, const char* plus)
{
    return (held(in, plus) ? 1.0f : 0.0f) - (held(in, minus) ? 1.0f : 0.0f);
}

} // namespace

CameraRig::CameraRig() { reset(); }

void CameraRig::reset()
{
    m_position = kStart;
    m_yaw = 0;
    m_pitch = 0;
}

void CameraRig::update(const ControlInput& in, double dt)
{
    const float t = static_cast<float>(dt);
    const float fast = held(in, "left shift") || held(in, "right shift") ? kFastFactor : 1.0f;
    // Key turning scales with the frame's time; a drag is already a distance, so 50 pixels turn 10
    // degrees at any frame rate.
    m_yaw += (axis(in, "left", "right") * kTurnSpeed * fast * t) + in.turnDrag.x * kDragDegrees;
    m_pitch += (axis(in, "up", "down") * kTurnSpeed * fast * t) + in.turnDrag.y * kDragDegrees;
    m_yaw = eng::wrapDegrees(m_yaw);
    // Yaw wraps round, while pitch stops at 80 degrees either way, short of straight up or down.
    m_pitch = std::clamp(m_pitch, -kMaxPitch, kMaxPitch);
    // Walking follows the heading; +90 of yaw turns forward (0,0,1) to (1,0,0).
    const float yaw = m_yaw * eng::kDegToRad;
    // Pitch is left out, so looking down while walking doesn't sink the camera; only Q and E
    // change its height.
    const eng::Vec3 forward{std::sin(yaw), 0, std::cos(yaw)};
    const eng::Vec3 right{std::cos(yaw), 0, -std::sin(yaw)};
    const eng::Vec3 move = forward * axis(in, "s", "w") + right * axis(in, "a", "d") + eng::Vec3{0, 1, 0} * axis(in, "q", "e");
    m_position = sim::SimRoom::standard().keepInside(m_position + move * (kWalkSpeed * fast * t), kWallMargin);
}

bool isHelpKey(const std::string& key) { return key == "h" || key == "f1"; }
bool isResetKey(const std::string& key) { return key == "r"; }

const std::vector<std::string>& helpLines()
{
    // Written by hand: a key changed in the functions above must be changed here too.
    static const std::vector<std::string> lines = {
        "Moonvale AR on the desktop",
        "",
        "Left mouse button: your finger",
        "A touch screen: real touches",
        "Escape, Backspace: the back key",
        "",
        "The AR camera in the room:",
        "W, A, S, D: walk",
        "Q, E: down, up",
        "Arrow keys: turn, look up, down",
        "Right-drag, Ctrl+drag: turn",
        "Shift: faster",
        "R: back to the start",
        "",
        "H, F1: show or hide this help",
    };
    return lines;
}

} // namespace runner
