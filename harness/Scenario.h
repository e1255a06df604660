#pragma once
// Plays a scenario script against the app on the simulated platform: set-up, frames, input,
// direct access and expectations, with every effect recorded (and traced on request).
// Exit codes: 0 all expectations held, 1 one failed, 2 the script or scene is malformed.
// Main thread only.
#include "harness/CaptureKit.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

class GameManager;

namespace runner {

struct ScenarioOptions {
    std::string sceneOverride; // --scene: the scene unless the script names one
    bool trace = false;        // print every effect as "FRAME TIME EFFECT"
    std::string contentUrl;    // --content-url: an outside content server instead of ours
    RenderMode render = RenderMode::OnDemand; // --render / --no-render
    std::string stepFolder;    // where `step` and `contact` write; empty: the run's temporary folder
    std::uint64_t frameBudget = 0; // frames the whole run may take (0: no bound); beyond, it is malformed
    // Called at the end of every frame with the app's host (tests check invariants here).
    std::function<void(GameManager& host, std::uint64_t frame)> afterFrame;
};

// The script language's words, from the table the runner dispatches on: the commands and the
// kinds of `expect` (the last is TARGET = VALUE). Its reference is docs/scenarios.md.
struct ScenarioWord {
    std::string word;
    std::string arguments; // as the reference writes them: "X Y | TARGET"
    std::string help;      // one line
};
std::vector<ScenarioWord> scenarioCommands();
std::vector<ScenarioWord> scenarioExpectations();

int runScenarioFile(const std::string& file, const ScenarioOptions& options, std::ostream& out, std::ostream& err);
int runScenarioText(const std::string& text, const std::string& name, const ScenarioOptions& options, std::ostream& out, std::ostream& err);

} // namespace runner
