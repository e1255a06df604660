// The command line as people type it: `--opt value` and `--opt=value`, flags with values,
// `--`, repeated options, -V, and one line for each bad option.
#include "runner/CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

// Hands whole argument lists to runner::parseCommandLine and checks its return code, the
// CommandLine it fills and the text it writes. Every command line goes through parse(), which
// starts from a fresh Parsed, so nothing carries over from one to the next. A code of -1 means the
// options were accepted, 0 that help or the version was printed, and 2 that an option was bad,
// with the reason in err.
struct Parsed {
    int code;
    runner::CommandLine line;
    std::string out, err;
};

Parsed parse(std::vector<std::string> args)
{
    // The parser reads argv as main gets it, with the program's name at index 0, so the arguments
    // under test start at index 1.
    args.insert(args.begin(), "moonvale-ar");
    // These pointers refer to the strings inside args, so args must not change from here on; an
    // insert after this loop would leave them dangling. No null pointer closes the list, so the
    // parser has to stop at argc.
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    Parsed p;
    std::ostringstream out, err;
    p.code = runner::parseCommandLine(int(argv.size()), argv.data(), p.line, out, err);
    p.out = out.str();
    p.err = err.str();
    return p;
}

TEST(CommandLineTest, BothSpellingsOfValuesFlagsAndTheEndOfOptions)
{
    // Both rows must give the same result: a bare --trace equals --trace=1, and a closing `--`
    // with nothing after it is accepted.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--scenario", "a.scn", "--trace", "--screen", "720x1560", "--content-url", "http://h:1"},
             {"--scenario=a.scn", "--trace=1", "--screen=720x1560", "--content-url=http://h:1", "--"},
         }) {
        const Parsed p = parse(args);
        ASSERT_EQ(p.code, -1) << p.err;
        EXPECT_EQ(p.line.scenario, "a.scn");
        EXPECT_TRUE(p.line.options.trace);
        EXPECT_EQ(p.line.options.contentUrl, "http://h:1");
        // Only --screen lands in the desktop settings; --content-url was given too but goes to
        // options.contentUrl.
        ASSERT_EQ(p.line.desktop.settings.size(), 1u);
        EXPECT_EQ(p.line.desktop.settings[0], (std::pair<std::string, std::string>("screen", "720x1560")));
        EXPECT_EQ(p.line.desktop.firstGiven, "--screen") << "the first option only the desktop app takes";
    }
    EXPECT_FALSE(parse({"--trace=false"}).line.options.trace);
    EXPECT_EQ(parse({"--scenario", "a", "--scenario", "b"}).line.scenario, "b") << "the last one wins";
}

TEST(CommandLineTest, AValueOfSeveralWordsAsSeparateArgumentsOrOneQuoted)
{
    const std::pair<std::string, std::string> calibration("camera-calibration", "640 480 500 500 320 240");
    // The six numbers end up joined by single spaces however they were given. --ar follows in each
    // row to show that gathering words stops at the next option.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--camera-calibration", "640", "480", "500", "500", "320", "240", "--ar", "oracle"},
             {"--camera-calibration", "640 480 500 500 320 240", "--ar", "oracle"},
             {"--camera-calibration", "1 1 1 1 0 0", "--camera-calibration", "640", "480", "500", "500", "320", "240", "--ar", "oracle"},
         }) {
        const Parsed p = parse(args);
        ASSERT_EQ(p.code, -1) << p.err;
        const auto& given = p.line.desktop.settings;
        // Searches from the back by name, so it finds the value given last even where an earlier
        // calibration is still in the list, as the third row may leave.
        const auto last = std::find_if(given.rbegin(), given.rend(), [](const auto& s) { return s.first == "camera-calibration"; });
        ASSERT_NE(last, given.rend());
        EXPECT_EQ(*last, calibration) << "the last one given wins";
    }
    // Gathering stops at --ar after three words, and the reason quotes them joined as one value,
    // "640 480 500".
    const Parsed few = parse({"--camera-calibration", "640", "480", "500", "--ar", "oracle"});
    EXPECT_EQ(few.code, 2);
    EXPECT_EQ(few.err, "moonvale-ar: --camera-calibration: camera-calibration is W H FX FY CX CY in pixels, not \"640 480 500\" (see --help)\n");
}

TEST(CommandLineTest, PicturesAfterTheEndOfOptionsGoToTrackOrDetect)
{
    // After `--` even a word spelled like an option is a picture: --fov is a file name here, but
    // takes the value 50 in the --track case below.
    const Parsed detect = parse({"--detect", "--", "-x.png", "--fov"});
    ASSERT_EQ(detect.code, -1) << detect.err;
    EXPECT_EQ(detect.line.detect, (std::vector<std::string>{"-x.png", "--fov"}));
    const Parsed track = parse({"--track", "a.png", "--fov", "50", "--", "-b.png"});
    ASSERT_EQ(track.code, -1) << track.err;
    EXPECT_EQ(track.line.track, (std::vector<std::string>{"a.png", "-b.png"}));
    EXPECT_EQ(track.line.fov, 50);
    const Parsed steps = parse({"--scenario", "a.scn", "--steps", "kept"});
    ASSERT_EQ(steps.code, -1) << steps.err;
    EXPECT_EQ(steps.line.options.stepFolder, "kept");
    EXPECT_EQ(steps.line.desktop.firstGiven, "") << "a scenario's option";
}

TEST(CommandLineTest, EveryScreenshotGivenIsKept)
{
    // The option takes two values. With `=` only the seconds are attached, and the file is still
    // the next argument.
    const Parsed p = parse({"--screenshot-at", "1.5", "a.png", "--input", "in.txt", "--screenshot-at=3", "b.png"});
    ASSERT_EQ(p.code, -1) << p.err;
    ASSERT_EQ(p.line.desktop.screenshots.size(), 2u);
    EXPECT_EQ(p.line.desktop.screenshots[0].seconds, 1.5);
    EXPECT_EQ(p.line.desktop.screenshots[0].file, "a.png");
    EXPECT_EQ(p.line.desktop.screenshots[1].seconds, 3);
    EXPECT_EQ(p.line.desktop.screenshots[1].file, "b.png");
    EXPECT_EQ(p.line.desktop.firstGiven, "--screenshot-at");
}

TEST(CommandLineTest, HelpAndVersionExitZeroABadOptionTwoWithOneLine)
{
    const Parsed version = parse({"-V"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, std::string("moonvale-ar ") + MV_VERSION + "\n");

    // Each heading is looked for with the newline before it, so it must start a line of the help
    // text.
    const Parsed help = parse({"-h"});
    EXPECT_EQ(help.code, 0);
    for (const char* group : {"\nWindow", "\nScenario and tour", "\nRecording and input", "\nSettings"})
        EXPECT_NE(help.out.find(group), std::string::npos) << group;
    std::size_t at = 0, n = 0;
    // Moving one character past each hit keeps find from returning the same one forever.
    while ((at = help.out.find("--content-url", at)) != std::string::npos)
        ++n, ++at;
    EXPECT_EQ(n, 1u) << "each option once";

    // A word after `--` is an error unless --track or --detect is there to take it, and `--track
    // --` with nothing behind it counts as having no file.
    const struct {
        std::vector<std::string> args;
        std::string line;
    } bad[] = {
        {{"--bogus"}, "moonvale-ar: unknown argument --bogus (see --help)\n"},
        {{"--", "extra"}, "moonvale-ar: unknown argument extra (see --help)\n"},
        {{"--headless", "--", "-x.png"}, "moonvale-ar: unknown argument -x.png (see --help)\n"},
        {{"--detect"}, "moonvale-ar: --detect needs a file (see --help)\n"},
        {{"--track", "--"}, "moonvale-ar: --track needs a file (see --help)\n"},
        {{"--track", "a.png", "--detect", "--", "b.png"}, "moonvale-ar: --track and --detect exclude each other (see --help)\n"},
        {{"--scenario"}, "moonvale-ar: --scenario needs a file (see --help)\n"},
        {{"--screenshot-at", "1"}, "moonvale-ar: --screenshot-at needs SECONDS and a file (see --help)\n"},
        {{"--screenshot-at", "soon", "a.png"}, "moonvale-ar: --screenshot-at needs a number of seconds, not soon (see --help)\n"},
        {{"--network=maybe"}, "moonvale-ar: --network: network is auto, on or off, not \"maybe\" (see --help)\n"},
        {{"--content-url", "ftp://x"}, "moonvale-ar: --content-url: content-url needs an http:// or https:// address, not \"ftp://x\" (see --help)\n"},
    };
    for (const auto& c : bad) {
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.code, 2) << c.line;
        // Comparing the whole text also proves that nothing else was written to err.
        EXPECT_EQ(p.err, c.line);
    }
}

} // namespace
