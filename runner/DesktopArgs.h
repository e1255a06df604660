#pragma once
// The desktop app's part of the command line: choosing the window or headless play, the
// recording and input-script options, and the settings that can also stand in the settings
// file. main() hands each argument it does not know itself to take(). Main thread only.
#include "runner/DesktopRun.h"
#include "runner/Scenario.h"

#include <string>
#include <utility>
#include <vector>

namespace runner {

class DesktopArgs {
public:
    enum class Take { No, Yes, Bad };

    // argv[i] when it is one of ours (i then passes its value); Bad with `error`.
    Take take(int argc, char** argv, int& i, std::string& error);

    // The first desktop-only option given ("--record"), empty when none was.
    const std::string& firstGiven() const { return m_first; }
    bool headless() const { return m_headless; }
    // What the command line asks for, without --scenario: the desktop app (true), or the
    // headless tour (false). An error text when the options contradict each other.
    bool wantsDesktop(std::string& error) const;
    // The desktop app's options: the shared ones from `shared`, the settings from the
    // settings file and the command line. An error text ("FILE:LINE: ...") when one is bad.
    std::string resolve(const ScenarioOptions& shared, DesktopRunOptions& out) const;

    // The options' lines of --help.
    static const char* usage();

private:
    void given(const std::string& option)
    {
        if (m_first.empty())
            m_first = option;
    }

    bool m_window = false;
    bool m_headless = false;
    std::string m_config;
    std::string m_record;
    std::string m_input;
    double m_screenshotAt = -1;
    std::string m_screenshotFile;
    std::vector<std::pair<std::string, std::string>> m_settings;
    std::string m_first;
};

} // namespace runner
