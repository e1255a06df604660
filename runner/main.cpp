// moonvale-ar: runs the app. With --scenario it plays a script on the simulated platform;
// with a display it opens the app in a window; without one (or with --headless) it plays the
// tour of the app.
#include "runner/AppSession.h"
#include "runner/DesktopArgs.h"
#include "runner/Scenario.h"
#include "runner/Tour.h"

#include <cstring>
#include <iostream>
#include <string>

namespace {

const char* kUsage =
    "usage: moonvale-ar [--scenario FILE] [--scene SCENE] [--trace] [--content-url URL]\n"
    "                   [--render | --no-render]\n"
    "\n"
    "  --scenario FILE  play a scenario script on the simulated platform; exit 0 when every\n"
    "                   expectation holds, 1 when one fails, 2 when the script is malformed\n"
    "  --scene SCENE    the scene to load (default: the project's scene/main.scene.json)\n"
    "  --trace          print every effect as FRAME TIME EFFECT\n"
    "  --content-url URL  the content server's base address (http://HOST:PORT); default: the\n"
    "                   runner serves the project's content/ folder on a loopback port\n"
    "  --render         draw every frame in full (default: a frame's pixels are made only\n"
    "                   when a capture or a screenshot reads them)\n"
    "  --no-render      draw nothing; captures are black and screenshot is refused\n"
    "  --help           this text\n"
    "  --version        the version\n"
    "\n"
    "Without --scenario and without a display (or with --headless) the tour of the app\n"
    "(scene/tour.scn) is played with its trace; a picture of each step and a contact sheet of\n"
    "them all go to out/tour in the project folder.\n";

int usageError(const std::string& why)
{
    std::cerr << "moonvale-ar: " << why << " (see --help)\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string scenario;
    runner::ScenarioOptions options;
    runner::DesktopArgs desktop;
    std::string why;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc)
                return nullptr;
            (void)name;
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::cout << kUsage << '\n' << runner::DesktopArgs::usage();
            return 0;
        } else if (a == "--version") {
            std::cout << "moonvale-ar " << MV_VERSION << '\n';
            return 0;
        } else if (a == "--scenario") {
            const char* v = value("--scenario");
            if (!v)
                return usageError("--scenario needs a file");
            scenario = v;
        } else if (a == "--scene") {
            const char* v = value("--scene");
            if (!v)
                return usageError("--scene needs a file");
            options.sceneOverride = v;
        } else if (a == "--content-url") {
            const char* v = value("--content-url");
            if (!v || (std::strncmp(v, "http://", 7) != 0 && std::strncmp(v, "https://", 8) != 0))
                return usageError("--content-url needs an http:// or https:// address");
            options.contentUrl = v;
        } else if (a == "--trace") {
            options.trace = true;
        } else if (a == "--render") {
            options.render = runner::RenderMode::EveryFrame;
        } else if (a == "--no-render") {
            options.render = runner::RenderMode::Off;
        } else if (const auto t = desktop.take(argc, argv, i, why); t != runner::DesktopArgs::Take::No) {
            if (t == runner::DesktopArgs::Take::Bad)
                return usageError(why);
        } else {
            return usageError("unknown argument " + a);
        }
    }
    if (!scenario.empty() && !desktop.firstGiven().empty())
        return usageError(desktop.firstGiven() + " is for the desktop app, not --scenario");
    if (scenario.empty() && desktop.wantsDesktop(why)) {
        runner::DesktopRunOptions d;
        if (std::string bad = desktop.resolve(options, d); !bad.empty()) {
            std::cerr << "moonvale-ar: " << bad << '\n';
            return 2;
        }
        const int rc = runner::runDesktop(d, std::cout, std::cerr);
        if (rc != runner::kNoWindow)
            return rc;
        std::cerr << "moonvale-ar: no window could be opened; playing the tour headless instead\n";
    } else if (!why.empty()) {
        return usageError(why);
    }
    if (scenario.empty())
        return runner::playTour(options, std::cout, std::cerr);
    return runner::runScenarioFile(scenario, options, std::cout, std::cerr);
}
