/*
 * Finds the data folder once, on first use, and keeps the answer for the whole process.
 */
#include "runner/Paths.h"

namespace runner {

namespace {

struct Root {
    std::filesystem::path path;
    bool installed = false;
};

Root findRoot()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ec);
    if (!ec) {
        // For /opt/app/bin/moonvale-ar this is /opt/app/share/moonvale-ar; without the main scene
        // in it, the source tree is used.
        const std::filesystem::path share = self.parent_path().parent_path() / "share" / "moonvale-ar";
        if (std::filesystem::is_regular_file(share / "scene" / "main.scene.json", ec))
            return {share, true};
    }
    return {MV_SOURCE_DIR, false};
}

const Root& root()
{
    static const Root r = findRoot();
    return r;
}

} // namespace

const std::filesystem::path& dataRoot() { return root().path; }

bool runningInstalled() { return root().installed; }

} // namespace runner
