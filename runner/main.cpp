// moonvale-ar: runs the app. With --scenario it plays a script on the simulated platform;
// without arguments it plays the tour of the app.
#include "runner/AppSession.h"
#include "runner/Scenario.h"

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
    "Without --scenario the tour of the app (scene/tour.scn) is played with its trace.\n";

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
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc)
                return nullptr;
            (void)name;
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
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
        } else {
            return usageError("unknown argument " + a);
        }
    }
    if (scenario.empty()) {
        scenario = std::string(MV_SOURCE_DIR) + "/scene/tour.scn";
        options.trace = true;
    }
    return runner::runScenarioFile(scenario, options, std::cout, std::cerr);
}
