#pragma once
// The desktop app's part of the command line, as parsed (runner/CommandLine.cpp fills it):
// the window or headless play, the recording and input-script options, and the settings that
// can also stand in the settings file; and what they ask for together. Main thread only.
#include "hosts/desktop/DesktopRun.h"
#include "harness/Scenario.h"

#include <string>
#include <utility>
#include <vector>

namespace runner {

struct DesktopArgs {
    bool window = false;
    bool headless = false;
    std::string config;
    std::string record;
    std::string input;
    std::vector<Screenshot> screenshots;
    bool loop = false;
    std::vector<std::pair<std::string, std::string>> settings; // (key, value) in the order given
    std::string firstGiven; // the first desktop-only option given ("--record"), empty when none was

    // What the command line asks for, without --scenario: the desktop app (true), or the
    // headless tour (false). An error text when the options contradict each other.
    bool wantsDesktop(std::string& error) const;
    // The desktop app's options: the shared ones from `shared`, the settings from the
    // settings file and the command line. An error text ("FILE:LINE: ...") when one is bad.
    std::string resolve(const ScenarioOptions& shared, DesktopRunOptions& out) const;
};

} // namespace runner
