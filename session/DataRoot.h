#pragma once
// Where the program's own read-only files are: the default scene and its assets (scene/),
// the content folder (content/) and the tour (scene/tour.scn). The program's entry says so
// once, before anything reads them, from where the program finds itself (a desktop binary:
// its installed share folder or the source tree it was built from; a web page: the root of
// its bundle). Until it does, the build's own default holds (MV_DATA_ROOT: the source tree).
#include <filesystem>
#include <string>

namespace runner {

enum class DataLayout { SourceTree, Installed };

void setDataRoot(std::filesystem::path root, DataLayout layout);
// The folder that holds scene/ and content/.
const std::filesystem::path& dataRoot();
// Whether that is an installed share folder (not the source tree).
bool runningInstalled();
// The project's default scene.
std::string defaultScenePath();

} // namespace runner
