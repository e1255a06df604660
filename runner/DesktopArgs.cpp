/*
 * Weighs the parsed options against each other to choose between the desktop app and the tour,
 * then merges them with the shared ones for a session; wantsDesktop() never clears `error`, so it
 * must come in empty for false to mean the tour.
 */
#include "runner/DesktopArgs.h"

namespace runner {

bool DesktopArgs::wantsDesktop(std::string& error) const
{
    if (window && headless) {
        error = "--window and --headless exclude each other";
        return false;
    }
    if (window && !input.empty()) {
        error = "--input runs without a window; leave out --window";
        return false;
    }
    // Tested before --headless, so a script given together with it still runs the desktop app.
    if (!input.empty())
        return true;
    if (headless) {
        if (!firstGiven.empty())
            error = firstGiven + " needs the window or --input (not --headless)";
        return false;
    }
    return window || !firstGiven.empty() || displayConfigured();
}

std::string DesktopArgs::resolve(const ScenarioOptions& shared, DesktopRunOptions& out) const
{
    // A copy, since the shared content address is appended behind the settings given.
    auto all = settings;
    if (!shared.contentUrl.empty())
        all.emplace_back("content-url", shared.contentUrl);
    if (std::string e = resolveSettings(out.settings, config, all); !e.empty())
        return e;
    out.scenePath = shared.sceneOverride;
    out.trace = shared.trace;
    out.render = shared.render;
    out.recordFile = record;
    out.inputScript = input;
    out.screenshots = screenshots;
    out.loop = loop;
    // Without anything that asks for the desktop app, no window means the tour instead.
    out.windowRequired = window || !firstGiven.empty();
    return {};
}

} // namespace runner
