// How long moonvale-ar takes from its start to its first window frame, side by side with a
// bare SDL window (bare_window): each program is started `runs` times under an X server (its
// own Xvfb when there is no $DISPLAY) and timed until it reports its first frame on standard
// output (the app: the first line of --trace, printed once frame 1 is on the window). The
// app is then watched for the libraries it loads on workers once it shows itself (the FFmpeg
// and marker tracker modules, libcurl): when each is mapped, and whether any already was at
// the first frame.
//   mv_startup_bench [runs]     prints the median and the fastest run of each, in ms
#include <algorithm>
#include <cstring>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The libraries the window loads once it shows itself, looked for in the process's maps.
const std::vector<std::string> kLateLibraries = {"libmv_ffmpeg.so", "libcurl.so", "libmv_vision.so"};

// Which of `names` the process has mapped.
std::vector<bool> mapped(pid_t pid, const std::vector<std::string>& names)
{
    std::vector<bool> found(names.size());
    if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/maps").c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, f))
            for (std::size_t i = 0; i < names.size(); ++i)
                found[i] = found[i] || std::strstr(line, names[i].c_str());
        std::fclose(f);
    }
    return found;
}

struct Late {
    std::vector<double> ms;   // when each late library was first seen mapped, from the spawn; -1: never (in 3 s)
    bool beforeFirst = false; // one was mapped already at the first frame
};

// Milliseconds from the spawn to the first line on standard output; negative when none came.
// With `late`, the process is then watched for the late libraries for up to 3 s.
double timeToFirstLine(std::vector<std::string> argv, Late* late = nullptr)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    const auto start = Clock::now();
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    double ms = -1;
    if (spawned == 0) {
        pollfd p{out[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 20000) > 0 && read(out[0], &c, 1) == 1)
            if (c == '\n') {
                ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                break;
            }
        if (late && ms >= 0) {
            late->ms.assign(kLateLibraries.size(), -1);
            for (bool b : mapped(pid, kLateLibraries))
                late->beforeFirst = late->beforeFirst || b;
            const auto until = Clock::now() + std::chrono::seconds(3);
            while (Clock::now() < until && std::count(late->ms.begin(), late->ms.end(), -1.0) > 0) {
                const std::vector<bool> now = mapped(pid, kLateLibraries);
                const double t = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                for (std::size_t i = 0; i < now.size(); ++i)
                    if (now[i] && late->ms[i] < 0)
                        late->ms[i] = t;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(out[0]);
    return ms;
}

struct Xvfb {
    pid_t pid = -1;
    ~Xvfb()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    bool start()
    {
        for (int n = 140; n < 180; ++n) {
            if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            const std::string display = ":" + std::to_string(n);
            std::vector<std::string> argv = {"/usr/bin/Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
            std::vector<char*> args;
            for (auto& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
                return false;
            for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(n)); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            setenv("DISPLAY", display.c_str(), 1);
            return true;
        }
        return false;
    }
};

void report(const char* name, std::vector<double> ms)
{
    ms.erase(std::remove_if(ms.begin(), ms.end(), [](double v) { return v < 0; }), ms.end());
    if (ms.empty()) {
        std::printf("%-28s no frame\n", name);
        return;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-28s median %6.1f ms   fastest %6.1f ms   (%zu runs)\n", name, ms[ms.size() / 2], ms.front(), ms.size());
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    Xvfb xvfb;
    const char* display = std::getenv("DISPLAY");
    if ((!display || !*display) && !xvfb.start()) {
        std::fprintf(stderr, "mv_startup_bench: no $DISPLAY and no Xvfb\n");
        return 1;
    }
    const fs::path tmp = fs::temp_directory_path() / ("mv-startup-" + std::to_string(getpid()));
    fs::create_directories(tmp);
    setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::vector<std::string> app = {MV_APP_BINARY, "--window", "--trace", "--network", "off", "--data-dir", (tmp / "data").string(),
                                          "--gallery-dir", (tmp / "pictures").string()};
    std::vector<double> bare, full;
    std::vector<std::vector<double>> late(kLateLibraries.size());
    int earlyRuns = 0;
    timeToFirstLine({MV_BARE_BINARY}); // the first run of each fills the file cache
    timeToFirstLine(app);
    for (int i = 0; i < runs; ++i) {
        bare.push_back(timeToFirstLine({MV_BARE_BINARY}));
        Late l;
        full.push_back(timeToFirstLine(app, &l));
        for (std::size_t k = 0; k < l.ms.size(); ++k)
            late[k].push_back(l.ms[k]);
        earlyRuns += l.beforeFirst;
    }
    report("bare SDL window", bare);
    report("moonvale-ar --window", full);
    // Loaded on workers once the window shows itself (from its tenth frame): when each is mapped.
    for (std::size_t k = 0; k < kLateLibraries.size(); ++k)
        report(("  " + kLateLibraries[k] + " mapped").c_str(), late[k]);
    std::printf("%-28s %d of %d runs\n", "  any mapped by frame 1", earlyRuns, runs);
    fs::remove_all(tmp);
    return 0;
}
