#include "harness/Scenario.h"

#include "engine/core/Text.h"
#include "engine/storage/ReadFile.h"
#include "harness/ScenarioRun.h"

#include <fstream>
#include <sstream>

namespace runner {

namespace {

std::vector<ScenarioWord> listOf(const std::vector<scenario::Run::Command>& table)
{
    std::vector<ScenarioWord> out;
    for (const scenario::Run::Command& c : table)
        out.push_back({c.word, c.arguments, c.help});
    return out;
}

} // namespace

std::vector<ScenarioWord> scenarioCommands() { return listOf(scenario::Run::commands()); }
std::vector<ScenarioWord> scenarioExpectations() { return listOf(scenario::Run::expectations()); }

namespace {

// Runs the script as it reads it, so that memory does not grow with its length. A first
// pass only checks that every line splits into words, so that a script malformed anywhere
// still runs nothing, as before.
int runScenarioStream(std::istream& in, const std::string& name, const ScenarioOptions& options, std::ostream& out, std::ostream& err)
{
    std::string raw;
    auto nextLine = [&](ScriptLine& l, int& number, std::string& error) {
        while (std::getline(in, raw)) {
            ++number;
            l = ScriptLine{};
            l.number = number;
            if (!splitScriptWords(raw, l, error) || !l.idle())
                return true;
        }
        return false;
    };
    ScriptLine l;
    int number = 0;
    std::string error;
    while (nextLine(l, number, error))
        if (!error.empty()) {
            err << eng::escapeControls(name) << ':' << l.number << ": " << eng::escapeControls(error) << '\n';
            return 2;
        }
    in.clear();
    if (!in.seekg(0)) {
        err << eng::escapeControls(name) << ": cannot read the scenario a second time\n";
        return 2;
    }
    number = 0;
    scenario::Run run(name, options, out);
    while (nextLine(l, number, error)) {
        try {
            run.execute(l);
        } catch (const scenario::Malformed& m) {
            err << eng::escapeControls(name) << ':' << l.number << ": " << eng::escapeControls(m.message) << '\n';
            return 2;
        } catch (const scenario::Failed& f) {
            err << eng::escapeControls(name) << ':' << l.number << ": " << eng::escapeControls(f.message) << '\n';
            return 1;
        }
    }
    run.finish();
    return 0;
}

} // namespace

int runScenarioText(const std::string& text, const std::string& name, const ScenarioOptions& options, std::ostream& out, std::ostream& err)
{
    std::istringstream in(text);
    return runScenarioStream(in, name, options, out, err);
}

int runScenarioFile(const std::string& file, const ScenarioOptions& options, std::ostream& out, std::ostream& err)
{
    // Held in memory as a whole (it is read twice, and a pipe cannot be), up to a bound: a
    // device or a FIFO is refused rather than read without end or waited on.
    const eng::ReadOutcome read = eng::readFileBounded(file, eng::kTextFileLimit);
    if (!read.bytes) {
        err << eng::escapeControls(file) << ": cannot read the scenario: " << read.error << '\n';
        return 2;
    }
    return runScenarioText(*read.bytes, file, options, out, err);
}

} // namespace runner
