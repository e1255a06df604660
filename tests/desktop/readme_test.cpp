// What a newcomer reads runs as written: the README's command lines, scenario scripts and
// settings file, and the scripts of the scenario reference; and that reference names every
// command and expectation the runner takes.
//
// Fenced blocks are tested by their tag: ```shell (each line a command, run from the source
// folder; `./run` and `build/moonvale-ar` stand for the program built here), ```scenario
// (played, exit 0; ```scenario FILE: also the text of that file of the source tree) and ```ini
// (a settings file that reads without a complaint). Untagged blocks are synopses and the
// set-up itself (./run, ./test).
#include "Processes.h"

#include "app/SceneRules.h"
#include "hosts/desktop/DesktopSettings.h"
#include "harness/Scenario.h"
#include "runner/CommandLine.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace desktop_test;

const fs::path kSource = MV_SOURCE_DIR;

// The tag is whatever follows the three backticks. The text keeps a newline after each line, so it
// can be compared with a whole file as it stands.
struct Block {
    std::string tag;
    int line; // of the opening fence
    std::string text;
};

// Returns the fenced blocks in document order. Every line that begins with three backticks
// switches between outside and inside, so text after a closing fence is ignored, and a block left
// open at the end of the file is returned with the lines read so far.
std::vector<Block> blocks(const fs::path& markdown)
{
    std::vector<Block> out;
    std::istringstream in(readFile(markdown));
    std::string l;
    int n = 0;
    // Points into `out`. push_back may move the elements, but it runs only while no block is open,
    // so a moved element is never reached through this pointer.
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

// Splits on whitespace and knows nothing of quoting: a quoted argument with a space in it becomes
// two words.
std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> w;
    std::istringstream in(line);
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}

// Adds to `played` instead of resetting it. The callers check the total, because a document
// without any scenario block would otherwise pass with nothing run.
void playScripts(const fs::path& markdown, int& played)
{
    for (const Block& b : blocks(markdown)) {
        if (b.tag.rfind("scenario", 0) != 0)
            continue;
        // "scenario " is nine characters long, so a longer tag carries a file name from index 9:
        // "scenario a/b.scn" names a/b.scn below the source folder. The comparison includes the
        // final newline.
        if (b.tag.size() > 9) {
            EXPECT_EQ(b.text, readFile(kSource / b.tag.substr(9)))
                << markdown.filename().string() << ":" << b.line << ": the block is not the file it names";
        }
        std::ostringstream out, err;
        runner::ScenarioOptions o;
        o.render = runner::RenderMode::Off;
        // Document name and fence line together serve as the script's name, so a failure can be
        // traced back to its block.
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
                // Cuts a trailing remark: "./run --help # options" leaves two words. Without " #",
                // find gives npos and the whole line is kept.
                std::vector<std::string> argv = words(l.substr(0, l.find(" #")));
                // The test for an empty list has to come first, as a blank line has no argv[0] to
                // look at.
                if (argv.empty() || argv[0].front() == '#')
                    continue;
                // A fatal check: a line that names another program ends the test before run() is
                // reached, so nothing but the program built here is started from the README.
                ASSERT_TRUE(argv[0] == "./run" || argv[0] == "build/moonvale-ar") << "README.md:" << b.line << ": " << l;
                argv[0] = MV_TEST_BINARY;
                // The display variables and the configuration home are overridden, so that the
                // tester's own desktop session and settings do not decide the outcome.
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
    // These floors catch a renamed tag: the loops above would then find nothing to do and raise no
    // failure.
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
    // The form must follow an opening backquote and end at a space or the closing one, so a row
    // for `framerate` would not count as one for `frame`.
    auto documented = [&](const std::string& form) {
        for (const std::string& c : cells)
            if (c.find("`" + form + " ") != std::string::npos || c.find("`" + form + "`") != std::string::npos)
                return true;
        return false;
    };
    for (const auto& c : runner::scenarioCommands()) {
        EXPECT_TRUE(documented(c.word)) << "docs/scenarios.md has no row for the command " << c.word;
        // ... nor for each of its forms that opens with a word of its own (`wait until`, `store clear`).
        for (std::size_t at = 0; at <= c.arguments.size();) {
            // When no further bar is found, min() turns npos into the length. For "N | until X",
            // 11 characters, the first piece is "N" and `at` becomes 4; the second ends at 11 and
            // `at` becomes 14, which ends the loop. Empty arguments give one empty piece.
            const std::size_t bar = std::min(c.arguments.find(" | ", at), c.arguments.size());
            const std::vector<std::string> form = words(c.arguments.substr(at, bar - at));
            // Moves on before the `continue` below; otherwise a skipped form would be looked at
            // forever.
            at = bar + 3;
            // Of words joined by a bar without spaces, the first stands for all: "on|off" is
            // looked up as "on".
            const std::string first = form.empty() ? "" : form[0].substr(0, form[0].find('|'));
            // A form that does not open with a lower-case letter is taken for a placeholder and
            // needs no row of its own. The cast matters because islower is undefined for negative
            // char values.
            if (first.empty() || !std::islower(static_cast<unsigned char>(first[0])))
                continue;
            const std::string written = "`" + c.word + " " + first;
            EXPECT_TRUE(std::any_of(cells.begin(), cells.end(), [&](const std::string& cell) { return cell.find(written) != std::string::npos; }))
                << "docs/scenarios.md has no row for " << c.word << " " << first;
        }
    }
    for (const auto& e : runner::scenarioExpectations())
        EXPECT_TRUE(documented("expect " + e.word)) << "docs/scenarios.md has no row for expect " << e.word;
    int scripts = 0;
    playScripts(kSource / "docs" / "scenarios.md", scripts);
    EXPECT_GE(scripts, 1);
}

// The cells of the table rows of `markdown` between the heading `from` and the next heading
// of its level or above, each cell trimmed.
std::vector<std::vector<std::string>> tableRows(const fs::path& markdown, const std::string& from)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream doc(readFile(markdown));
    // The hashes with the space after them, four characters for "### ". A later "## " heading (3)
    // ends the section, while "#### " (5) stays inside it.
    const std::string level = from.substr(0, from.find(' ') + 1);
    bool in = false;
    for (std::string l; std::getline(doc, l);) {
        if (l.rfind("#", 0) == 0) {
            // For a line of hashes without a space, npos + 1 wraps to 0 and `hashes` is empty,
            // which also ends the section.
            const std::string hashes = l.substr(0, l.find(' ') + 1);
            if (l == from)
                in = true;
            else if (in && hashes.size() <= level.size())
                break;
            continue;
        }
        // The dashed separator is dropped here, but header rows are returned like others, so
        // callers have to sort them out.
        if (!in || l.rfind("| ", 0) != 0 || l.rfind("|---", 0) == 0)
            continue;
        std::vector<std::string> cells;
        // Skips the leading "| ". In "| a | b |" the bars are found at 3 and 7, giving "a" and
        // "b"; the next search starts past the end and finds nothing. Text after the last " |" is
        // not returned.
        std::size_t at = 2;
        for (std::size_t bar; (bar = l.find(" |", at)) != std::string::npos; at = bar + 3)
            cells.push_back(l.substr(at, bar - at));
        rows.push_back(cells);
    }
    return rows;
}

// `text` without the backquotes around it.
std::string code(const std::string& text)
{
    // The size check keeps a lone backquote from passing as a pair, where size() - 2 would wrap
    // around.
    return text.size() >= 2 && text.front() == '`' && text.back() == '`' ? text.substr(1, text.size() - 2) : text;
}

// Turns the table into a scenario script and plays it, which checks the documented paths and array
// sizes against the loaded scene. Afterwards the slots listed by AppViewNeeds() are looked up
// among the same rows.
TEST(ReadmeTest, TheReferencesTargetTablesNameTheScenesObjectsAndEveryIndexedElement)
{
    const auto rows = tableRows(kSource / "docs" / "scenarios.md", "### In the default scene");
    ASSERT_GT(rows.size(), 50u);
    // Each row's target is the object it names, and each view's arrays have as many
    // elements as the table has rows for them.
    std::string script = "store App_Input 1\nlaunch\nframe\n"; // the host finds some of its parts in its first frame
    std::set<std::string> targets, views;
    // Counts rows by view and array: `mainUI.btn[0]` and `mainUI.btn[1]` make "mainUI.btn" 2.
    std::map<std::string, int> perArray;
    const std::regex element(R"(([A-Za-z]+)\.(obj|img|btn|text|scrollView|sprite|rawImg|vp)\[(\d+)\])");
    for (const auto& r : rows) {
        ASSERT_GE(r.size(), 3u);
        if (r[0] == "view" || r[0] == "element" || r[0] == "target")
            continue; // a header
        const std::string target = code(r[0]), object = code(r[1]);
        targets.insert(target);
        std::smatch m;
        if (std::regex_match(target, m, element))
            ++perArray[m[1].str() + "." + m[2].str()];
        else if (target.find('.') == std::string::npos && target.size() > 2 && target.substr(target.size() - 2) == "UI")
            views.insert(target);
        // Only an object written as a path becomes an expectation; a row that describes its object
        // in words still counts towards the array's size.
        if (object.rfind("/", 0) == 0)
            script += "expect " + target + " = \"" + object + "\"\n";
    }
    // operator[] gives 0 for an array without rows, so the script then expects that array to be
    // empty, and an element missing from the table shows up as a wrong count.
    for (const std::string& v : views)
        for (const char* array : {"obj", "img", "btn", "text", "scrollView", "sprite", "rawImg", "vp"})
            script += "expect " + v + "." + array + ".count = " + std::to_string(perArray[v + "." + array]) + "\n";
    std::ostringstream out, err;
    runner::ScenarioOptions o;
    o.render = runner::RenderMode::Off;
    EXPECT_EQ(runner::runScenarioText(script, "targets.scn", o, out, err), 0) << err.str();
    EXPECT_EQ(views.size(), 11u) << "every view of the UI manager";

    // Every element that the code indexes has its row.
    const std::pair<UITemplate* UIManager::*, const char*> names[] = {
        {&UIManager::splashUI, "splashUI"}, {&UIManager::userTermUI, "userTermUI"}, {&UIManager::mainUI, "mainUI"},
        {&UIManager::arPhotoUI, "arPhotoUI"}, {&UIManager::arScanUI, "arScanUI"}, {&UIManager::webUI, "webUI"},
        {&UIManager::settingsUI, "settingsUI"}, {&UIManager::popupUI, "popupUI"}, {&UIManager::uploadUI, "uploadUI"},
        {&UIManager::tiketUI, "tiketUI"}, {&UIManager::onlyUserTermUI, "onlyUserTermUI"},
    };
    // Indexed by the numeric value of slot.array, so the order here must stay that of its enum.
    const char* const arrays[] = {"obj", "img", "btn", "text", "scrollView", "sprite", "rawImg", "vp"};
    for (const ViewNeeds& need : AppViewNeeds()) {
        const auto named = std::find_if(std::begin(names), std::end(names), [&](const auto& n) { return n.first == need.view; });
        // Has to be fatal, since `named` is dereferenced in the loop below.
        ASSERT_NE(named, std::end(names)) << need.user << " indexes a view this test does not know";
        for (const ViewSlot& slot : need.slots) {
            const std::string target = std::string(named->second) + "." + arrays[static_cast<int>(slot.array)] + "[" +
                                       std::to_string(slot.index) + "]";
            EXPECT_TRUE(targets.count(target)) << "docs/scenarios.md has no row for " << target << ", which " << need.user << " indexes";
        }
    }
}

TEST(ReadmeTest, TheReadmesOptionTableListsEveryOptionOfHelp)
{
    std::ostringstream out, err;
    runner::CommandLine line;
    const char* argv[] = {"moonvale-ar", "--help"};
    ASSERT_EQ(runner::parseCommandLine(2, argv, line, out, err), 0);
    // An option must open the text or follow a space or comma, so the inner hyphen of "--dry-run"
    // does not yield a second option "-run".
    const std::regex option(R"((^|[ ,])(--?[A-Za-z][-A-Za-z]*))");
    std::set<std::string> help, table;
    std::istringstream lines(out.str());
    for (std::string l; std::getline(lines, l);)
        if (l.rfind("  -", 0) == 0) {
            // The names end at the first double space: "  -h, --help  Show this" gives "-h,
            // --help", hence two entries.
            const std::string names = l.substr(2, l.find("  ", 2) - 2);
            for (std::sregex_iterator m(names.begin(), names.end(), option), end; m != end; ++m)
                help.insert((*m)[2]);
        }
    // Matching starts at the backquote and stops at the end of the name, so "`--size WxH`" is
    // listed as --size.
    const std::regex quoted("`(--?[A-Za-z][-A-Za-z]*)");
    for (const auto& r : tableRows(kSource / "README.md", "### Options and the settings file"))
        if (!r.empty() && r[0].rfind("`-", 0) == 0)
            for (std::sregex_iterator m(r[0].begin(), r[0].end(), quoted), end; m != end; ++m)
                table.insert((*m)[1]);
    ASSERT_GT(help.size(), 20u) << out.str();
    for (const std::string& o : help)
        EXPECT_TRUE(table.count(o)) << "README.md's option table has no row for " << o;
    // The reverse direction finds rows left behind after an option was removed or renamed.
    for (const std::string& o : table)
        EXPECT_TRUE(help.count(o)) << "README.md's option table has " << o << ", which --help does not list";
}

} // namespace
