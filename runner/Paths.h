#pragma once
// Where the program's own read-only files are: the default scene and its assets (scene/), the
// content folder (content/) and the tour (scene/tour.scn). An installed binary,
// PREFIX/bin/moonvale-ar, finds them in PREFIX/share/moonvale-ar; one run from its build
// folder finds them in the source tree. Decided once, from the binary's own path.
#include <filesystem>

namespace runner {

// The folder that holds scene/ and content/.
const std::filesystem::path& dataRoot();
// Whether that is an installed share folder (not the source tree).
bool runningInstalled();

} // namespace runner
