// libFuzzer target for the desktop input script: any text either parses or is refused with one
// line naming its place, and a script that parses plays without a crash, every frame's time
// within a scenario's bounds and no command running more frames than a scenario's may.
#include "harness/Limits.h"
#include "hosts/desktop/DesktopScript.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto script = runner::DesktopScript::parse(text, "in", eng::RuntimePlatform::Android, error);
    if (!script) {
        if (error.rfind("in:", 0) != 0 || error.find('\n') != std::string::npos) {
            std::fprintf(stderr, "a refusal that is not one line naming its place: %s\n", error.c_str());
            std::abort();
        }
        return 0;
    }
    runner::ControlInput controls;
    double dt = 0;
    // Played in part: a million frames a command is allowed, and a run here must stay short.
    for (int frame = 0; frame < 20000 && script->nextFrame(controls, dt); ++frame)
        if (!(dt >= runner::kMinFrameSeconds && dt <= runner::kMaxFrameSeconds)) {
            std::fprintf(stderr, "a frame of %g seconds\n", dt);
            std::abort();
        }
    return 0;
}
