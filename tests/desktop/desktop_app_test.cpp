// The desktop app as a person runs it: the real moonvale-ar binary, driven headless by a
// desktop input script and recorded, its recording replayed to the same trace; its command
// line and settings file; and (under Xvfb, with xdotool) a real window clicked through the
// splash and the terms to the main menu, whose entries are then checked on the screen, and
// walked through every screen, with the frame times it achieves on each printed.
#include "Processes.h"

#include "platform/desktop/FileStore.h"
#include "platform/desktop/FolderLock.h"
#include "platform/png/PngCodec.h"
#include "harness/Scenario.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>
#include <csignal>
#include <fmt/format.h>
#include <sstream>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace desktop_test;
using namespace std::chrono_literals;

const std::string kBinary = MV_TEST_BINARY;

// Where a UI element's centre is on the screen once `setup` has run, as the scenario runner
// finds it (it answers with the value when an expectation fails).
eng::Vec2 probe(const std::string& setup, const std::string& target)
{
    std::ostringstream out, err;
    runner::ScenarioOptions o;
    o.render = runner::RenderMode::Off;
    runner::runScenarioText(setup + "\nexpect \"" + target + ".position\" ~ -99999,-99999,-99999\n", "probe", o, out, err);
    const std::string e = err.str();
    const auto got = e.find("got ");
    float x = -1, y = -1;
    if (got == std::string::npos || std::sscanf(e.c_str() + got + 4, "%f,%f", &x, &y) != 2)
        ADD_FAILURE() << "cannot find " << target << ": " << e;
    return {x, y};
}

const std::string kToTerms = "launch\nwait 11.3\nexpect state Abstract_Terms";

// The environment of a run that must not see this machine's display or settings.
std::map<std::string, std::string> headless(const TempDir& dir)
{
    return {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"XDG_CONFIG_HOME", (dir / "config").string()}};
}

bool contains(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

TEST(DesktopAppTest, ARecordedSessionReplaysToTheSameTraceAndItsStoreLasts)
{
    TempDir dir("desktop-record");
    const eng::Vec2 agree = probe(kToTerms, "userTermUI.btn[1]");
    const eng::Vec2 scan = probe("store App_Input 1\nstore Main_Input 1\nlaunch\nwait 11.1", "mainUI.btn[2]");
    // Through the terms to the scan screen; walk up to Marker02 on the far wall (1.2, 1.4,
    // 3.99) until it is tracked, turn away from it, press the back key.
    writeFile(dir / "walk.txt", fmt::format(R"(frame 700
press {} {}
frame 2
release
frame 200
press {} {}
frame
release
frame 150
key w down
frame 120
key w up
key d down
dt 0.02
frame 50
key d up
dt 1/60
frame 60
turn 300 0
frame 30
back down
frame
back up
frame 30
)",
                                            agree.x, agree.y, scan.x, scan.y));
    const std::vector<std::string> common = {"--data-dir", (dir / "data").string(), "--gallery-dir", (dir / "pictures").string(),
                                             "--network", "on", "--trace", "--ar", "oracle"};
    auto record = [&](const std::string& input, const std::string& file, std::vector<std::string> more = {}) {
        std::vector<std::string> argv = {kBinary, "--input", (dir / input).string(), "--record", (dir / file).string()};
        argv.insert(argv.end(), common.begin(), common.end());
        argv.insert(argv.end(), more.begin(), more.end());
        return run(argv, dir.path(), headless(dir));
    };
    auto replay = [&](const std::string& file) { return run({kBinary, "--scenario", (dir / file).string(), "--trace"}, dir.path(), headless(dir)); };

    const Result first = record("walk.txt", "first.scn");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(contains(first.out, "state Abstract_Terms"));
    EXPECT_TRUE(contains(first.out, "state Abstract_Scan"));
    EXPECT_TRUE(contains(first.out, "log 0 : Marker02 - Tracking")) << "the marker was tracked";
    const std::string script = readFile(dir / "first.scn");
    for (const char* line : {"\nscreen 1080 2340\n", "\nplatform android\n", "\nclock ", "\nlaunch\n", "\nplane 1 0 0 0 8 8\n",
                             "\nplane 2 0.35 0.745 2.8 1.1 0.7\n", "\nimage Marker02 tracking 1.2 1.4 3.99 -90 0 0\n",
                             "\nimage Marker02 none\n", "\npress ", "\nrelease\n", "\ncamera ", "\ndt 0.02\n", "\nback down\n",
                             "\nback up\n", "\nframe "})
        EXPECT_TRUE(contains(script, line)) << "the recording has " << line;
    const Result again = replay("first.scn");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, first.out) << "the replay's trace is the session's";

    // The store was written to the data folder: a later session starts past the terms, and
    // its recording starts with the store as it was. Offline this time: the app is told so.
    writeFile(dir / "later.txt", "frame 720\nquit\nframe 100\n");
    const Result later = record("later.txt", "later.scn", {"--network", "off"});
    ASSERT_EQ(later.status, 0) << later.err;
    EXPECT_TRUE(contains(later.out, "state Abstract_Main")) << "the terms were agreed to before";
    EXPECT_FALSE(contains(later.out, "http GET")) << "no request while offline";
    const std::string laterScript = readFile(dir / "later.scn");
    EXPECT_TRUE(contains(laterScript, "\nstore App_Input 1\n"));
    EXPECT_TRUE(contains(laterScript, "\nstore Main_Input 1\n"));
    EXPECT_TRUE(contains(laterScript, "\nnetwork off\n"));
    long frames = 0;
    std::istringstream lines(laterScript);
    for (std::string l; std::getline(lines, l);)
        if (l == "frame" || l.rfind("frame ", 0) == 0)
            frames += l == "frame" ? 1 : std::stol(l.substr(6));
    EXPECT_EQ(frames, 720) << "the session ends where the window is closed";
    const Result laterAgain = replay("later.scn");
    ASSERT_EQ(laterAgain.status, 0) << laterAgain.err;
    EXPECT_EQ(laterAgain.out, later.out);
}

// A content server that answers every request only after `stall`.
class SlowServer {
public:
    explicit SlowServer(std::chrono::milliseconds stall)
    {
        m_server.Get(".*", [stall](const httplib::Request& req, httplib::Response& res) {
            std::this_thread::sleep_for(stall);
            const fs::path file = fs::path(MV_SOURCE_DIR) / "content" / req.path.substr(1);
            if (req.path.find("..") == std::string::npos && fs::is_regular_file(file))
                res.set_content(readFile(file), "application/octet-stream");
            else
                res.status = 404;
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~SlowServer()
    {
        m_server.stop();
        m_thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// The content server's failures are said on standard error (and over the picture), once for
// each reason, though the app itself shows a failed document as a closed show; a server
// whose authority is given as ca-file is trusted.
TEST(DesktopAppTest, AContentServerThatFailsIsSaidOnceAndAPrivateAuthorityCanBeTrusted)
{
    TempDir dir("desktop-content-fails");
    fs::create_directories(dir / "data");
    writeFile(dir / "data" / "store.txt", "moonvale-store 1\nApp_Input\t1\nMain_Input\t1\n");
    writeFile(dir / "menu.txt", "frame 720\nframe 20000\n");
    httplib::SSLServer tls(MV_SOURCE_DIR "/tests/data/tls/server.pem", MV_SOURCE_DIR "/tests/data/tls/server.key");
    tls.Get(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content(R"({"IsOpen": true})", "application/octet-stream"); });
    const int port = tls.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { tls.listen_after_bind(); });
    const std::string secure = "https://127.0.0.1:" + std::to_string(port);
    // A loopback port where nothing listens.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(probe, reinterpret_cast<sockaddr*>(&a), len);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(probe);
    const std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    // Answers that are HTTP 200 but no switch a user could tell from a closed show.
    httplib::Server plain;
    plain.Get("/junk/.*", [](const httplib::Request&, httplib::Response& res) { res.set_content("<html>moved</html>", "text/html"); });
    plain.Get("/nokey/.*", [](const httplib::Request&, httplib::Response& res) { res.set_content(R"({"Open": true})", "text/plain"); });
    plain.Get("/fine/.*", [](const httplib::Request&, httplib::Response& res) { res.set_content(R"({"IsOpen": false})", "text/plain"); });
    const std::string answering = "http://127.0.0.1:" + std::to_string(plain.bind_to_any_port("127.0.0.1"));
    std::thread plainServing([&] { plain.listen_after_bind(); });
    const std::string recording = (dir / "session.scn").string();
    struct Case {
        std::vector<std::string> args;
        std::string reason; // empty: nothing said
    };
    const Case cases[] = {
        {{"--content-url", refused}, "cannot connect to the server"},
        {{"--content-url", secure}, "the server's certificate is not trusted"},
        {{"--content-url", secure, "--ca-file", MV_SOURCE_DIR "/tests/data/tls/ca.pem"}, ""},
        {{"--content-url", answering + "/junk"}, "the switch document is not readable JSON (line 1, column 1"},
        {{"--content-url", answering + "/nokey"}, "the switch document has no IsOpen true or false"},
        {{"--content-url", answering + "/fine"}, ""},
        // A recording's requests go through the scenario's network, which says the same.
        {{"--content-url", refused, "--record", recording}, "cannot connect to the server"},
        {{"--content-url", answering + "/junk", "--record", recording}, "the switch document is not readable JSON (line 1, column 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : std::string()));
        std::vector<std::string> argv = {kBinary, "--input", (dir / "menu.txt").string(), "--data-dir", (dir / "data").string(), "--network", "on",
                                         "--ar", "oracle", "--trace"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Result r = run(argv, dir.path(), headless(dir));
        EXPECT_EQ(r.status, 0) << r.err;
        if (c.reason.empty()) {
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(contains(r.out, " http GET " + c.args[1] + "/")) << r.out;
        } else {
            const std::string line = "moonvale-ar: the content server: " + c.args[1] + "/";
            EXPECT_EQ(r.err.rfind(line, 0), 0u) << r.err;
            EXPECT_TRUE(contains(r.err, ": " + c.reason)) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "said once: " << r.err;
        }
    }
    // The recording's replay, with the same server, runs as the session did.
    const Result replay = run({kBinary, "--scenario", recording, "--trace", "--content-url", answering + "/junk"}, dir.path(), headless(dir));
    EXPECT_EQ(replay.status, 0) << replay.err;
    EXPECT_TRUE(contains(replay.out, " http GET " + answering + "/junk/")) << replay.out;
    plain.stop();
    plainServing.join();
    tls.stop();
    serving.join();
}

// Writes that fail part way (a full disk, here a file size limit): the recording and the
// store each said once, the store left as it was, and the exit status 1.
TEST(DesktopAppTest, AWriteThatFailsPartWayIsSaidOnceAndTheExitStatusSaysSo)
{
    TempDir dir("desktop-full");
    writeFile(dir / "menu.txt", "frame 720\nframe 20000\n");
    std::string bigStore = "moonvale-store 1\nApp_Input\t1\nMain_Input\t1\n";
    for (int i = 0; i < 2000; ++i)
        bigStore += "kept" + std::to_string(i) + "\t" + std::to_string(i) + "\n";
    struct Case {
        const char* name;
        std::string store;
        bool record;
        std::string says;
    };
    const Case cases[] = {
        {"the recording", "moonvale-store 1\nApp_Input\t1\nMain_Input\t1\n", true,
         "moonvale-ar: --record: cannot write " + (dir / "session.scn").string() + ": File too large; the recording is cut short\n"},
        {"the store", bigStore, false, "moonvale-ar: store: cannot write " + (dir / "data" / "store.txt").string() + ": File too large\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "data");
        fs::create_directories(dir / "data");
        writeFile(dir / "data" / "store.txt", c.store);
        // 16 blocks of 512 bytes: the store as written, not the recording of 20000 frames.
        std::string command = "ulimit -f 16; exec '" + std::string(kBinary) + "' --input '" + (dir / "menu.txt").string() + "' --data-dir '" +
                              (dir / "data").string() + "' --network off --ar oracle";
        if (c.record)
            command += " --record '" + (dir / "session.scn").string() + "'";
        const Result r = run({"/bin/sh", "-c", command}, dir.path(), headless(dir));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, c.says);
        EXPECT_EQ(readFile(dir / "data" / "store.txt"), c.store);
    }
}

TEST(DesktopAppTest, ARecordingGoesOnWhileARequestStallsAndItsReplayAgrees)
{
    TempDir dir("desktop-stall");
    SlowServer server(400ms);
    fs::create_directories(dir / "data");
    writeFile(dir / "data" / "store.txt", "moonvale-store 1\nApp_Input\t1\nMain_Input\t1\n");
    // From the splash on the app asks for the web switch's document (in frame 2, and again
    // on the main menu); frames run as fast as they can meanwhile (far more than 400 ms of them).
    writeFile(dir / "menu.txt", "frame 720\nframe 20000\n");
    const Result rec = run({kBinary, "--input", (dir / "menu.txt").string(), "--record", (dir / "menu.scn").string(), "--data-dir",
                            (dir / "data").string(), "--network", "on", "--content-url", server.url(), "--trace", "--ar", "oracle"},
                           dir.path(), headless(dir));
    ASSERT_EQ(rec.status, 0) << rec.err;
    const auto http = rec.out.find(" http GET " + server.url());
    ASSERT_NE(http, std::string::npos) << rec.out;
    const long answeredIn = std::stol(rec.out.substr(rec.out.rfind('\n', http) + 1));
    EXPECT_GT(answeredIn, 10) << "frames went on while the request waited";
    const std::string script = readFile(dir / "menu.scn");
    EXPECT_TRUE(contains(script, "\ncontent /ftp/")) << "the late answer is recorded as a delay";
    EXPECT_EQ(rec.err, "") << "nothing to warn about";

    const Result replay = run({kBinary, "--scenario", (dir / "menu.scn").string(), "--trace", "--content-url", server.url()}, dir.path(),
                              headless(dir));
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(replay.out, rec.out);
}

TEST(DesktopAppTest, BadOptionsAndSettingsLinesExitTwoWithOneLineSaying)
{
    TempDir dir("desktop-options");
    fs::create_directories(dir / "config" / "moonvale-ar");
    writeFile(dir / "bad.conf", "# settings\nscreen = 720x1560\ncolour = blue\n");
    writeFile(dir / "bad-input.txt", "frame 1\nfly 3\n");
    writeFile(dir / "empty.scn", "");
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"--config", (dir / "bad.conf").string(), "--window"}, (dir / "bad.conf").string() + ":3: unknown setting colour"},
        {{"--screen", "big"}, "--screen: screen is WIDTHxHEIGHT in pixels (1080x2340), not \"big\""},
        {{"--platform", "and\nroid"}, "--platform: platform is android or desktop, not \"and\\nroid\""},
        {{"--screen", "16384x16384"}, "--screen: screen sides must be from 64 to 8192 pixels, not 16384x16384"},
        {{"--platform"}, "--platform needs a value"},
        {{"--scenario", (dir / "empty.scn").string(), "--record", "x.scn"}, "--record is for the desktop app, not --scenario"},
        {{"--headless", "--data-dir", "/tmp"}, "--data-dir needs the window or --input (not --headless)"},
        {{"--window", "--headless"}, "--window and --headless exclude each other"},
        {{"--input", (dir / "bad-input.txt").string()}, (dir / "bad-input.txt").string() + ":2: unknown command fly"},
        {{"--bogus"}, "unknown argument --bogus"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {kBinary};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Result r = run(argv, dir.path(), headless(dir));
        EXPECT_EQ(r.status, 2) << c.reason;
        EXPECT_TRUE(contains(r.err, c.reason)) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    }
    // --screenshot-at onto something that is not a regular file is refused before the session.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    writeFile(dir / "one-frame.txt", "frame 1\n");
    std::vector<std::string> shot = {kBinary, "--input", (dir / "one-frame.txt").string(), "--data-dir", (dir / "data").string(),
                                     "--screenshot-at", "0", (dir / "fifo").string()};
    const Result fifo = run(shot, dir.path(), headless(dir));
    EXPECT_EQ(fifo.status, 2) << fifo.err;
    EXPECT_EQ(fifo.err, "moonvale-ar: --screenshot-at: " + (dir / "fifo").string() + ": not a regular file (a FIFO)\n");
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));

    // A recording or a picture written over the input script would destroy the script it runs.
    for (const char* option : {"--record", "--screenshot-at"}) {
        writeFile(dir / "one-frame.txt", "frame 1\n");
        std::vector<std::string> argv = {kBinary, "--input", (dir / "one-frame.txt").string(), "--data-dir", (dir / "data").string(), option};
        if (std::string(option) == "--screenshot-at")
            argv.push_back("0");
        argv.push_back((dir / "." / "one-frame.txt").string());
        const Result over = run(argv, dir.path(), headless(dir));
        EXPECT_EQ(over.status, 2) << over.err;
        EXPECT_EQ(over.err, "moonvale-ar: " + std::string(option) + ": " + (dir / "." / "one-frame.txt").string() + ": that is the --input script\n");
        EXPECT_EQ(readFile(dir / "one-frame.txt"), "frame 1\n");
    }

    // A store that cannot be read stops the app rather than being replaced by an empty one.
    fs::create_directories(dir / "unreadable" / "store.txt");
    const Result store = run({kBinary, "--input", (dir / "one-frame.txt").string(), "--data-dir", (dir / "unreadable").string()}, dir.path(),
                             headless(dir));
    EXPECT_EQ(store.status, 2) << store.err;
    EXPECT_TRUE(contains(store.err, "store: cannot read " + (dir / "unreadable" / "store.txt").string() + ": Is a directory")) << store.err;
    EXPECT_EQ(std::count(store.err.begin(), store.err.end(), '\n'), 1) << store.err;
    EXPECT_TRUE(fs::is_directory(dir / "unreadable" / "store.txt"));

    // A calibration that fails leaves no settings file behind where there was none.
    writeFile(dir / "junk.mp4", "not a video");
    const Result calibrate = run({kBinary, "--config", (dir / "new.conf").string(), "--calibrate", "--camera-file", (dir / "junk.mp4").string()},
                                 dir.path(), headless(dir));
    EXPECT_NE(calibrate.status, 0);
    EXPECT_FALSE(fs::exists(dir / "new.conf")) << calibrate.err;

    const Result help = run({kBinary, "--help"}, dir.path(), headless(dir));
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--scenario", "--window", "--headless", "--record", "--input", "--config", "--data-dir", "--gallery-dir",
                               "--screen", "--platform", "--content-url", "--screenshot-at"})
        EXPECT_TRUE(contains(help.out, option)) << option;
    const Result noWindow = run({kBinary, "--window"}, dir.path(), headless(dir));
    EXPECT_EQ(noWindow.status, 1) << "no display";
    EXPECT_TRUE(contains(noWindow.err, "cannot open a window")) << noWindow.err;

    // The settings file is read in every mode: a bad line stops the tour and a scenario too.
    writeFile(dir / "config" / "moonvale-ar" / "config", "screen = 720x1560\nscreen = tall\n");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--headless"}, {"--scenario", (dir / "empty.scn").string()}}) {
        std::vector<std::string> argv = {kBinary};
        argv.insert(argv.end(), args.begin(), args.end());
        const Result r = run(argv, dir.path(), headless(dir));
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.err, "moonvale-ar: " + (dir / "config" / "moonvale-ar" / "config").string() +
                             ":2: screen is WIDTHxHEIGHT in pixels (1080x2340), not \"tall\"\n");
    }
}

// What may stand at the names the program is given, and what a second instance meets: each
// is refused before anything is written, with one line and exit 2, and what stood there is
// left as it was.
TEST(DesktopAppTest, PlantedLinksSpecialFilesAndAHeldDataFolderAreRefusedWithOneLine)
{
    TempDir dir("desktop-hostile");
    const std::string d = dir.path().string();
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    writeFile(dir / "target", "keep");
    fs::create_symlink(dir / "target", dir / "link");
    fs::create_symlink(dir / "gone.conf", dir / "dangling.conf");
    writeFile(dir / "one-frame.txt", "frame 1\n");
    fs::create_directories(dir / "held");
    std::string error;
    const auto held = eng::desktop::FolderLock::acquire(dir / "held", error);
    ASSERT_TRUE(held) << error;
    // Stores kept elsewhere and linked: one in another instance's folder, one nowhere.
    fs::create_directories(dir / "held-store");
    writeFile(dir / "held-store" / "store.txt", "moonvale-store 1\nkeep\t1\n");
    const auto heldStore = eng::desktop::FolderLock::acquire(dir / "held-store", error);
    ASSERT_TRUE(heldStore) << error;
    for (const char* folder : {"linked", "dangling"})
        fs::create_directories(dir / folder);
    fs::create_symlink(dir / "held-store" / "store.txt", dir / "linked" / "store.txt");
    fs::create_symlink(dir / "nowhere" / "store.txt", dir / "dangling" / "store.txt");
    const std::vector<std::string> app = {"--input", d + "/one-frame.txt", "--data-dir", d + "/data", "--network", "off"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> a = app;
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {with({"--record", d + "/link"}), "moonvale-ar: --record: " + d + "/link: not a regular file (a symbolic link)\n"},
        {with({"--record", d + "/fifo"}), "moonvale-ar: --record: " + d + "/fifo: not a regular file (a FIFO)\n"},
        {with({"--record", "/dev/null"}), "moonvale-ar: --record: /dev/null: not a regular file (a device)\n"},
        {{"--input", "/dev/zero", "--data-dir", d + "/data"}, "/dev/zero: cannot read the input script: not a regular file (a device)\n"},
        {{"--input", d + "/fifo", "--data-dir", d + "/data"}, d + "/fifo: cannot read the input script: not a regular file (a FIFO)\n"},
        {{"--config", d + "/fifo", "--input", d + "/one-frame.txt"}, "moonvale-ar: " + d + "/fifo: cannot read the settings file: not a regular file (a FIFO)\n"},
        {{"--config", "/dev/urandom", "--input", d + "/one-frame.txt"},
         "moonvale-ar: /dev/urandom: cannot read the settings file: not a regular file (a device)\n"},
        {{"--scenario", "/dev/zero"}, "/dev/zero: cannot read the scenario: not a regular file (a device)\n"},
        {{"--scenario", d + "/fifo"}, d + "/fifo: cannot read the scenario: not a regular file (a FIFO)\n"},
        {with({"--content-url", "http://a.example/\r\nlaunch"}),
         "moonvale-ar: --content-url: content-url may not hold spaces or control characters: \"http://a.example/\\r\\nlaunch\" (see --help)\n"},
        {{"--input", d + "/one-frame.txt", "--data-dir", d + "/held"},
         "moonvale-ar: the data folder " + d + "/held is in use by another moonvale-ar (process " + std::to_string(::getpid()) + ")\n"},
        {{"--input", d + "/one-frame.txt", "--data-dir", d + "/linked"},
         "moonvale-ar: the data folder " + d + "/held-store is in use by another moonvale-ar (process " + std::to_string(::getpid()) + ")\n"},
        {{"--input", d + "/one-frame.txt", "--data-dir", d + "/dangling"},
         "moonvale-ar: store: cannot read " + d + "/dangling/store.txt: a symbolic link to " + d +
             "/nowhere/store.txt, which is not there; it is left as it is and nothing is written to it\n"},
        {{"--config", d + "/dangling.conf", "--calibrate", "--camera-file", d + "/target"},
         "moonvale-ar: " + d + "/dangling.conf: cannot read the settings file: a symbolic link to nothing\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {kBinary};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Result r = run(argv, dir.path(), headless(dir), 30s);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(readFile(dir / "target"), "keep");
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.conf"));
    EXPECT_FALSE(fs::exists(dir / "gone.conf")) << "a dangling link is not turned into a file";
    EXPECT_FALSE(fs::exists(dir / "held" / "store.txt")) << "the held folder's store is not touched";
    EXPECT_EQ(readFile(dir / "held-store" / "store.txt"), "moonvale-store 1\nkeep\t1\n");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST(DesktopAppTest, EveryScreenshotAskedForIsWrittenOrNamedWithANonZeroExit)
{
    TempDir dir("desktop-screenshots");
    writeFile(dir / "frames.txt", "frame 30\n");
    auto session = [&](std::vector<std::string> shots) {
        std::vector<std::string> argv = {kBinary, "--input", (dir / "frames.txt").string(), "--data-dir", (dir / "data").string()};
        for (std::size_t i = 0; i + 1 < shots.size(); i += 2)
            argv.insert(argv.end(), {"--screenshot-at", shots[i], (dir / shots[i + 1]).string()});
        return run(argv, dir.path(), headless(dir));
    };
    const Result two = session({"0", "first.png", "0.25", "second.png"});
    EXPECT_EQ(two.status, 0) << two.err;
    for (const char* file : {"first.png", "second.png"}) {
        std::string error;
        EXPECT_TRUE(eng::png::readPngFile((dir / file).string(), error)) << file << ": " << error;
    }

    // Half a second of frames: the one at 100 s never comes; a folder that is not there is
    // made, as a scenario's `screenshot` makes it.
    const Result late = session({"0.1", "taken.png", "100", "late.png", "0.2", "missing/x.png"});
    EXPECT_EQ(late.status, 1);
    EXPECT_TRUE(fs::exists(dir / "taken.png"));
    EXPECT_TRUE(contains(late.err, "no screenshot " + (dir / "late.png").string() + ": the session ended at 0.500 s, before 100 s"))
        << late.err;
    EXPECT_TRUE(fs::is_regular_file(dir / "missing/x.png")) << late.err;
    EXPECT_FALSE(fs::exists(dir / "late.png"));
}

// ---- the window ---------------------------------------------------------------------------

struct Pixel {
    int r = 0, g = 0, b = 0;
};

// The average colour of the 5 x 5 pixels around (x, y), origin bottom-left.
Pixel around(const eng::RgbImage& img, eng::Vec2 at)
{
    Pixel sum;
    int n = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int x = int(at.x) + dx, y = int(at.y) + dy;
            if (x < 0 || y < 0 || x >= img.width || y >= img.height)
                continue;
            const std::uint8_t* p = &img.pixels[(std::size_t(y) * std::size_t(img.width) + std::size_t(x)) * 3];
            sum.r += p[0];
            sum.g += p[1];
            sum.b += p[2];
            ++n;
        }
    return n ? Pixel{sum.r / n, sum.g / n, sum.b / n} : sum;
}

// CPU seconds a process has used so far (user and system); negative when unknown.
double cpuSeconds(pid_t pid)
{
    std::istringstream in(readFile(fmt::format("/proc/{}/stat", pid)));
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = all.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(all.substr(close + 1));
    std::vector<std::string> f;
    for (std::string w; fields >> w;)
        f.push_back(w);
    if (f.size() < 13)
        return -1;
    return double(std::stoll(f[11]) + std::stoll(f[12])) / double(::sysconf(_SC_CLK_TCK));
}

// The frame times of a recorded session: its `dt` lines are the real ones, in steps of 1 ms.
std::vector<double> recordedFrameTimes(const std::string& script)
{
    std::vector<double> times;
    double dt = 1.0 / 60;
    std::istringstream lines(script);
    for (std::string l; std::getline(lines, l);) {
        std::istringstream words(l);
        std::string w;
        words >> w;
        if (w == "dt") {
            words >> dt;
        } else if (w == "frame") {
            int n = 1;
            words >> n;
            times.insert(times.end(), std::size_t(std::max(1, n)), dt);
        }
    }
    return times;
}

// Waits until `file` holds `text`; false after `limit`.
bool waitFor(const fs::path& file, const std::string& text, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (contains(readFile(file), text))
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// The figures of a run of frame times, for a line of the test's output.
std::string frameFigures(std::vector<double> times)
{
    if (times.empty())
        return "no frames";
    std::sort(times.begin(), times.end());
    const double within = double(std::count_if(times.begin(), times.end(), [](double t) { return t <= 0.0175; })) / double(times.size());
    return fmt::format("{} frames: median {:.1f} ms, 99th percentile {:.1f} ms, {:.1f} % within 17 ms", times.size(), 1000 * times[times.size() / 2],
                       1000 * times[std::min(times.size() - 1, times.size() * 99 / 100)], 100 * within);
}

// The real app in a window on an X server of a test's own, driven with xdotool as a person
// would drive it.
class RealWindow {
public:
    RealWindow(const std::string& xvfb, std::string xdotool, const TempDir& dir, int firstDisplay, int lastDisplay)
        : m_xdotool(std::move(xdotool)), m_dir(dir), m_x(xvfb, firstDisplay, lastDisplay), m_env(headless(dir))
    {
        m_env["DISPLAY"] = m_x.display();
        m_env["SDL_AUDIODRIVER"] = "dummy"; // the sound path runs, to no device
        // Under AddressSanitizer: the X11 and D-Bus libraries that SDL loads keep some memory to
        // the end and are unloaded before the leak check, so their leaks cannot be told from
        // ours. Memory errors are still caught here; our own code is leak-checked headless.
        const char* asan = std::getenv("ASAN_OPTIONS");
        m_env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":detect_leaks=0";
    }

    // Starts the app in a window (with `args` after --window; trace.txt and app.err beside)
    // and finds the window; empty when it is up, else why not.
    std::string start(const std::vector<std::string>& args)
    {
        if (!m_x.up())
            return "Xvfb did not start";
        std::vector<std::string> argv = {kBinary, "--window"};
        argv.insert(argv.end(), args.begin(), args.end());
        m_app = std::make_unique<Process>(argv, m_env, m_dir / "trace.txt", m_dir / "app.err");
        const Result found = tool({"search", "--sync", "--name", "Moonvale AR"});
        if (!m_app->started() || found.status != 0)
            return "no window: " + readFile(m_dir / "app.err");
        m_window = found.out.substr(0, found.out.find('\n'));
        std::istringstream lines(tool({"getwindowgeometry", "--shell", m_window}).out);
        for (std::string l; std::getline(lines, l);) {
            if (l.rfind("WIDTH=", 0) == 0)
                m_width = std::stoi(l.substr(6));
            if (l.rfind("HEIGHT=", 0) == 0)
                m_height = std::stoi(l.substr(7));
        }
        return m_width > 0 && m_height > 0 ? "" : "no size of the window";
    }

    Result tool(std::vector<std::string> args)
    {
        args.insert(args.begin(), m_xdotool);
        return run(args, m_dir.path(), m_env, 20s);
    }

    // A press on a screen pixel (origin bottom-left), held for a while as a finger is: a
    // press and release that reach the app within one frame do not leave the menu.
    int tap(eng::Vec2 at)
    {
        const double k = std::min(m_width / 1080.0, m_height / 2340.0);
        const double left = (m_width - 1080 * k) / 2, top = (m_height - 2340 * k) / 2;
        const int wx = int(std::lround(left + at.x * k)), wy = int(std::lround(top + (2340 - at.y) * k));
        return tool({"mousemove", "--window", m_window, std::to_string(wx), std::to_string(wy), "mousedown", "1", "sleep", "0.1", "mouseup", "1"})
            .status;
    }

    Process& app() { return *m_app; }
    const std::string& window() const { return m_window; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    std::string m_xdotool;
    const TempDir& m_dir;
    Xvfb m_x;
    std::map<std::string, std::string> m_env;
    std::unique_ptr<Process> m_app;
    std::string m_window;
    int m_width = 0, m_height = 0;
};

TEST(DesktopWindowTest, AClickThroughTheTermsReachesTheMenuInARealWindowUnderXvfb)
{
    const auto xvfb = findProgram("Xvfb"), xdotool = findProgram("xdotool");
    if (!xvfb || !xdotool)
        GTEST_SKIP() << "needs Xvfb and xdotool (Debian packages xvfb and xdotool; ./test installs them)";
    TempDir dir("desktop-window");
    RealWindow w(*xvfb, *xdotool, dir, 91, 139);

    // What the menu looks like, from a scenario run of the same steps.
    const eng::Vec2 agree = probe(kToTerms, "userTermUI.btn[1]");
    const std::string toMenu = "store App_Input 1\nstore Main_Input 1\nlaunch\nwait 11.1";
    const eng::Vec2 quit = probe(toMenu + "\nback down\nframe\nback up\nframe", "/Canvas/Main/Exit Popup/Box/Quit");
    std::vector<eng::Vec2> entries;
    for (int i = 0; i < 5; ++i)
        entries.push_back(probe(toMenu, fmt::format("mainUI.btn[{}]", i)));
    {
        std::ostringstream out, err;
        runner::ScenarioOptions o;
        ASSERT_EQ(runner::runScenarioText(kToTerms + "\ntap userTermUI.btn[1]\nwait 9\nscreenshot " + (dir / "expected.png").string() + "\n",
                                          "reference", o, out, err),
                  0)
            << err.str();
    }

    const std::string up = w.start({"--data-dir", (dir / "data").string(), "--gallery-dir", (dir / "pictures").string(), "--network", "on",
                                    "--trace", "--record", (dir / "window.scn").string(), "--screenshot-at", "21", (dir / "shot.png").string()});
    ASSERT_EQ(up, "");
    EXPECT_LE(w.height(), 1024) << "fits the display";
    EXPECT_NEAR(double(w.width()) / w.height(), 1080.0 / 2340.0, 0.005) << "the phone's aspect";

    ASSERT_TRUE(waitFor(dir / "trace.txt", "state Abstract_Terms", 60s)) << readFile(dir / "trace.txt") << readFile(dir / "app.err");
    std::this_thread::sleep_for(500ms); // as a person would, once the screen is up
    ASSERT_EQ(w.tap(agree), 0);
    ASSERT_TRUE(waitFor(dir / "trace.txt", "state Abstract_Main", 20s)) << readFile(dir / "trace.txt");
    const auto until = std::chrono::steady_clock::now() + 40s;
    while (!fs::exists(dir / "shot.png") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(100ms);
    std::string error;
    const auto shot = eng::png::readPngFile((dir / "shot.png").string(), error);
    const auto expected = eng::png::readPngFile((dir / "expected.png").string(), error);
    ASSERT_TRUE(shot && expected) << error << readFile(dir / "app.err");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Pixel got = around(*shot, entries[i]), want = around(*expected, entries[i]);
        EXPECT_NEAR(got.r, want.r, 16) << "menu entry " << i;
        EXPECT_NEAR(got.g, want.g, 16) << "menu entry " << i;
        EXPECT_NEAR(got.b, want.b, 16) << "menu entry " << i;
    }

    // What the still main menu costs: printed, not judged (a shared machine is noisy; the
    // drawing benchmark is the judge).
    {
        const double cpu0 = cpuSeconds(w.app().pid());
        const auto wall0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(3s);
        const double cpu = cpuSeconds(w.app().pid()) - cpu0;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        if (cpu0 >= 0 && cpu >= 0)
            std::cout << fmt::format("[ window   ] the still main menu: {:.1f} % of one core\n", 100 * cpu / wall);
    }

    // The back key opens the exit pop-up; its Quit ends the app, and the store is kept.
    ASSERT_EQ(w.tool({"key", "--window", w.window(), "Escape"}).status, 0);
    std::this_thread::sleep_for(1500ms);
    ASSERT_EQ(w.tap(quit), 0);
    ASSERT_TRUE(waitFor(dir / "trace.txt", " quit\n", 20s)) << readFile(dir / "trace.txt");
    EXPECT_EQ(w.app().wait(20s), std::optional<int>(0)) << readFile(dir / "app.err");
    eng::Log log;
    eng::desktop::FileStore store(dir / "data" / "store.txt", log);
    EXPECT_EQ(store.find("App_Input"), std::optional<int>(1));
    EXPECT_EQ(store.find("Main_Input"), std::optional<int>(1));

    // The frame times the window achieved (the splash, the terms, the menu): printed only.
    std::cout << "[ window   ] " << frameFigures(recordedFrameTimes(readFile(dir / "window.scn"))) << '\n';

    // The window's session, recorded in real time, replays to the same trace.
    const Result replay = run({kBinary, "--scenario", (dir / "window.scn").string(), "--trace"}, dir.path(), headless(dir));
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(replay.out, readFile(dir / "trace.txt"));
}

// Follows the trace of a running app: each wait looks only past the line the last one found.
class TraceFollower {
public:
    explicit TraceFollower(fs::path file) : m_file(std::move(file)) {}

    // The frame of the next whole line that holds `text`; 0 when none came within `limit`.
    long await(const std::string& text, std::chrono::seconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        do {
            const std::string all = readFile(m_file);
            for (std::size_t at = m_from, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1)
                if (const std::string line = all.substr(at, end - at); contains(line, text)) {
                    m_from = end + 1;
                    return std::atol(line.c_str());
                }
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < until);
        return 0;
    }

private:
    fs::path m_file;
    std::size_t m_from = 0;
};

// `script` (a recording) with `checks` put in after the frame each is keyed by.
std::string withChecks(const std::string& script, const std::multimap<long, std::string>& checks)
{
    std::string out;
    long frames = 0;
    auto due = checks.begin();
    auto flush = [&] {
        for (; due != checks.end() && due->first <= frames; ++due)
            out += due->second + '\n';
    };
    std::istringstream lines(script);
    for (std::string l; std::getline(lines, l);) {
        if (l != "frame" && l.rfind("frame ", 0) != 0) {
            out += l + '\n';
            continue;
        }
        for (long n = l == "frame" ? 1 : std::stol(l.substr(6)); n > 0;) {
            const long step = due == checks.end() ? n : std::clamp(due->first - frames, 1L, n);
            out += step == 1 ? std::string("frame\n") : fmt::format("frame {}\n", step);
            frames += step;
            n -= step;
            flush();
        }
    }
    return out;
}

// Every screen in turn in a real window, as a person goes through them: the frame times the
// window achieves on each are printed, never judged (the drawing benchmark is the judge on
// a shared machine); what fails is a screen not reached.
TEST(DesktopWindowTest, AWalkThroughEveryScreenInARealWindowPrintsTheFrameTimesOfEach)
{
    const auto xvfb = findProgram("Xvfb"), xdotool = findProgram("xdotool");
    if (!xvfb || !xdotool)
        GTEST_SKIP() << "needs Xvfb and xdotool (Debian packages xvfb and xdotool; ./test installs them)";
    TempDir dir("desktop-walk");
    RealWindow w(*xvfb, *xdotool, dir, 191, 239);
    fs::create_directories(dir / "data");
    writeFile(dir / "data" / "store.txt", "moonvale-store 1\nApp_Input\t1\nMain_Input\t1\n");
    const std::string toMenu = "store App_Input 1\nstore Main_Input 1\nlaunch\nwait 11.1";
    auto at = [&](const std::string& target) { return probe(toMenu, target); };
    const std::string up = w.start({"--data-dir", (dir / "data").string(), "--gallery-dir", (dir / "pictures").string(), "--network", "on",
                                    "--trace", "--record", (dir / "walk.scn").string()});
    ASSERT_EQ(up, "");
    TraceFollower trace(dir / "trace.txt");
    // The frame a press was read in: a press plays the click, but for the streaming screen's
    // (there the frame where leaving starts is what the trace tells).
    auto tappedAt = [&](eng::Vec2 p, const std::string& heard = "sound oneshot 0") {
        EXPECT_EQ(w.tap(p), 0);
        return trace.await(heard, 10s);
    };
    auto tapped = [&](const std::string& target, const std::string& heard = "sound oneshot 0") { return tappedAt(at(target), heard); };
    auto keys = [&](std::vector<std::string> args) {
        args.insert(args.begin() + 1, {"--window", w.window()});
        EXPECT_EQ(w.tool(args).status, 0) << args[0];
    };
    // Entries of the menu stay locked for a while after it is entered or a panel changes.
    const auto settle = 3200ms, look = 2500ms;
    std::multimap<long, std::string> checks;
    struct Span {
        std::string screen;
        long from, to;
    };
    std::vector<Span> spans;

    const long menu = trace.await("state Abstract_Main", 60s);
    ASSERT_GT(menu, 0) << readFile(dir / "trace.txt") << readFile(dir / "app.err");
    std::this_thread::sleep_for(settle);
    const long settings = tapped("mainUI.btn[4]");
    ASSERT_GT(settings, 0) << "no click heard: " << readFile(dir / "trace.txt");
    spans.push_back({"main menu", menu, settings});
    std::this_thread::sleep_for(look);
    const long closed = tapped("mainUI.btn[0]");
    ASSERT_GT(closed, 0) << "no click heard: " << readFile(dir / "trace.txt");
    spans.push_back({"settings", settings, closed});
    checks.emplace(closed - 1, "expect Abstract_Main.coverState = SETTINGS");

    // Into the scan, then to where the wall's Marker03 (2.8 1.4 3.99) is seen head-on from
    // 1.6 m: walking at 1.2 m/s, 2.33 s to the right and 2 s forward.
    std::this_thread::sleep_for(settle);
    ASSERT_GT(tapped("mainUI.btn[2]"), 0);
    ASSERT_GT(trace.await("state Abstract_Scan", 20s), 0) << readFile(dir / "trace.txt");
    keys({"keydown", "d", "w", "sleep", "2", "keyup", "w", "sleep", "0.333", "keyup", "d"});
    const long found = trace.await("Marker03 - Tracking", 30s);
    ASSERT_GT(found, 0) << "the marker was not found: " << readFile(dir / "trace.txt");
    std::this_thread::sleep_for(look);
    const long scanLeft = tapped("arScanUI.btn[0]");
    ASSERT_GT(scanLeft, 0) << "no click heard: " << readFile(dir / "trace.txt");
    spans.push_back({"scan, Marker03 and its video", found, scanLeft});
    checks.emplace(scanLeft - 1, "expect DynamicImageLibrary.currTrackedImageName = Marker03");
    checks.emplace(scanLeft - 1, "expect host.markerCameras[2].child[1].VideoPlayer.playing = true");

    // Back at the start, looking 40 degrees down at the floor (a right-drag of 200 pixels).
    ASSERT_GT(trace.await("state Abstract_Main", 20s), 0) << readFile(dir / "trace.txt");
    keys({"key", "r"});
    EXPECT_EQ(w.tool({"mousemove", "--window", w.window(), std::to_string(w.width() / 2), std::to_string(w.height() / 3), "mousedown", "3",
                      "mousemove_relative", "0", "100", "mousemove_relative", "0", "100", "mouseup", "3"})
                  .status,
              0);
    std::this_thread::sleep_for(settle);
    ASSERT_GT(tapped("mainUI.btn[1]"), 0);
    ASSERT_GT(trace.await("state Abstract_Photo", 20s), 0) << readFile(dir / "trace.txt");
    std::this_thread::sleep_for(1500ms); // the floor found
    const long placed = tappedAt({540, 1170});
    ASSERT_GT(placed, 0) << "no click heard: " << readFile(dir / "trace.txt");
    std::this_thread::sleep_for(look);
    // Done, and a snap once the camera has stood still a while: the frames around the save.
    ASSERT_GT(tappedAt(probe(toMenu + "\ntap mainUI.btn[1]\nwait 1.2", "arPhotoUI.btn[1]")), 0);
    std::this_thread::sleep_for(look);
    const eng::Vec2 snap = probe(toMenu + "\ncamera 0 1.4 0 40 0 0\nplane 1 0 0 0 20 20\ntap mainUI.btn[1]\nwait 1.2\n"
                                          "hide host.m_EnterAnim\nframe\ntap 540 1170\nexpect shown arPhotoUI.obj[7]",
                                 "arPhotoUI.obj[7].child[1]");
    const long snapped = tappedAt(snap);
    ASSERT_GT(snapped, 0) << "no click heard: " << readFile(dir / "trace.txt");
    ASSERT_GT(trace.await("gallery Moonvale AR", 20s), 0) << readFile(dir / "trace.txt");
    std::this_thread::sleep_for(look);
    const long photoLeft = tapped("arPhotoUI.btn[0]");
    ASSERT_GT(photoLeft, 0) << "no click heard: " << readFile(dir / "trace.txt");
    spans.push_back({"photo, a frame placed", placed, photoLeft});
    checks.emplace(photoLeft - 1, "expect shown arPhotoUI.obj[7]");

    ASSERT_GT(trace.await("state Abstract_Main", 20s), 0) << readFile(dir / "trace.txt");
    std::this_thread::sleep_for(settle);
    ASSERT_GT(tapped("mainUI.btn[6]"), 0);
    const long streaming = trace.await("state Abstract_Upload", 20s);
    ASSERT_GT(streaming, 0) << readFile(dir / "trace.txt");
    std::this_thread::sleep_for(look);
    const long streamingLeft = tapped("uploadUI.btn[2]", "sound play 4");
    ASSERT_GT(streamingLeft, 0) << "no click heard: " << readFile(dir / "trace.txt");
    spans.push_back({"streaming", streaming, streamingLeft});
    checks.emplace(streamingLeft - 1, "expect host.uploadVideo.playing = true");

    const long back = trace.await("state Abstract_Main", 20s);
    ASSERT_GT(back, 0) << readFile(dir / "trace.txt");
    std::this_thread::sleep_for(look);
    w.app().signal(SIGTERM);
    ASSERT_TRUE(w.app().wait(20s).has_value());
    EXPECT_EQ(readFile(dir / "app.err"), "") << "the decoder and the tracker at work, nothing to warn about";
    const std::string script = readFile(dir / "walk.scn");
    const std::vector<double> times = recordedFrameTimes(script);
    spans.push_back({"main menu again", back, long(times.size()) + 1});
    for (const Span& s : spans)
        std::cout << fmt::format("[ window   ] {:<29} {}\n", s.screen + ":",
                                 frameFigures({times.begin() + std::min<long>(s.from - 1, times.size()), times.begin() + std::min<long>(s.to - 1, times.size())}));
    std::cout << fmt::format("[ window   ] {:<29} {}\n", "the whole walk:", frameFigures(times));
    if (snapped + 6 <= long(times.size()))
        std::cout << fmt::format("[ window   ] {:<29} the frames from the snap's on: {:.0f} {:.0f} {:.0f} {:.0f} {:.0f} ms\n", "photo, the save:",
                                 1000 * times[snapped - 1], 1000 * times[snapped], 1000 * times[snapped + 1], 1000 * times[snapped + 2],
                                 1000 * times[snapped + 3]);

    // What the app held at the end of each screen, asked of the replay of the window's session.
    writeFile(dir / "checked.scn", withChecks(script, checks));
    const Result replay = run({kBinary, "--scenario", (dir / "checked.scn").string(), "--trace"}, dir.path(), headless(dir));
    EXPECT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(replay.out, readFile(dir / "trace.txt"));
}

} // namespace

namespace {

// The share of the pixels in rows `top` to `bottom` (counted from the top of the picture)
// that `is` takes for its colour.
template <typename Is>
double rowsShare(const eng::RgbImage& img, int top, int bottom, Is is)
{
    long hits = 0, all = 0;
    for (int y = img.height - bottom; y < img.height - top; ++y)
        for (int x = 0; x < img.width; ++x) {
            const std::uint8_t* p = &img.pixels[(std::size_t(y) * std::size_t(img.width) + std::size_t(x)) * 3];
            hits += is(p[0], p[1], p[2]);
            ++all;
        }
    return double(hits) / double(all);
}

// As dark as the photo screen's top bar (#0E1230 at 85% over any picture).
double barDarkShare(const eng::RgbImage& img, int rows)
{
    return rowsShare(img, 0, rows, [](int r, int g, int b) { return r <= 52 && g <= 56 && b <= 82; });
}

// The photo screen's done banner (#6A4FD8).
double bannerShare(const eng::RgbImage& img, int top, int bottom)
{
    return rowsShare(img, top, bottom,
                     [](int r, int g, int b) { return std::abs(r - 0x6A) < 24 && std::abs(g - 0x4F) < 24 && std::abs(b - 0xD8) < 24; });
}

// A desktop input script into the photo mode, looking down at the floor until it is found; a
// frame placed in the middle and done (its banner asks for a snap); a snap, and `after`
// frames more. The store in `dir`/data has the first screens seen.
std::string photoScript(const TempDir& dir, int after)
{
    {
        eng::Log log;
        eng::desktop::FileStore store(dir / "data" / "store.txt", log);
        store.setInt("App_Input", 1);
        store.setInt("Main_Input", 1);
    }
    const std::string toMenu = "store App_Input 1\nstore Main_Input 1\nlaunch\nwait 11.2";
    const eng::Vec2 photo = probe(toMenu, "mainUI.btn[1]");
    const eng::Vec2 capture = probe(toMenu + "\ncamera 0 1.4 0 40 0 0\nplane 1 0 0 0 20 20\ntap mainUI.btn[1]\nwait 1.2\n"
                                             "hide host.m_EnterAnim\nframe\ntap 540 1170\nexpect shown arPhotoUI.obj[7]",
                                    "arPhotoUI.obj[7].child[1]");
    const eng::Vec2 done = probe(toMenu + "\ntap mainUI.btn[1]\nwait 1.2", "arPhotoUI.btn[1]");
    return fmt::format("frame 672\npress {} {}\nframe\nrelease\nturn 0 200\nframe 150\n"
                       "press 540 1170\nframe\nrelease\nframe 5\npress {} {}\nframe\nrelease\nframe 24\n"
                       "press {} {}\nframe\nrelease\nframe {}\n",
                       photo.x, photo.y, done.x, done.y, capture.x, capture.y, after);
}

TEST(DesktopAppTest, ASavedPhotoShowsTheCameraPictureWhereTheTopBarAndTheDoneBannerAre)
{
    TempDir dir("desktop-photo");
    writeFile(dir / "photo.txt", photoScript(dir, 30));
    const Result r = run({kBinary, "--input", (dir / "photo.txt").string(), "--data-dir", (dir / "data").string(), "--gallery-dir",
                          (dir / "pictures").string(), "--network", "off", "--trace", "--screenshot-at", "13.9", (dir / "screen.png").string()},
                         dir.path(), headless(dir));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(contains(r.out, "gallery Moonvale AR")) << r.out;
    std::vector<fs::path> saved;
    for (const auto& e : fs::directory_iterator(dir / "pictures" / "Moonvale AR"))
        saved.push_back(e.path());
    ASSERT_EQ(saved.size(), 1u);
    std::string error;
    const auto screen = eng::png::readPngFile((dir / "screen.png").string(), error);
    const auto picture = eng::png::readPngFile(saved[0].string(), error);
    ASSERT_TRUE(screen && picture) << error;
    // The bar is 240 pixels along the top of the 2340-pixel screen.
    EXPECT_GT(barDarkShare(*screen, 200), 0.6) << "on screen the bar covers the camera picture";
    EXPECT_LT(barDarkShare(*picture, 200), 0.2) << "the saved picture shows the camera picture there";
    // The banner lies across rows 450 to 670.
    EXPECT_GT(bannerShare(*screen, 480, 640), 0.5) << "on screen the banner is up";
    EXPECT_LT(bannerShare(*picture, 480, 640), 0.05) << "the saved picture leaves it out";
}

// A copy of the program without its modules beside it: the window still opens and runs, and
// says once each that the decoder and the tracker are missing and what it does instead.
TEST(DesktopWindowTest, WithoutItsModulesTheWindowRunsAndSaysWhatItLacks)
{
    const auto xvfb = findProgram("Xvfb");
    if (!xvfb)
        GTEST_SKIP() << "needs Xvfb (Debian package xvfb; ./test installs it)";
    TempDir dir("desktop-no-modules");
    Xvfb x(*xvfb, 91, 139);
    ASSERT_TRUE(x.up()) << "Xvfb did not start";
    const fs::path lone = dir / "moonvale-ar";
    fs::copy_file(kBinary, lone);
    fs::permissions(lone, fs::perms::owner_exec, fs::perm_options::add);
    std::map<std::string, std::string> env = headless(dir);
    env["DISPLAY"] = x.display();
    env["SDL_AUDIODRIVER"] = "dummy";
    const char* asan = std::getenv("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":detect_leaks=0"; // as above: X11's and D-Bus's
    Process app({lone.string(), "--window", "--data-dir", (dir / "data").string(), "--gallery-dir", (dir / "pictures").string(),
                 "--network", "off", "--trace"},
                env, dir / "trace.txt", dir / "app.err");
    ASSERT_TRUE(app.started());
    EXPECT_TRUE(waitFor(dir / "app.err", "--ar oracle", 60s)) << readFile(dir / "app.err");
    EXPECT_TRUE(waitFor(dir / "app.err", "videos play without pictures", 60s)) << readFile(dir / "app.err");
    EXPECT_TRUE(waitFor(dir / "trace.txt", "state Abstract_Splash", 60s)) << readFile(dir / "app.err");
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(app.running()) << "it goes on";
    app.signal(SIGTERM);
    EXPECT_TRUE(app.wait(20s).has_value());
    const std::string err = readFile(dir / "app.err");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_TRUE(contains(err, "moonvale-ar: the video decoder cannot be loaded (" + (dir / "libmv_ffmpeg.so").string() + ": no such module)"))
        << err;
    EXPECT_TRUE(contains(err, "moonvale-ar: --ar vision: the marker tracker cannot be loaded: " + (dir / "libmv_vision.so").string() +
                                  ": no such module; the images are found as with --ar oracle"))
        << err;
}

} // namespace

// A snap in the session's last frames onto a full disk: the failure is said on standard
// error, once, and the exit status says so (it was lost without a word, exit 0).
TEST(DesktopAppTest, APhotoThatCannotBeSavedIsSaidAndTheExitStatusSaysSo)
{
    TempDir dir("desktop-photo-full");
    writeFile(dir / "photo.txt", photoScript(dir, 1));
    // A file size limit (its signal ignored) fails a write part way, as a full disk does.
    const std::string command = "trap '' XFSZ; ulimit -f 4; exec \"$0\" \"$@\"";
    const Result r = run({"/bin/sh", "-c", command, kBinary, "--input", (dir / "photo.txt").string(), "--data-dir", (dir / "data").string(),
                          "--gallery-dir", (dir / "pictures").string(), "--network", "off"},
                         dir.path(), headless(dir));
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string said = "moonvale-ar: a picture could not be saved to " + (dir / "pictures").string() + ": File too large\n";
    EXPECT_EQ(r.err, said);
    EXPECT_TRUE(fs::is_empty(dir / "pictures" / "Moonvale AR")) << "nothing is left of it";
}
