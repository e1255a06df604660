// The desktop app in a build without SDL or FFmpeg (a cross build for another processor, say):
// it says so; scenarios and the tour run as in any build.
#include "hosts/desktop/DesktopRun.h"

#include <cstdlib>
#include <ostream>

namespace runner {

bool displayConfigured()
{
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

int runDesktop(const DesktopRunOptions& options, std::ostream&, std::ostream& err)
{
    if (!options.windowRequired && options.inputScript.empty())
        return kNoWindow;
    err << "moonvale-ar: this build has no desktop app (it was built without SDL or FFmpeg: MV_WINDOW, MV_FFMPEG)\n";
    return 1;
}

} // namespace runner
