// The scenario runner's contract: exit codes, the FILE:LINE messages, the trace, patterns.
#include "harness/Scenario.h"
#include "harness/Target.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>
#include <sstream>
#include <tuple>
#include <vector>

namespace {

// Keeps the exit code and the two streams apart, so a test can compare messages without trace
// lines mixed in.
struct Outcome {
    int code;
    std::string out, err;
};

// Runs a script held in memory under the name t.scn, which is why the expected messages below
// begin with "t.scn:" and a line number. With trace on, the effects are read back from out.
Outcome play(const std::string& script, bool trace = false)
{
    std::ostringstream out, err;
    runner::ScenarioOptions o;
    o.trace = trace;
    const int code = runner::runScenarioText(script, "t.scn", o, out, err);
    return {code, out.str(), err.str()};
}

} // namespace

TEST(ScenarioRunnerTest, ExitCodesAndMessages)
{
    // err is matched as a prefix. An empty one fits whatever was printed, so those rows check the
    // exit code alone.
    struct Case {
        const char* script;
        int code;
        const char* err; // start of standard error
    };
    // Code 1 means that the script ran but an expectation or a bounded wait was not met; code 2
    // means that the script itself cannot be carried out. Lines count from 1, so launch, frame,
    // expect fails at t.scn:3. The wait limit is one million frames, which at 1/60 s each gives
    // the 16666.7 seconds in the message. A wait until without "at most" gives up after 60 s.
    const Case cases[] = {
        {"# nothing but a comment\n\n", 0, ""},
        {"launch\nframe\nexpect state Abstract_Splash\n", 0, ""},
        {"launch\nframe\nexpect state Abstract_Main\n", 1, "t.scn:3: expected state Abstract_Main, got Abstract_Splash"},
        {"launch\nexpect host.isTouch = false\nexpect host.isTouch = true\n", 1, "t.scn:2: expected host.isTouch = false, got true"},
        {"launch\nexpect host.nothing = 1\n", 2, "t.scn:2: host.nothing: GameManager has no nothing"},
        {"launch\nexpect mainUI.obj[99] = none\n", 2, "t.scn:2: mainUI.obj[99]: no element 99"},
        {"bogus 1 2\n", 2, "t.scn:1: unknown command bogus"},
        {"frame\nframe x\n", 2, "t.scn:2: not a number: x"},
        {"screen 10\n", 2, "t.scn:1: screen takes 2 argument(s)"},
        // Bounds: no value may make the renderer huge or keep the runner busy for days.
        {"screen 16384 16384\n", 2, "t.scn:1: screen sides must be from 64 to 8192 pixels, not 16384x16384"},
        {"screen 1080 32\n", 2, "t.scn:1: screen sides must be from 64 to 8192 pixels, not 1080x32"},
        {"frame 2147483647\n", 2, "t.scn:1: frame: at most 1000000 frames at once, not 2147483647"},
        {"wait 1e9\n", 2, "t.scn:1: wait: at most 1000000 frames at once (16666.7 seconds at dt 0.0166667), not 1e9"},
        {"dt 1e-300\n", 2, "t.scn:1: dt: a frame lasts from 0.0001 to 1 seconds, not 1e-300"},
        {"dt 5\n", 2, "t.scn:1: dt: a frame lasts from 0.0001 to 1 seconds, not 5"},
        // Control characters from the input are escaped, so the message stays one line.
        {"bogus\x1b[2J\n", 2, "t.scn:1: unknown command bogus\\x1b[2J\n"},
        {"tap \"a\rb\"\n", 2, "t.scn:1: a\\rb: "},
        {"image Marker01 sideways\n", 2, "t.scn:1: tracking, limited, none or removed: sideways"},
        {"plane 1 0 0 0 -1 1\n", 2, "t.scn:1: must be positive: -1"},
        {"launch\nlaunch\n", 2, "t.scn:2: the app is launched already"},
        {"clock 2020-13-01T00:00:00Z\n", 2, "t.scn:1: not an ISO 8601 UTC time"},
        {"tap \"unclosed\n", 2, "t.scn:1: unclosed quote"},
        {"launch\nexpect effect nothing*\n", 1, "t.scn:2: expected effect nothing*, got none"},
        {"scene /no/such/scene.json\nlaunch\n", 2, "t.scn:2: /no/such/scene.json: cannot read the scene file"},
        // A typo in a state's name is the script's fault, not the app's.
        {"launch\nexpect state Abstract_Mian\n", 2, "t.scn:2: expect state: Abstract_Mian is no screen state (the states: Abstract_Splash, "},
        {"launch\nexpect state GameManager\n", 2, "t.scn:2: expect state: GameManager is no screen state"},
        {"launch\nframe\nexpect state none\n", 1, "t.scn:3: expected state none, got Abstract_Splash"},
        {"frame -1\n", 2, "t.scn:1: frame [N]: N is a number of frames, 0 or more, not -1"},
        {"frame 1 2\n", 2, "t.scn:1: frame [N]: one number of frames at most, not 1 2"},
        // wait until: the condition checked before each frame, up to its bound.
        {"wait until state Abstract_Splash\nexpect state Abstract_Splash\n", 0, ""},
        {"store App_Input 1\nwait until state Abstract_Main at most 10\n", 1,
         "t.scn:2: waited 10 s until state Abstract_Main: expected state Abstract_Main, got Abstract_Splash"},
        {"store App_Input 1\nwait until state Abstract_Terms\n", 1, "t.scn:2: waited 60 s until state Abstract_Terms: "},
        {"wait until effect trigger Shine at most 1\n", 1, "t.scn:1: waited 1 s until effect trigger Shine: expected effect"},
        {"wait until state Abstract_Typo\n", 2, "t.scn:1: expect state: Abstract_Typo is no screen state"},
        {"wait until host.nothing = 1\n", 2, "t.scn:1: host.nothing: GameManager has no nothing"},
        {"wait until\n", 2, "t.scn:1: wait until CONDITION [at most SECONDS]"},
        {"wait until state Abstract_Main at most 0\n", 2, "t.scn:1: must be positive: 0"},
        {"wait until state Abstract_Main at most 1e9\n", 2, "t.scn:1: wait: at most 1000000 frames at once"},
        // Files that never end are refused, not read until memory runs out.
        {"scene /dev/zero\nlaunch\n", 2, "t.scn:2: /dev/zero: cannot read the scene file"},
    };
    for (const Case& c : cases) {
        const Outcome o = play(c.script);
        // EXPECT rather than ASSERT, so one bad row does not hide the rows after it. The script is
        // printed because the rows have no names.
        EXPECT_EQ(o.code, c.code) << c.script << "\n" << o.err;
        // rfind with position 0 can match only at the start, which makes this a starts-with test.
        // The rest of the message stays free, such as the further state names after
        // "Abstract_Splash, ".
        EXPECT_EQ(o.err.rfind(c.err, 0), 0u) << c.script << "\ngot: " << o.err;
    }
}

// Reads the frame numbers out of the trace: the first wait must stop in the frame that enters the
// menu, and the second, whose condition holds already, must not advance time.
TEST(ScenarioRunnerTest, WaitUntilEndsAtTheFirstFrameTheConditionHoldsIn)
{
    // The splash ends at 11 s: the frame that enters the menu is the first at or past it.
    const Outcome o = play("store App_Input 1\nstore Main_Input 1\nwait until state Abstract_Main at most 12\n"
                           "expect effects 1 state Abstract_Main\nwait until state Abstract_Main\nexpect effects 1 state Abstract_Main\n",
                           true);
    // Stops the test here, since a failed script may leave a trace without the line searched for
    // below.
    ASSERT_EQ(o.code, 0) << o.err;
    // The leading space and the newline pin the whole effect to the end of its line, so a longer
    // state name cannot match.
    const std::size_t at = o.out.find(" state Abstract_Main\n");
    ASSERT_NE(at, std::string::npos) << o.out;
    // Steps back to the start of the matching line. Were it the first line, rfind would give npos,
    // and npos + 1 wraps to 0, which is still the line's start.
    const std::size_t line = o.out.rfind('\n', at) + 1;
    // 661 frames of 1/60 s make 11.0167 s, shown with three decimals as 11.017.
    EXPECT_EQ(o.out.substr(line, at - line), "661 11.017") << "entered in the frame that passed 11 s";
    // Starting at size - 2 skips the final newline, so the search finds the one before the last
    // line. That line must still carry frame 661.
    EXPECT_EQ(o.out.substr(o.out.rfind('\n', o.out.size() - 2) + 1, 4), "661 ") << "the second wait ran no frame:\n" << o.out;
}

TEST(ScenarioRunnerTest, AnExternalContentServerTakesOnlyDelays)
{
    // Calls the runner directly, because play has no way to pass a content address.
    runner::ScenarioOptions o;
    o.contentUrl = "http://127.0.0.1:9";
    // The range-for keeps this temporary vector alive for the whole loop, so the references into
    // it stay valid.
    for (const auto& [script, code, err] : std::vector<std::tuple<std::string, int, std::string>>{
             {"content /a.txt delay 2\n", 0, ""},
             {"content /a.txt 200 yes\n", 2, "t.scn:1: content: the content server is external (--content-url)\n"},
             {"content down\n", 2, "t.scn:1: content down: the content server is external (--content-url)\n"},
         }) {
        std::ostringstream out, e;
        EXPECT_EQ(runner::runScenarioText(script, "t.scn", o, out, e), code) << script;
        // Compares the whole text, not a prefix, so the accepted delay must leave standard error
        // empty.
        EXPECT_EQ(e.str(), err) << script;
    }
}

// A device that never ends and a FIFO without a writer would hang a plain read, so a runner that
// lost this check could block the test instead of failing it.
TEST(ScenarioRunnerTest, AScenarioFileThatNeverEndsOrBlocksIsRefused)
{
    // The process id keeps test processes running at the same time from using the same name.
    // mkfifo fails if the name exists.
    const std::string fifo = (std::filesystem::temp_directory_path() / ("mv-scn-fifo-" + std::to_string(::getpid()))).string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // These messages start with the file alone, without a line number, as no line of the scenario
    // has been read.
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/zero", "/dev/zero: cannot read the scenario: not a regular file (a device)\n"},
        {"/dev/urandom", "/dev/urandom: cannot read the scenario: not a regular file (a device)\n"},
        {fifo, fifo + ": cannot read the scenario: not a regular file (a FIFO)\n"},
    };
    for (const auto& [file, want] : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(runner::runScenarioFile(file, runner::ScenarioOptions{}, out, err), 2);
        EXPECT_EQ(err.str(), want);
    }
    ::unlink(fifo.c_str());
}

TEST(ScenarioRunnerTest, TraceIsFrameTimeEffectAndTheSameEveryRun)
{
    // 11.1 s goes just past the end of the splash at 11 s. App_Input is not stored here, so the
    // splash leads to Abstract_Terms instead of the menu.
    const std::string script = "launch\nwait 11.1\ntap 540 1170\n";
    const Outcome a = play(script, true), b = play(script, true);
    ASSERT_EQ(a.code, 0) << a.err;
    // Compares the complete traces, so a single effect, time or order that differs between two
    // runs fails.
    EXPECT_EQ(a.out, b.out);
    // Position 0 also shows that nothing is traced before the first frame, whose time 1/60 s
    // rounds to 0.017.
    EXPECT_EQ(a.out.rfind("1 0.017 state Abstract_Splash\n", 0), 0u) << a.out;
    EXPECT_NE(a.out.find("661 11.017 state Abstract_Terms\n"), std::string::npos) << a.out;
}

TEST(ScenarioRunnerTest, SetCallShowAndValueComparisons)
{
    // The raw string passes quotes to the parser as written; they keep "1 2" inside one value.
    // Alpha 80 in hex is 128/255, about 0.502, hence the comparison with ~ and a tolerance of
    // 0.01.
    const Outcome o = play(R"(launch
set host.webUrl "https://a.example/product/1 2"
expect host.webUrl = "https://a.example/product/1 2"
set mainUI.img[5].color #FF000080
expect mainUI.img[5].color = #FF000080
expect mainUI.img[5].color.a ~ 0.5 0.01
expect host.m_MainButtons.count = 7
expect host.mainCam = "/AR Session Origin/AR Camera"
expect host.m_FrameContainer = none
call host.OnChangeCore Abstract_Main
expect state Abstract_Main
expect Abstract_Main.coverState = DEFAULT
hide mainUI
expect hidden mainUI
expect mainUI.visible = false
expect /Canvas/Main.shown = false
)");
    EXPECT_EQ(o.code, 0) << o.err;
}

TEST(ScenarioRunnerTest, GlobPatterns)
{
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    // A pattern must cover the whole text, and a star may stand for nothing: "a*b*c" fails on
    // "aXXbYY" for want of a final c, and "**x" behaves as "*x".
    const Case cases[] = {
        {"sound *", "sound oneshot 0", true}, {"*", "", true}, {"a*b*c", "aXXbYYc", true}, {"a*b*c", "aXXbYY", false},
        {"state Abstract_Main", "state Abstract_Main", true}, {"state Abstract_Main", "state Abstract_MainX", false},
        {"log * : Marker03 - *", "log 0 : Marker03 - Tracking", true}, {"**x", "abx", true}, {"x", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runner::globMatch(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
}
