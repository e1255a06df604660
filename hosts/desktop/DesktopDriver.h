#pragma once
// Where a desktop session's frames and input come from: the window (real time, the mouse,
// touches and keys) or a desktop input script (frame times and input written down, no
// window). Owned by the desktop runner; main thread only.
#include "engine/input/Input.h"
#include "hosts/desktop/DesktopControls.h"

namespace runner {

class DesktopDriver {
public:
    virtual ~DesktopDriver() = default;
    // Waits until the next frame is due, then takes what happened since the last one: the
    // desktop's controls and the frame's time in seconds. False when the session is over
    // (the window was closed, the script has ended).
    virtual bool nextFrame(ControlInput& controls, double& dt) = 0;
    // After a frame: nothing would change before `seconds` from now unless input came (the
    // screen still, no wait due), so a driver pacing in real time may wait for input until
    // then instead of running the frames between. 0: the next frame is wanted as usual.
    virtual void mayWait(double seconds) { (void)seconds; }
    // How much of the last nextFrame's dt was such a wait (seconds): time the driver chose to
    // let pass, to be counted in full rather than as a stall.
    virtual double waited() const { return 0; }
    // The app's input (pointer, touches, back key) for the frame about to run.
    virtual eng::InputSource& input() = 0;
};

} // namespace runner
