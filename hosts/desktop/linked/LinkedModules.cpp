// The backends linked into the program, for a build that opens no modules (MV_MODULES off:
// WebAssembly has no dlopen). The marker tracker's kit is the program's own; nothing is
// opened, and asking to open a module says so.
#include "hosts/desktop/Modules.h"

#include "session/VisionKit.h"

namespace runner {

std::filesystem::path modulePath(std::string_view name) { return "lib" + std::string(name) + ".so"; }

void* openModule(const std::filesystem::path& file, const char*, std::string& error)
{
    error = file.string() + ": this build opens no modules (its backends are linked in)";
    return nullptr;
}

VisionKit* loadVisionModule(std::string& error)
{
#if MV_HAVE_VISION
    (void)error;
    return &linkedVisionKit();
#else
    error = "this build has no marker tracker (built without OpenCV: MV_VISION)";
    return nullptr;
#endif
}

} // namespace runner
