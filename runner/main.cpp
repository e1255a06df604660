// moonvale-ar: runs the app. With --scenario it plays a script on the simulated platform;
// with a display it opens the app in a window; without one (or with --headless) it plays the
// tour of the app. The options are in runner/CommandLine.cpp.
#include "engine/core/Text.h"
#include "session/AppSession.h"
#include "runner/CommandLine.h"
#include "runner/InstalledData.h"
#include "hosts/desktop/Modules.h"
#include "harness/Scenario.h"
#include "harness/Tour.h"
#include "session/VisionKit.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

int usageError(const std::string& why)
{
    std::cerr << "moonvale-ar: " << eng::escapeControls(why) << " (see --help)\n";
    return 2;
}

// One line, exit 2: what this build or installation lacks.
int failure(const std::string& why)
{
    std::cerr << "moonvale-ar: " << eng::escapeControls(why) << '\n';
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    runner::findInstalledData();
    runner::setVisionKitLoader(runner::loadVisionModule);
    runner::CommandLine line;
    if (const int rc = runner::parseCommandLine(argc, argv, line, std::cout, std::cerr); rc >= 0)
        return rc;
    const runner::ScenarioOptions& options = line.options;
    const runner::DesktopArgs& desktop = line.desktop;
    std::string why;
    if (!line.track.empty() || !line.detect.empty()) {
        // The camera's settings (on the command line or in the settings file) and nothing else
        // of the desktop app's.
        const bool others = !desktop.record.empty() || !desktop.input.empty() || !desktop.screenshots.empty() || desktop.loop ||
                            std::any_of(desktop.settings.begin(), desktop.settings.end(),
                                        [](const auto& s) { return s.first != "marker-width" && s.first != "camera-calibration"; });
        if (!line.scenario.empty() || others)
            return usageError("--track and --detect take only pictures, --fov, --marker-width, --camera-calibration and --config");
        runner::DesktopSettings settings;
        settings.markerWidth = 0; // not set: each marker as wide as in the room
        if (std::string bad = runner::resolveSettings(settings, desktop.config, desktop.settings); !bad.empty()) {
            std::cerr << "moonvale-ar: " << eng::escapeControls(bad) << '\n';
            return 2;
        }
        runner::VisionKit* kit = runner::visionKit(why);
        if (!kit)
            return failure(why);
        const bool eachAlone = line.track.empty();
        return kit->track(eachAlone ? line.detect : line.track, line.fov, settings.markerWidth, settings.cameraCalibration,
                          eachAlone ? runner::TrackMode::EachAlone : runner::TrackMode::Sequence, std::cout, std::cerr);
    }
    if (line.calibrate) {
        if (!line.scenario.empty())
            return usageError("--calibrate takes a --camera or a --camera-file, not --scenario");
        runner::VisionKit* kit = runner::visionKit(why);
        if (!kit)
            return failure(why);
        // The settings file it is stored in may be a new one: with nothing at its name yet, the
        // settings are read as from an empty file (nothing is made for the reading). A link
        // there, dangling or not, is read where it leads.
        runner::DesktopArgs reading = desktop;
        std::error_code ec;
        if (!reading.config.empty() && !std::filesystem::exists(std::filesystem::symlink_status(reading.config, ec)))
            reading.config = "/dev/null";
        runner::DesktopRunOptions d;
        if (std::string bad = reading.resolve(options, d); !bad.empty()) {
            std::cerr << "moonvale-ar: " << bad << '\n';
            return 2;
        }
        return kit->calibrate(d.settings.camera, d.settings.cameraFile.string(), d.settings.markerWidth, line.fov, desktop.config, std::cout,
                              std::cerr);
    }
    if (!line.scenario.empty() && !desktop.firstGiven.empty())
        return usageError(desktop.firstGiven + " is for the desktop app, not --scenario");
    if (line.scenario.empty() && desktop.wantsDesktop(why)) {
        runner::DesktopRunOptions d;
        if (std::string bad = desktop.resolve(options, d); !bad.empty()) {
            std::cerr << "moonvale-ar: " << eng::escapeControls(bad) << '\n';
            return 2;
        }
        d.verticalFov = line.fov;
        const int rc = runner::runDesktop(d, std::cout, std::cerr);
        if (rc != runner::kNoWindow)
            return rc;
        std::cerr << "moonvale-ar: no window could be opened; playing the tour headless instead\n";
    } else if (!why.empty()) {
        return usageError(why);
    } else {
        // The settings file is read in every mode, so that a bad line is never passed over;
        // a scenario and the tour set up a world of their own and use none of it.
        runner::DesktopSettings unused;
        if (std::string bad = runner::resolveSettings(unused, desktop.config, desktop.settings); !bad.empty()) {
            std::cerr << "moonvale-ar: " << eng::escapeControls(bad) << '\n';
            return 2;
        }
    }
    if (line.scenario.empty())
        return runner::playTour(options, std::cout, std::cerr);
    return runner::runScenarioFile(line.scenario, options, std::cout, std::cerr);
}
