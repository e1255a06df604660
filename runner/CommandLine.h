#pragma once
// The command line of moonvale-ar: every option, its group in --help and where its value
// goes, in one list (runner/CommandLine.cpp, parsed with CLI11). main() then picks the mode
// from what was given. Main thread only.
#include "runner/DesktopArgs.h"
#include "harness/Scenario.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace runner {

struct CommandLine {
    std::string scenario;     // --scenario FILE: play it instead of the app
    ScenarioOptions options;  // shared by the scenario, the tour and the desktop app
    DesktopArgs desktop;      // the desktop app's options and settings
    // --track FILE... / --detect FILE...: run the marker tracker on pictures instead.
    std::vector<std::string> track, detect;
    double fov = 60;          // the pictures' vertical field of view, degrees
    bool calibrate = false;   // --calibrate: the camera's intrinsics from views of the sheet
};

// Fills `line` from argv. -1 when the program goes on; otherwise the exit code: 0 after
// --help or --version (printed on `out`), 2 for a bad command line (one line on `err`).
int parseCommandLine(int argc, const char* const* argv, CommandLine& line, std::ostream& out, std::ostream& err);

} // namespace runner
