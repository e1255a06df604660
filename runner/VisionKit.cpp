/*
 * Keeps one marker tracker kit for the whole process, behind a mutex, together with the reason
 * when there is none. visionKit() tries the module at its first call only, and useVisionKit()
 * fills the same state, so calling it first means no module is opened.
 */
#include "runner/VisionKit.h"

#include "runner/Modules.h"

#include <mutex>

namespace runner {

namespace {

struct Loaded {
    std::mutex mutex; // the window loads it on a worker
    bool tried = false;
    VisionKit* kit = nullptr;
    std::string error;
};

Loaded& loaded()
{
    static Loaded l;
    return l;
}

} // namespace

void useVisionKit(VisionKit* kit)
{
    Loaded& l = loaded();
    const std::lock_guard lock(l.mutex);
    l.tried = true;
    l.kit = kit;
    l.error = kit ? std::string() : "no marker tracker";
}

VisionKit* visionKit(std::string& error)
{
    Loaded& l = loaded();
    const std::lock_guard lock(l.mutex);
    if (!l.tried) {
        // Set before the attempt, so that a failure is remembered as well and not repeated at each
        // call.
        l.tried = true;
#if MV_HAVE_VISION
        using Entry = VisionKit* (*)();
        if (auto entry = reinterpret_cast<Entry>(openModule(modulePath("mv_vision"), kVisionEntry, l.error))) {
            l.kit = entry();
            if (!l.kit)
                l.error = modulePath("mv_vision").string() + ": the module made no marker tracker";
        }
        if (!l.kit)
            l.error = "the marker tracker cannot be loaded: " + l.error;
#else
        l.error = "this build has no marker tracker (built without OpenCV: MV_VISION)";
#endif
    }
    // On success the caller's error is left as it was.
    if (!l.kit)
        error = l.error;
    return l.kit;
}

} // namespace runner
