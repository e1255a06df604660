/*
 * Keeps one process-wide data folder and layout, which setDataRoot() replaces together and the
 * other functions read.
 */
#include "session/DataRoot.h"

namespace runner {

namespace {

struct Root {
    std::filesystem::path path = MV_DATA_ROOT;
    DataLayout layout = DataLayout::SourceTree;
};

Root& root()
{
    // Built on first use, so it is ready even during static initialisation.
    static Root r;
    return r;
}

} // namespace

void setDataRoot(std::filesystem::path path, DataLayout layout) { root() = {std::move(path), layout}; }

const std::filesystem::path& dataRoot() { return root().path; }

bool runningInstalled() { return root().layout == DataLayout::Installed; }

std::string defaultScenePath() { return (dataRoot() / "scene" / "main.scene.json").string(); }

} // namespace runner
