#include "hosts/desktop/DesktopRun.h"

#include "engine/core/Text.h"
#include "hosts/desktop/DesktopScript.h"
#include "hosts/desktop/DesktopSession.h"
#include "hosts/desktop/WindowDriver.h"

#include <csignal>
#include <cstdlib>
#include <memory>
#include <ostream>

namespace runner {


bool displayConfigured()
{
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

int runDesktop(const DesktopRunOptions& options, std::ostream& out, std::ostream& err)
{
    // Past a file size limit (ulimit -f) a write fails (EFBIG) and is said as a full disk is;
    // by default the signal would end the app there, its store and recording unsaid.
    std::signal(SIGXFSZ, SIG_IGN);
    std::unique_ptr<DesktopDriver> driver;
    if (!options.inputScript.empty()) {
        std::string error;
        driver = DesktopScript::load(options.inputScript, options.settings.platform, error);
        if (!driver) {
            err << eng::escapeControls(error) << '\n';
            return 2;
        }
    }
    DesktopSession session(options, out, err);
    if (!driver) {
        std::string error;
        if (!session.openWindow(error)) {
            err << "moonvale-ar: cannot open a window: " << error << '\n';
            return options.windowRequired ? 1 : kNoWindow;
        }
        driver = std::make_unique<WindowDriver>(session.window(), options.settings.platform);
    }
    return session.run(*driver);
}

} // namespace runner
