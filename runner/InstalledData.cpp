/*
 * Looks for share/moonvale-ar beside the running binary's folder and makes it the data root only
 * if the main scene is there; otherwise nothing changes.
 */
#include "runner/InstalledData.h"

#include "session/DataRoot.h"

#include <filesystem>

namespace runner {

void findInstalledData()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec)
        return;
    const std::filesystem::path share = self.parent_path().parent_path() / "share" / "moonvale-ar";
    if (std::filesystem::is_regular_file(share / "scene" / "main.scene.json", ec))
        setDataRoot(share, DataLayout::Installed);
}

} // namespace runner
