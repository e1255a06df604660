// The desktop app with a real camera: a clip made here stands in for a webcam. A recorded
// session keeps the camera's pictures beside its script and replays to the same trace; a
// camera that is missing or a clip that cannot be read stops the app at once with one line.
#if MV_HAVE_VISION
#include "Processes.h"
#include "harness/Scenario.h"
#include "tests/unit/support/MarkerClip.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <csignal>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace desktop_test;
using namespace std::chrono_literals;

const std::string kBinary = MV_TEST_BINARY;

// The empty values take both display variables out of the child's environment, so it finds no
// display. The config folder is moved into the test's own, so that settings of whoever runs the
// tests don't reach the app.
std::map<std::string, std::string> headless(const TempDir& dir)
{
    return {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"XDG_CONFIG_HOME", (dir / "config").string()}};
}

// Where a UI element's centre is once `setup` has run (the runner says, when asked wrongly).
eng::Vec2 probe(const std::string& setup, const std::string& target)
{
    std::ostringstream out, err;
    runner::ScenarioOptions o;
    o.render = runner::RenderMode::Off;
    // The expectation is meant to fail, since no element sits at -99999. The error text then
    // states the real position after "got ", and its first two numbers are taken: "got 540,320,0"
    // would give {540, 320}. If none can be read, the test is marked failed and {-1, -1} comes
    // back.
    runner::runScenarioText(setup + "\nexpect \"" + target + ".position\" ~ -99999,-99999,-99999\n", "probe", o, out, err);
    const std::string e = err.str();
    const auto got = e.find("got ");
    float x = -1, y = -1;
    if (got == std::string::npos || std::sscanf(e.c_str() + got + 4, "%f,%f", &x, &y) != 2)
        ADD_FAILURE() << "cannot find " << target << ": " << e;
    return {x, y};
}

// Marker03 held up 0.5 m from the camera from 17.5 s on (the scan screen is up by then).
void heldMarkerClip(const fs::path& file, int frames)
{
    // At 10 pictures a second, 200 frames make 20 s and the marker first shows in frame 175.
    testclip::ClipSpec spec;
    spec.markerPicture = std::string(MV_SOURCE_DIR) + "/scene/assets/markers/Marker03.png";
    spec.fps = 10;
    spec.frames = frames;
    spec.pose = [](int, double t) {
        testclip::MarkerPose p;
        p.shown = t >= 17.5;
        // Moves the marker 5 cm sideways between 18 s and 19 s, then holds it: at 18.5 s it is at
        // 0.025.
        p.centre = {0.05 * std::clamp(t - 18.0, 0.0, 1.0), 0, 0.5};
        return p;
    };
    // A failed ASSERT leaves this helper but not the test that called it, which goes on without a
    // clip.
    ASSERT_TRUE(testclip::makeClip(spec, file.string()));
}

// Records a scripted session with a camera clip, then replays the recording and compares the two
// traces whole. The replay gets its pictures from the clip saved beside the script, so equal
// output shows that the tracker found the same things in them.
TEST(DesktopCameraTest, ARecordingWithACameraKeepsItsPicturesAndReplaysToTheSameTrace)
{
    TempDir dir("desktop-camera-record");
    heldMarkerClip(dir / "held.avi", 200);
    // Button positions are asked of a simulated run first, so the script below holds no fixed
    // coordinates that a change of layout would break.
    const eng::Vec2 agree = probe("launch\nwait 11.3\nexpect state Abstract_Terms", "userTermUI.btn[1]");
    const eng::Vec2 scan = probe("store App_Input 1\nstore Main_Input 1\nlaunch\nwait 11.1", "mainUI.btn[2]");
    // There are frames between each press and its release, so the app sees the button held. The
    // last stretch must carry the session past 17.5 s, when the marker appears, or the tracking
    // line checked below would not come.
    writeFile(dir / "to-scan.txt", fmt::format("frame 700\npress {} {}\nframe 2\nrelease\nframe 200\npress {} {}\nframe\nrelease\nframe 250\n",
                                               agree.x, agree.y, scan.x, scan.y));
    const Result first = run({kBinary, "--input", (dir / "to-scan.txt").string(), "--record", (dir / "first.scn").string(), "--camera-file",
                              (dir / "held.avi").string(), "--data-dir", (dir / "data").string(), "--gallery-dir",
                              (dir / "pictures").string(), "--network", "on", "--trace"},
                             dir.path(), headless(dir));
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("state Abstract_Scan"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("log 0 : Marker03 - Tracking"), std::string::npos) << "found in the camera's pictures: " << first.out;
    const std::string script = readFile(dir / "first.scn");
    // The clip is named without a folder, so script and clip can be moved together, and the line
    // stands before launch so that the camera is there when the app starts.
    EXPECT_NE(script.find("\ncamera-file first.camera.mkv\nlaunch\n"), std::string::npos) << script;
    EXPECT_EQ(script.find("\nimage "), std::string::npos) << "the replay's tracker finds the images itself";
    ASSERT_TRUE(fs::is_regular_file(dir / "first.camera.mkv"));
    // No camera is given here: main refuses desktop options beside --scenario, and the script
    // names the clip itself.
    const Result replay = run({kBinary, "--scenario", (dir / "first.scn").string(), "--trace"}, dir.path(), headless(dir));
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(replay.out, first.out);
}

TEST(DesktopCameraTest, AMissingCameraOrAnUnreadableClipIsOneLineAndExitTwo)
{
    TempDir dir("desktop-camera-bad");
    writeFile(dir / "junk.mp4", "no video in here");
    writeFile(dir / "one.txt", "frame 1\n");
    // Covers a device that doesn't exist, one that opens but is no camera, a file with a video's
    // name and no video in it, and a missing file. The second string of each case is the name that
    // the error line must begin with.
    const std::vector<std::vector<std::string>> cases = {
        {"--camera", "/dev/no-such-video"},
        {"--camera", "/dev/null"},
        {"--camera-file", (dir / "junk.mp4").string()},
        {"--camera-file", (dir / "missing.mp4").string()},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {kBinary, "--input", (dir / "one.txt").string(), "--data-dir", (dir / "data").string()};
        argv.insert(argv.end(), c.begin(), c.end());
        const auto started = std::chrono::steady_clock::now();
        // A run that hangs is cut off at 20 s and answers -1000, so it fails the status check as
        // well as the time check.
        const Result r = run(argv, dir.path(), headless(dir), 20s);
        EXPECT_EQ(r.status, 2) << c[1] << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // rfind with position 0 looks at the start alone, so this tests for a prefix.
        EXPECT_EQ(r.err.rfind("moonvale-ar: " + c[1] + ": ", 0), 0u) << r.err;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "nothing hangs";
    }
}

// `--detect` reads the printed width and the calibration from the command line or the
// settings file (the command line wins), and refuses the desktop app's other options.
TEST(DesktopCameraTest, DetectTakesThePrintedWidthFromTheCommandLineOrTheSettings)
{
    TempDir dir("desktop-camera-detect");
    const std::string picture = std::string(MV_SOURCE_DIR) + "/tests/data/vision/wall-marker03.png";
    const auto z = [&](const Result& r) {
        double x = 0, y = 0, depth = -1;
        const auto last = r.out.rfind(' ');
        if (last == std::string::npos || std::sscanf(r.out.c_str() + last + 1, "%lf,%lf,%lf", &x, &y, &depth) != 3)
            ADD_FAILURE() << r.out << r.err;
        return depth;
    };
    const Result room = run({kBinary, "--detect", picture}, dir.path(), headless(dir), 20s);
    ASSERT_EQ(room.status, 0) << room.err;
    fs::create_directories(dir / "config" / "moonvale-ar");
    writeFile(dir / "config" / "moonvale-ar" / "config", "marker-width = 0.15\n");
    const struct {
        std::vector<std::string> args;
        double times; // of the distance the room's width gives
    } cases[] = {
        {{}, 0.5},                                 // the settings file's 0.15 m of the room's 0.30 m
        {{"--marker-width", "0.075"}, 0.25},       // the command line over the file
        {{"--camera-calibration", "480 640 1108.5 1108.5 240 320"}, 1.0}, // twice the focal length, at 0.15 m
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {kBinary, "--detect", picture};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Result r = run(argv, dir.path(), headless(dir), 20s);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NEAR(z(r), z(room) * c.times, 0.02 * z(room));
    }
    const Result refused = run({kBinary, "--detect", picture, "--record", (dir / "x.txt").string()}, dir.path(), headless(dir), 20s);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--track and --detect take only"), std::string::npos) << refused.err;
}

// Waits until `file` holds `text`; false after `limit`.
bool waitFor(const fs::path& file, const std::string& text, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        // The whole file is read again each time, and one that doesn't exist yet counts as empty.
        // Text written before the call matches too, so wait for something that the step just taken
        // brings about.
        if (readFile(file).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

TEST(DesktopCameraWindowTest, TheWindowWithACameraFileReachesTheScanContentUnderXvfb)
{
    const auto xvfb = findProgram("Xvfb"), xdotool = findProgram("xdotool");
    if (!xvfb || !xdotool)
        GTEST_SKIP() << "needs Xvfb and xdotool (Debian packages xvfb and xdotool; ./test installs them)";
    TempDir dir("desktop-camera-window");
    heldMarkerClip(dir / "held.avi", 250); // 25 s, then its last picture stays
    // Declared before the app's process and therefore destroyed after it: the app is gone before
    // its display is.
    Xvfb server(*xvfb, 141, 189);
    ASSERT_TRUE(server.up()) << "Xvfb did not start";
    const std::string display = server.display();
    std::map<std::string, std::string> env = headless(dir);
    // Puts back the display that headless() took away. WAYLAND_DISPLAY stays removed, so the
    // window can't open in the desktop session of whoever runs the test.
    env["DISPLAY"] = display;
    env["SDL_AUDIODRIVER"] = "dummy";
    const char* asan = std::getenv("ASAN_OPTIONS"); // X11's own leaks cannot be told from ours
    // Added at the end because a later option overrides an earlier one in this list.
    env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":detect_leaks=0";
    auto tool = [&](std::vector<std::string> args) {
        args.insert(args.begin(), *xdotool);
        return run(args, dir.path(), env, 20s);
    };
    const eng::Vec2 agree = probe("launch\nwait 11.3\nexpect state Abstract_Terms", "userTermUI.btn[1]");
    const eng::Vec2 scan = probe("store App_Input 1\nstore Main_Input 1\nlaunch\nwait 11.1", "mainUI.btn[2]");

    Process app({kBinary, "--window", "--camera-file", (dir / "held.avi").string(), "--data-dir", (dir / "data").string(), "--gallery-dir",
                 (dir / "pictures").string(), "--network", "on", "--trace"},
                env, dir / "trace.txt", dir / "app.err");
    ASSERT_TRUE(app.started());
    // With --sync the search waits until the window exists; the limit in tool ends it if none
    // appears.
    const Result found = tool({"search", "--sync", "--name", "Moonvale AR"});
    ASSERT_EQ(found.status, 0) << "no window: " << readFile(dir / "app.err");
    // The search prints one window id per line, and the first is used.
    const std::string window = found.out.substr(0, found.out.find('\n'));
    const Result geometry = tool({"getwindowgeometry", "--shell", window});
    int width = 0, height = 0;
    std::istringstream lines(geometry.out);
    for (std::string l; std::getline(lines, l);) {
        if (l.rfind("WIDTH=", 0) == 0)
            width = std::stoi(l.substr(6));
        if (l.rfind("HEIGHT=", 0) == 0)
            height = std::stoi(l.substr(7));
    }
    ASSERT_GT(width, 0) << geometry.out;
    auto click = [&](eng::Vec2 at) {
        // Turns a UI position, on a 1080 x 2340 canvas with y upward, into a window pixel with y
        // downward. The canvas is scaled to fit and centred: in a window of 600 x 1170, k is 0.5,
        // left is 30 and top is 0, so (540, 340) is clicked at (300, 1000).
        const double k = std::min(width / 1080.0, height / 2340.0);
        const double left = (width - 1080 * k) / 2, top = (height - 2340 * k) / 2;
        const int wx = int(std::lround(left + at.x * k)), wy = int(std::lround(top + (2340 - at.y) * k));
        return tool({"mousemove", "--window", window, std::to_string(wx), std::to_string(wy), "click", "1"}).status;
    };
    ASSERT_TRUE(waitFor(dir / "trace.txt", "state Abstract_Terms", 60s)) << readFile(dir / "app.err");
    // The trace names the state as soon as it is entered; the pause gives the screen time to take
    // a click. The same holds for the longer pause before the scan button.
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(click(agree), 0);
    ASSERT_TRUE(waitFor(dir / "trace.txt", "state Abstract_Main", 20s)) << readFile(dir / "trace.txt");
    std::this_thread::sleep_for(1500ms);
    ASSERT_EQ(click(scan), 0);
    ASSERT_TRUE(waitFor(dir / "trace.txt", "state Abstract_Scan", 20s)) << readFile(dir / "trace.txt");
    // The marker comes into the camera's picture and its content is put on it. (A ceiling, not a
    // timing: a sanitizer build on a machine busy with other builds took over 40 s once.)
    EXPECT_TRUE(waitFor(dir / "trace.txt", "log 0 : Marker03 - Tracking", 90s)) << readFile(dir / "trace.txt") << readFile(dir / "app.err");
    app.signal(SIGTERM);
    // The result isn't checked: an app still running after 20 s is killed by its destructor.
    app.wait(20s);
}

} // namespace
#endif
