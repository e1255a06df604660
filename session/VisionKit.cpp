/*
 * Settles the process's one kit under a mutex: the first visionKit() runs the loader, and its
 * result, even a failure, is kept.
 */
#include "session/VisionKit.h"

#include <mutex>
#include <utility>

namespace runner {

namespace {

struct Loaded {
    std::mutex mutex; // the window loads it on a worker
    bool tried = false;
    VisionKit* kit = nullptr;
    std::string error;
    VisionKitLoader loader;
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
    // Counts as the first attempt, so visionKit() returns this kit without running the loader.
    l.tried = true;
    l.kit = kit;
    l.error = kit ? std::string() : "no marker tracker";
}

void setVisionKitLoader(VisionKitLoader loader)
{
    Loaded& l = loaded();
    const std::lock_guard lock(l.mutex);
    l.loader = std::move(loader);
}

VisionKit* visionKit(std::string& error)
{
    Loaded& l = loaded();
    const std::lock_guard lock(l.mutex);
    if (!l.tried) {
        l.tried = true;
        // Runs with the mutex held, so a loader must not call these functions itself.
        if (l.loader)
            l.kit = l.loader(l.error);
        else
            l.error = "this build has no marker tracker (built without OpenCV: MV_VISION)";
    }
    if (!l.kit)
        error = l.error;
    return l.kit;
}

} // namespace runner
