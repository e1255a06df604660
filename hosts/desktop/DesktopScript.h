#pragma once
// A desktop input script: what a person would do at the window, written down, so that the
// desktop app can run without a display (for tests, and to record a session from a script).
// One command a line; `#` starts a comment line; words in double quotes may hold spaces.
//
//   frame [N]            run N frames (default 1)
//   dt SECONDS           frame time from here on (default 1/60; a fraction like 1/30 works)
//   press X Y            the mouse button goes down at screen pixels X Y (origin bottom-left)
//   move X Y             the held mouse moves
//   release              the mouse button goes up
//   back down | back up  the back key (Escape)
//   key NAME down|up     a key of the desktop's controls ("w", "left", "left shift", "h")
//   turn DX DY           a camera-turning drag of DX, DY window pixels before the next frame
//   quit                 the window is closed: the session ends here
//
// The session also ends after the last line. Owned by the desktop runner; main thread only.
#include "platform/sim/SimInput.h"
#include "hosts/desktop/DesktopDriver.h"

#include <memory>
#include <string>
#include <vector>

namespace runner {

class DesktopScript final : public DesktopDriver {
public:
    // nullptr with "FILE:LINE: reason" in `error` when the script is malformed.
    static std::unique_ptr<DesktopScript> load(const std::string& file, eng::RuntimePlatform platform, std::string& error);
    static std::unique_ptr<DesktopScript> parse(const std::string& text, const std::string& name, eng::RuntimePlatform platform,
                                                std::string& error);

    bool nextFrame(ControlInput& controls, double& dt) override;
    eng::InputSource& input() override { return m_input; }

private:
    struct Command {
        std::vector<std::string> words;
        double a = 0, b = 0; // numbers, where the command has them
    };
    void apply(const Command& c);

    std::vector<Command> m_commands;
    std::size_t m_next = 0;
    long m_framesLeft = 0;
    bool m_quit = false;
    double m_dt = 1.0 / 60.0;
    sim::SimInput m_input;
    ControlInput m_controls;
};

} // namespace runner
