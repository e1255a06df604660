#pragma once
// The window as a desktop session's driver: frames paced in real time at 60 a second (the
// host's pacing: the session itself never waits), fewer while the screen is still, input from SDL. Main thread only.
#include "hosts/desktop/DesktopDriver.h"
#include "platform/sdl/SdlInput.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace eng::sdl {
class SdlRenderer;
}

namespace runner {

class WindowDriver final : public DesktopDriver {
public:
    WindowDriver(eng::sdl::SdlRenderer& window, eng::RuntimePlatform platform);
    ~WindowDriver() override;

    bool nextFrame(ControlInput& c, double& dt) override;
    void mayWait(double seconds) override;
    double waited() const override { return m_waited; }
    eng::InputSource& input() override { return m_input; }

private:
    eng::sdl::SdlRenderer& m_window;
    eng::sdl::SdlInput m_input;
    bool m_started = false;
    std::chrono::steady_clock::time_point m_due, m_last;
    std::chrono::steady_clock::time_point m_idleUntil; // a still screen's next frame, unless input comes first
    double m_waited = 0; // of the last frame's dt, seconds spent in such a wait
    // $MV_WINDOW_TIMES names a file that gets a line for each frame: its number, when its
    // work began and how long it held the main thread (ms), and whether it was presented. It
    // is how the window benchmark sees what a person sees.
    std::FILE* m_times = nullptr;
    std::chrono::steady_clock::time_point m_start;
    std::uint64_t m_frames = 0, m_presentsBefore = 0;
};

} // namespace runner
