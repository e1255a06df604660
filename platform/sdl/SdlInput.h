#pragma once
// Input from the desktop window, as a phone would give it: the left mouse button is the
// first touch (finger id 0); a touch screen gives real touches, each finger with the
// smallest free id; Escape and Backspace are the back key. Positions are converted from
// window pixels to the phone's screen pixels (origin bottom-left) through the renderer's
// letterbox. A press and release that both happen between two frames still show as held for
// one frame. Besides the app's input it reports what the desktop's own controls need: keys
// held and pressed (by SDL's lower-case key names: "w", "left", "f1", "left shift"), mouse
// drags that turn the camera (right button, or left button with Ctrl), and a request to
// close. Owned by the desktop runner; main thread only.
#include "engine/input/Input.h"
#include "engine/input/Presses.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace eng::sdl {

class SdlRenderer;

// How the window's pixels map to the phone's screen pixels, and the window's size.
struct WindowMapping {
    std::function<Vec2(float x, float y)> toScreen;
    std::function<Vec2()> windowSize;
};

class SdlInput final : public InputSource {
public:
    SdlInput(WindowMapping mapping, RuntimePlatform platform) : m_mapping(std::move(mapping)), m_platform(platform) {}
    // The mapping of the renderer's window (its letterbox).
    static WindowMapping mappingOf(const SdlRenderer& window);

    // Reads every event waiting in SDL's queue.
    void poll();
    // Blocks until an event is waiting (left for poll) or `milliseconds` have passed.
    static void waitForEvent(int milliseconds);

    InputSample sample() override;
    RuntimePlatform platform() const override { return m_platform; }

    bool quitRequested() const { return m_quit; }
    const std::set<std::string>& keysHeld() const { return m_keysHeld; }
    // Keys that went down since the last call (no auto-repeat).
    std::vector<std::string> takeKeysPressed();
    // Window pixels the camera-turning drag moved since the last call.
    Vec2 takeTurnDrag();
    // The window was resized or uncovered since the last call: the frame needs showing again.
    bool takeExposed();

private:
    Vec2 fromWindow(float x, float y) const;

    WindowMapping m_mapping;
    RuntimePlatform m_platform;
    HeldPress m_mouse;
    Vec2 m_mousePosition;
    bool m_mouseReported = false;
    Vec2 m_mouseLast;
    bool m_turning = false;
    Vec2 m_turnDrag;
    HeldPress m_back;
    FingerPresses<std::int64_t> m_fingers; // by SDL finger id
    std::set<std::string> m_keysHeld;
    std::vector<std::string> m_keysPressed;
    bool m_quit = false;
    bool m_exposed = false;
};

} // namespace eng::sdl
