#include "hosts/desktop/WindowDriver.h"

#include "platform/sdl/SdlRenderer.h"

#include <algorithm>
#include <cstdlib>

#include <thread>


namespace runner {

namespace {

// Real frames are paced at 60 a second; a frame that came later than this counts as this long.
constexpr std::chrono::nanoseconds kFramePeriod{16'666'667};
// A still screen's frames at least this often, so that what finishes on other threads (a
// picture written, a network answer) shows within this. The wait counts in full as the app's
// time (waited()), so it may be longer than the longest frame; at most a recorded frame's
// longest.
constexpr double kLongestWait = 0.25;

} // namespace

WindowDriver::WindowDriver(eng::sdl::SdlRenderer& window, eng::RuntimePlatform platform)
    : m_window(window), m_input(eng::sdl::SdlInput::mappingOf(window), platform)
{
    if (const char* file = std::getenv("MV_WINDOW_TIMES"); file && *file)
        m_times = std::fopen(file, "w");
}

WindowDriver::~WindowDriver()
{
    if (m_times)
        std::fclose(m_times);
}

bool WindowDriver::nextFrame(ControlInput& c, double& dt)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point now = Clock::now();
    if (m_times && m_started) {
        using Ms = std::chrono::duration<double, std::milli>;
        const std::uint64_t presents = m_window.presents();
        std::fprintf(m_times, "%llu %.3f %.3f %d\n", static_cast<unsigned long long>(m_frames), Ms(m_last - m_start).count(), Ms(now - m_last).count(),
                     presents != m_presentsBefore ? 1 : 0);
        std::fflush(m_times);
        m_presentsBefore = presents;
    }
    ++m_frames;
    if (!m_started) {
        m_start = now;
        m_started = true;
        dt = 1.0 / 60.0;
        m_due = now + kFramePeriod;
    } else {
        m_waited = 0;
        if (m_idleUntil > m_due && now < m_idleUntil) {
            // A still screen: woken by input at once, else when the next thing is due.
            const Clock::time_point from = now;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_idleUntil - now);
            eng::sdl::SdlInput::waitForEvent(int(std::max<std::chrono::milliseconds::rep>(1, left.count())));
            now = Clock::now();
            // Only the part up to the time chosen: oversleeping past it is a stall like any other.
            m_waited = std::chrono::duration<double>(std::min(now, m_idleUntil) - from).count();
        }
        if (now < m_due) {
            std::this_thread::sleep_until(m_due);
            now = Clock::now();
        }
        dt = std::chrono::duration<double>(now - m_last).count();
        m_due += kFramePeriod;
        if (m_due < now) // behind: go on from now rather than racing to catch up
            m_due = now + kFramePeriod;
    }
    m_last = now;
    m_idleUntil = {};
    m_input.poll();
    if (m_input.quitRequested())
        return false;
    c.keysHeld = m_input.keysHeld();
    c.keysPressed = m_input.takeKeysPressed();
    c.turnDrag = m_input.takeTurnDrag();
    if (m_input.takeExposed())
        m_window.presentAgain();
    return true;
}

void WindowDriver::mayWait(double seconds)
{
    seconds = std::min(seconds, kLongestWait);
    m_idleUntil = seconds > 0 ? m_last + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds))
                              : std::chrono::steady_clock::time_point{};
}

} // namespace runner
