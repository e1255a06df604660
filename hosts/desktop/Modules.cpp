/*
 * Works out a module's path from the running binary and fetches one function from it through the
 * dynamic loader. loadVisionModule() chains the steps: modulePath(), openModule(), then a cast and
 * a call of the entry point. Each failure comes back as null with its reason in `error`.
 */
#include "hosts/desktop/Modules.h"

#include "session/DataRoot.h"
#include "session/VisionKit.h"

#include <dlfcn.h>

namespace runner {

std::filesystem::path modulePath(std::string_view name)
{
    std::error_code ec;
    std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ec);
    // If the binary's own path cannot be read, the folder is empty and the result relative, which
    // openModule() refuses.
    const std::filesystem::path folder = ec ? std::filesystem::path() : self.parent_path();
    const std::string file = "lib" + std::string(name) + ".so";
    // Installed, a binary in /usr/bin looks in /usr/lib/moonvale-ar; otherwise the module is
    // beside it.
    if (runningInstalled())
        return folder.parent_path() / "lib" / "moonvale-ar" / file;
    return folder / file;
}

void* openModule(const std::filesystem::path& file, const char* symbol, std::string& error)
{
    if (!file.is_absolute()) {
        error = file.string() + ": not an absolute path";
        return nullptr;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        error = file.string() + ": no such module";
        return nullptr;
    }
    // Every symbol is bound now, so that a module that does not fit this program fails here,
    // with a message, and not at its first call.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = why ? why : file.string() + ": cannot be loaded";
        return nullptr;
    }
    dlerror();
    void* entry = dlsym(handle, symbol);
    if (!entry) {
        error = file.string() + ": no entry point " + symbol + " (a module of another version?)";
        // Closed only on this path: on success the handle stays open, because the returned address
        // is valid only while the module is mapped.
        dlclose(handle);
        return nullptr;
    }
    return entry;
}

VisionKit* loadVisionModule(std::string& error)
{
#if MV_HAVE_VISION
    using Entry = VisionKit* (*)();
    VisionKit* kit = nullptr;
    if (auto entry = reinterpret_cast<Entry>(openModule(modulePath("mv_vision"), kVisionEntry, error))) {
        kit = entry();
        if (!kit)
            error = modulePath("mv_vision").string() + ": the module made no marker tracker";
    }
    if (!kit)
        error = "the marker tracker cannot be loaded: " + error;
    return kit;
#else
    error = "this build has no marker tracker (built without OpenCV: MV_VISION)";
    return nullptr;
#endif
}

} // namespace runner
