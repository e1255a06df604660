// What a newcomer reads runs as written: the README's command lines, scenario scripts and
// settings file, and the scripts of the scenario reference; and that reference names every
// command and expectation the runner takes.
//
// Fenced blocks are tested by their tag: ```shell (each line a command, run from the source
// folder; `./run` and `build/moonvale-ar` stand for the program built here), ```scenario
// (played, exit 0) and ```ini (a settings file that reads without a complaint). Untagged
// blocks are synopses and the set-up itself (./run, ./test).
#include "Processes.h"

#include "hosts/desktop/DesktopSettings.h"
#include "harness/Scenario.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace desktop_test;

const fs::path kSource = MV_SOURCE_DIR;

struct Block {
    std::string tag;
    int line; // of the opening fence
    std::string text;
};

std::vector<Block> blocks(const fs::path& markdown)
{
    std::vector<Block> out;
    std::istringstream in(readFile(markdown));
    std::string l;
    int n = 0;
    Block* open = nullptr;
    while (std::getline(in, l)) {
        ++n;
        if (l.rfind("```", 0) == 0) {
            if (open) {
                open = nullptr;
            } else {
                out.push_back({l.substr(3), n, {}});
                open = &out.back();
            }
        } else if (open) {
            open->text += l + '\n';
        }
    }
    return out;
}

std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> w;
    std::istringstream in(line);
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}

void playScripts(const fs::path& markdown, int& played)
{
    for (const Block& b : blocks(markdown)) {
        if (b.tag != "scenario")
            continue;
        std::ostringstream out, err;
        runner::ScenarioOptions o;
        o.render = runner::RenderMode::Off;
        const std::string name = markdown.filename().string() + ":" + std::to_string(b.line);
        EXPECT_EQ(runner::runScenarioText(b.text, name, o, out, err), 0) << name << ": " << err.str();
        ++played;
    }
}

TEST(ReadmeTest, TheReadmesCommandsScriptsAndSettingsRunAsShown)
{
    TempDir dir("readme");
    int commands = 0, scripts = 0, settings = 0;
    for (const Block& b : blocks(kSource / "README.md")) {
        if (b.tag == "shell") {
            std::istringstream lines(b.text);
            for (std::string l; std::getline(lines, l);) {
                std::vector<std::string> argv = words(l.substr(0, l.find(" #")));
                if (argv.empty() || argv[0].front() == '#')
                    continue;
                ASSERT_TRUE(argv[0] == "./run" || argv[0] == "build/moonvale-ar") << "README.md:" << b.line << ": " << l;
                argv[0] = MV_TEST_BINARY;
                const Result r = run(argv, dir.path(), {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"XDG_CONFIG_HOME", (dir / "config").string()}},
                                     std::chrono::seconds(120), kSource);
                EXPECT_EQ(r.status, 0) << "README.md:" << b.line << ": " << l << "\n" << r.err;
                ++commands;
            }
        } else if (b.tag == "ini") {
            writeFile(dir / "config", b.text);
            runner::DesktopSettings s;
            EXPECT_EQ(runner::resolveSettings(s, (dir / "config").string(), {}), "") << "README.md:" << b.line;
            ++settings;
        }
    }
    playScripts(kSource / "README.md", scripts);
    EXPECT_GE(commands, 1);
    EXPECT_GE(scripts, 1);
    EXPECT_GE(settings, 1);
}

TEST(ReadmeTest, TheScenarioReferenceNamesEveryCommandAndItsScriptsRun)
{
    // The first cell of each table row, where the reference writes a command's forms.
    std::vector<std::string> cells;
    std::istringstream doc(readFile(kSource / "docs" / "scenarios.md"));
    for (std::string l; std::getline(doc, l);)
        if (l.rfind("| `", 0) == 0)
            cells.push_back(l.substr(0, l.find(" | ")) + " ");
    auto documented = [&](const std::string& form) {
        for (const std::string& c : cells)
            if (c.find("`" + form + " ") != std::string::npos || c.find("`" + form + "`") != std::string::npos)
                return true;
        return false;
    };
    for (const auto& c : runner::scenarioCommands())
        EXPECT_TRUE(documented(c.word)) << "docs/scenarios.md has no row for the command " << c.word;
    for (const auto& e : runner::scenarioExpectations())
        EXPECT_TRUE(documented("expect " + e.word)) << "docs/scenarios.md has no row for expect " << e.word;
    int scripts = 0;
    playScripts(kSource / "docs" / "scenarios.md", scripts);
    EXPECT_GE(scripts, 1);
}

} // namespace
