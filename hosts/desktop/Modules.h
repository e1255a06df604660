#pragma once
// The heavy backends (FFmpeg's decoder, the OpenCV marker tracker) are modules of their own,
// shared libraries opened at run time by the modes that use them, so that a start that needs
// neither does not map their few hundred libraries. A module is only ever opened from the
// program's own folder (beside the binary in the build tree, PREFIX/lib/moonvale-ar when
// installed), never from a search path or the working directory: what is loaded runs as the
// program. An opened module stays loaded until the process ends.
#include <filesystem>
#include <string>
#include <string_view>

namespace runner {

// Where the module `name` ("mv_ffmpeg") of this program is: an absolute path made from the
// binary's own location.
std::filesystem::path modulePath(std::string_view name);

// Opens the module `file` (an absolute path) and returns its entry point `symbol`; null with
// `error` set (one line, naming the file) when the file is missing, is not a module for this
// program, or lacks the entry point.
void* openModule(const std::filesystem::path& file, const char* symbol, std::string& error);

// Entry points, versioned: a module left from an older build whose interface differs lacks
// the name, so it is refused instead of called.
inline constexpr const char* kFfmpegEntry = "mv_ffmpeg_video_service_v2";
inline constexpr const char* kVisionEntry = "mv_vision_kit_v1";

class VisionKit;
// The marker tracker's kit from the vision module beside the binary; null with `error` set
// when this build has none or the module cannot be loaded.
VisionKit* loadVisionModule(std::string& error);

} // namespace runner
