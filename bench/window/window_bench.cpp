// What a person sees of the desktop window, screen by screen: moonvale-ar runs in a real
// window under an X server of this program's own (Xvfb), driven with xdotool as a person
// would drive it, and reports every frame's work and whether it reached the window
// ($MV_WINDOW_TIMES, the window's own present times). For each screen: frames presented a
// second, the main thread's longest frame (its longest stall), and on the still menu the
// process's CPU share; around a photo taken while the camera turns, the frames of the save.
//   mv_window_bench [runs]     one line per screen and run, then the medians over the runs
//   (the app measured: $MV_WINDOW_BENCH_APP, else this build's)
#include "harness/Scenario.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

pid_t spawn(std::vector<std::string> argv, const fs::path& out = "/dev/null")
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// xdotool with these words; its standard output.
std::string xdo(const std::string& words)
{
    std::string out;
    if (FILE* p = popen(("xdotool " + words + " 2>/dev/null").c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

// Where a scene path's object is on the phone's screen once `setup` has run (a headless run of the scenario).
std::pair<float, float> probe(const std::string& setup, const std::string& target)
{
    std::ostringstream out, err;
    runner::ScenarioOptions o;
    o.render = runner::RenderMode::Off;
    runner::runScenarioText(setup + "\nexpect \"" + target + ".position\" ~ -99999,-99999,-99999\n", "probe", o, out, err);
    const std::string e = err.str();
    float x = -1, y = -1;
    if (const auto got = e.find("got "); got != std::string::npos)
        std::sscanf(e.c_str() + got + 4, "%f,%f", &x, &y);
    return {x, y};
}

struct Frame {
    long number;
    double at, busy; // ms
    bool presented;
};

std::vector<Frame> framesOf(const fs::path& file)
{
    std::vector<Frame> frames;
    std::istringstream in(readFile(file));
    Frame f{};
    int p = 0;
    while (in >> f.number >> f.at >> f.busy >> p) {
        f.presented = p != 0;
        frames.push_back(f);
    }
    return frames;
}

// The frame the trace's first line holding `text` after line `after` came in; -1 when none within `limit`.
long awaitTrace(const fs::path& trace, const std::string& text, std::size_t& after, std::chrono::seconds limit = 30s)
{
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        std::istringstream lines(readFile(trace));
        std::size_t n = 0;
        for (std::string l; std::getline(lines, l); ++n)
            if (n >= after && l.find(text) != std::string::npos) {
                after = n + 1;
                return std::atol(l.c_str());
            }
        std::this_thread::sleep_for(20ms);
    }
    return -1;
}

// CPU time of all the process's threads, in seconds (the scheduler's nanoseconds: the
// clock ticks of /proc/PID/stat are too coarse for a still screen's share).
double cpuSeconds(pid_t pid)
{
    double total = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::istringstream in(readFile(task.path() / "schedstat"));
        double ns = 0;
        if (in >> ns)
            total += ns / 1e9;
    }
    return total;
}

struct Span {
    std::string screen;
    double from, to; // ms of the window's clock
    double cpu = -1; // share of one core, when measured
};

struct Figures {
    double presentsPerSecond = 0, framesPerSecond = 0, longest = 0, p99 = 0;
};

Figures figuresOf(const std::vector<Frame>& frames, double from, double to)
{
    Figures f;
    int presented = 0;
    std::vector<double> busy;
    for (const Frame& k : frames)
        if (k.at >= from && k.at < to) {
            presented += k.presented;
            busy.push_back(k.busy);
        }
    std::sort(busy.begin(), busy.end());
    if (!busy.empty()) {
        f.longest = busy.back();
        f.p99 = busy[std::min(busy.size() - 1, busy.size() * 99 / 100)];
    }
    f.presentsPerSecond = presented * 1000.0 / std::max(1.0, to - from);
    f.framesPerSecond = double(busy.size()) * 1000.0 / std::max(1.0, to - from);
    return f;
}

class Walk {
public:
    explicit Walk(fs::path dir) : m_dir(std::move(dir)) {}

    // One walk through the screens; false with a line on stderr when it could not be done.
    bool run(std::vector<Span>& spans, std::vector<double>& snapFrames, std::vector<double>& fileTimes)
    {
        fs::create_directories(m_dir / "data");
        std::ofstream(m_dir / "data" / "store.txt") << "moonvale-store 1\nApp_Input\t1\nMain_Input\t1\n";
        setenv("MV_WINDOW_TIMES", (m_dir / "times.txt").c_str(), 1);
        // $MV_WINDOW_BENCH_APP: another build of the app, to compare two in one session.
        const char* other = std::getenv("MV_WINDOW_BENCH_APP");
        m_pid = spawn({other && *other ? other : MV_APP_BINARY, "--window", "--trace", "--network", "on", "--data-dir", (m_dir / "data").string(), "--gallery-dir",
                       (m_dir / "pictures").string()},
                      m_dir / "trace.txt");
        unsetenv("MV_WINDOW_TIMES");
        std::istringstream found(xdo("search --sync --name 'Moonvale AR'"));
        found >> m_window;
        std::istringstream geometry(xdo("getwindowgeometry --shell " + m_window));
        for (std::string l; std::getline(geometry, l);) {
            if (l.rfind("WIDTH=", 0) == 0)
                m_w = std::stoi(l.substr(6));
            if (l.rfind("HEIGHT=", 0) == 0)
                m_h = std::stoi(l.substr(7));
        }
        if (m_pid < 0 || m_window.empty() || m_w <= 0) {
            std::fprintf(stderr, "mv_window_bench: no window\n");
            return false;
        }
        const std::string toMenu = "store App_Input 1\nstore Main_Input 1\nlaunch\nwait 11.1";
        auto at = [&](const std::string& target) { return probe(toMenu, target); };
        auto step = [&](const std::string& text, std::chrono::seconds limit = 30s) {
            const long f = awaitTrace(m_dir / "trace.txt", text, m_after, limit);
            if (f < 0)
                std::fprintf(stderr, "mv_window_bench: never saw \"%s\"\n", text.c_str());
            return f;
        };
        auto now = [&] { return clockOf(); };

        if (step("state Abstract_Main", 60s) < 0)
            return false;
        std::this_thread::sleep_for(3200ms); // the menu's entry animation and button lock
        {
            const double c0 = cpuSeconds(m_pid), t0 = now();
            std::this_thread::sleep_for(4s);
            const double c1 = cpuSeconds(m_pid), t1 = now();
            spans.push_back({"main menu, still", t0, t1, (c1 - c0) * 1000 / (t1 - t0)});
        }
        tap(at("mainUI.btn[2]"));
        if (step("state Abstract_Scan", 20s) < 0)
            return false;
        {
            // From the keys' arrival (xdotool itself takes 0.1-0.2 s to start under load, a
            // still scan screen meanwhile, which counted as frames not presented) to the
            // forward key's release; the third of a second of sideways steps after it is not
            // in the span.
            xdo("keydown --window " + m_window + " d w");
            const double t0 = now();
            std::this_thread::sleep_for(2s);
            spans.push_back({"scan, walking", t0, now()});
            xdo("keyup --window " + m_window + " w sleep 0.333 keyup d");
        }
        if (step("Marker03 - Tracking", 30s) < 0)
            return false;
        std::this_thread::sleep_for(1s);
        {
            const double t0 = now();
            std::this_thread::sleep_for(3s);
            spans.push_back({"scan, Marker03's video, still", t0, now()});
        }
        tap(at("arScanUI.btn[0]"));
        if (step("state Abstract_Main", 20s) < 0)
            return false;
        xdo("key --window " + m_window + " r");
        xdo("mousemove --window " + m_window + " " + std::to_string(m_w / 2) + " " + std::to_string(m_h / 3) +
            " mousedown 3 mousemove_relative 0 100 mousemove_relative 0 100 mouseup 3");
        std::this_thread::sleep_for(3200ms);
        tap(at("mainUI.btn[1]"));
        if (step("state Abstract_Photo", 20s) < 0)
            return false;
        std::this_thread::sleep_for(1500ms);
        tap({540, 1170});
        std::this_thread::sleep_for(2500ms);
        tap(probe(toMenu + "\ntap mainUI.btn[1]\nwait 1.2", "arPhotoUI.btn[1]"));
        std::this_thread::sleep_for(2500ms);
        const auto snap = probe(toMenu + "\ncamera 0 1.4 0 40 0 0\nplane 1 0 0 0 20 20\ntap mainUI.btn[1]\nwait 1.2\n"
                                         "hide host.m_EnterAnim\nframe\ntap 540 1170\nexpect shown arPhotoUI.obj[7]",
                                "arPhotoUI.obj[7].child[1]");
        for (const char* how : {"still", "turning"}) {
            const bool turning = std::string(how) == "turning";
            // From the key's arrival, as the walk is (a still screen waits up to a quarter
            // of a second while xdotool starts, and those few frames would count).
            if (turning)
                xdo("keydown --window " + m_window + " Left");
            const double t0 = now();
            std::this_thread::sleep_for(500ms);
            const std::size_t filesBefore = pictures();
            tap(snap);
            const auto tapped = Clock::now(); // the button released: the click is this frame's
            const long snapped = step("gallery Moonvale AR", 20s);
            while (pictures() == filesBefore && Clock::now() - tapped < 10s)
                std::this_thread::sleep_for(1ms);
            fileTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - tapped).count());
            std::this_thread::sleep_for(700ms);
            if (turning)
                xdo("keyup --window " + m_window + " Left");
            spans.push_back({std::string("photo, a snap, camera ") + how, t0, now()});
            if (snapped > 0) {
                // The snap's frame against the frames just before it, which drew the same
                // screen the same way: what is left is the photo's share.
                std::vector<double> before;
                double snapFrame = -1;
                for (const Frame& f : framesOf(m_dir / "times.txt")) {
                    if (f.number >= snapped - 21 && f.number < snapped - 1)
                        before.push_back(f.busy);
                    if (f.number == snapped)
                        snapFrame = f.busy;
                }
                if (snapFrame >= 0 && !before.empty()) {
                    std::sort(before.begin(), before.end());
                    snapFrames.push_back(snapFrame);
                    snapFrames.push_back(before[before.size() / 2]);
                    std::printf("       photo, camera %-8s the snap's frame %.2f ms, the 20 frames before it median %.2f ms: the photo's share %.2f ms\n", how,
                                snapFrame, before[before.size() / 2], snapFrame - before[before.size() / 2]);
                }
            }
            std::this_thread::sleep_for(1500ms);
        }
        tap(at("arPhotoUI.btn[0]"));
        if (step("state Abstract_Main", 20s) < 0)
            return false;
        std::this_thread::sleep_for(3200ms);
        tap(at("mainUI.btn[6]"));
        if (step("state Abstract_Upload", 20s) < 0)
            return false;
        std::this_thread::sleep_for(1500ms);
        {
            const double t0 = now();
            std::this_thread::sleep_for(4s);
            spans.push_back({"streaming video", t0, now()});
        }
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        return true;
    }

    ~Walk()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    const fs::path& dir() const { return m_dir; }

private:
    // Complete pictures in the album (a picture is written under a temporary name, then renamed).
    std::size_t pictures() const
    {
        std::size_t n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(m_dir / "pictures" / "Moonvale AR", ec))
            n += e.path().extension() == ".png";
        return n;
    }

    // The window's clock (ms since its first frame), read from its newest frame line.
    double clockOf()
    {
        const std::vector<Frame> f = framesOf(m_dir / "times.txt");
        if (f.empty())
            return 0;
        // The line is written when the next frame begins: add what passed since then.
        return f.back().at + f.back().busy;
    }
    void tap(std::pair<float, float> at)
    {
        const double k = std::min(m_w / 1080.0, m_h / 2340.0);
        const double left = (m_w - 1080 * k) / 2, top = (m_h - 2340 * k) / 2;
        const int wx = int(left + at.first * k + 0.5), wy = int(top + (2340 - at.second) * k + 0.5);
        xdo("mousemove --window " + m_window + " " + std::to_string(wx) + " " + std::to_string(wy) + " mousedown 1 sleep 0.1 mouseup 1");
    }

    fs::path m_dir;
    pid_t m_pid = -1;
    std::string m_window;
    int m_w = 0, m_h = 0;
    std::size_t m_after = 0;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    pid_t xvfb = -1;
    for (int n = 240; n < 280 && xvfb < 0; ++n) {
        if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            continue;
        xvfb = spawn({"/usr/bin/Xvfb", ":" + std::to_string(n), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(n)); ++i)
            std::this_thread::sleep_for(50ms);
        setenv("DISPLAY", (":" + std::to_string(n)).c_str(), 1);
    }
    if (xvfb < 0) {
        std::fprintf(stderr, "mv_window_bench: no Xvfb\n");
        return 1;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const fs::path tmp = fs::temp_directory_path() / ("mv-window-" + std::to_string(getpid()));
    setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
    std::map<std::string, std::vector<double>> presents, frameRate, longest, p99, cpu;
    std::vector<std::string> order;
    std::vector<double> snapFrames, fileTimes;
    int walked = 0;
    for (int r = 0; r < runs; ++r) {
        Walk walk(tmp / std::to_string(r));
        std::vector<Span> spans;
        if (!walk.run(spans, snapFrames, fileTimes))
            continue;
        ++walked;
        const std::vector<Frame> frames = framesOf(walk.dir() / "times.txt");
        for (const Span& s : spans) {
            const Figures f = figuresOf(frames, s.from, s.to);
            if (!presents.count(s.screen))
                order.push_back(s.screen);
            presents[s.screen].push_back(f.presentsPerSecond);
            frameRate[s.screen].push_back(f.framesPerSecond);
            longest[s.screen].push_back(f.longest);
            p99[s.screen].push_back(f.p99);
            if (s.cpu >= 0)
                cpu[s.screen].push_back(100 * s.cpu);
            std::printf("run %d  %-32s %5.1f presents/s (%5.1f frames/s)   main thread's longest frame %5.1f ms, p99 %5.1f ms%s\n", r + 1,
                        s.screen.c_str(), f.presentsPerSecond, f.framesPerSecond, f.longest, f.p99,
                        s.cpu >= 0 ? ("   CPU " + std::to_string(100 * s.cpu).substr(0, 4) + " % of a core").c_str() : "");
        }
    }
    std::printf("\nmedians over %d walks:\n", walked);
    for (const std::string& s : order)
        std::printf("  %-32s %5.1f presents/s (%5.1f frames/s)   main thread's longest frame %5.1f ms, p99 %5.1f ms%s\n", s.c_str(),
                    median(presents[s]), median(frameRate[s]), median(longest[s]), median(p99[s]),
                    cpu.count(s) ? ("   CPU " + std::to_string(median(cpu[s])).substr(0, 4) + " %").c_str() : "");
    std::vector<double> shares;
    for (std::size_t i = 0; i + 1 < snapFrames.size(); i += 2)
        shares.push_back(snapFrames[i] - snapFrames[i + 1]);
    if (!shares.empty())
        std::printf("  a photo's share of the main thread (its frame less the frames before it), over %zu snaps: median %.2f ms, most %.2f ms\n",
                    shares.size(), median(shares), *std::max_element(shares.begin(), shares.end()));
    if (!fileTimes.empty())
        std::printf("  from the snap button's release (as xdotool returns) to the complete file: median %.0f ms, most %.0f ms\n", median(fileTimes),
                    *std::max_element(fileTimes.begin(), fileTimes.end()));
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    if (std::getenv("MV_WINDOW_BENCH_KEEP"))
        std::printf("  the walks' frame lines and traces: %s\n", tmp.c_str());
    else
        fs::remove_all(tmp);
    return walked > 0 ? 0 : 1;
}
