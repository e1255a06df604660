#pragma once
// The desktop app: the app in a window (or driven by a desktop input script, with no
// window) on real services: the system clock, the file store in the data folder, the system
// browser, the network's reachability, HTTP to the content server, FFmpeg video, SDL sound,
// the gallery folder. The AR world is a simulated room (platform/sim/SimRoom) that the
// person walks the AR camera through; what the camera sees of its markers and planes is fed
// to the app's AR components as a scenario would. With a record file the session is written
// as a scenario script that `--scenario` replays to the same trace; such a session runs on
// the services of a scenario run where a real one would not repeat (virtual clock from the
// start time, HTTP results in the next frame, simulated video timing). Main thread only.
#include "harness/CaptureKit.h"
#include "hosts/desktop/DesktopSettings.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace runner {

// A picture of the phone's screen to write at a time of the session (--screenshot-at).
struct Screenshot {
    double seconds = 0;
    std::string file;
};

struct DesktopRunOptions {
    DesktopSettings settings;
    std::string scenePath;   // empty: the project's default scene
    bool trace = false;      // print every effect as "FRAME TIME EFFECT"
    std::string recordFile;  // write the session as a scenario script
    std::string inputScript; // a desktop input script instead of the window
    RenderMode render = RenderMode::OnDemand; // without a window (a window draws every frame)
    std::vector<Screenshot> screenshots;      // each written once the session reaches its time
    bool windowRequired = true; // false: when no window opens, return kNoWindow quietly
    double verticalFov = 60;    // a real camera's, without a calibration
    bool loop = false;          // a camera-file clip starts again at its end
};

// runDesktop's answer when no window could be opened and one was not required.
constexpr int kNoWindow = -1;

// Whether a display is configured ($DISPLAY or $WAYLAND_DISPLAY).
bool displayConfigured();

// 0 when the session ended (window closed, the app quit, the script ended), 1 when the
// window or a service could not be opened or a screenshot asked for was not written, 2 for
// a malformed input script or scene.
int runDesktop(const DesktopRunOptions& options, std::ostream& out, std::ostream& err);

} // namespace runner
