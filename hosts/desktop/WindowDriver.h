#pragma once
// The window as a desktop session's driver: frames paced in real time at 60 a second (the
// host's pacing: the session itself never waits), fewer while the screen is still, input from SDL. Main thread only.
#include "hosts/desktop/DesktopDriver.h"
#include "platform/sdl/SdlInput.h"

#include <chrono>

namespace eng::sdl {
class SdlRenderer;
}

namespace runner {

class WindowDriver final : public DesktopDriver {
public:
    WindowDriver(eng::sdl::SdlRenderer& window, eng::RuntimePlatform platform);

    bool nextFrame(ControlInput& c, double& dt) override;
    void mayWait(double seconds) override;
    eng::InputSource& input() override { return m_input; }

private:
    eng::sdl::SdlRenderer& m_window;
    eng::sdl::SdlInput m_input;
    bool m_started = false;
    std::chrono::steady_clock::time_point m_due, m_last;
    std::chrono::steady_clock::time_point m_idleUntil; // a still screen's next frame, unless input comes first
};

} // namespace runner
