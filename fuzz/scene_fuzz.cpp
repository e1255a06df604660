// libFuzzer target for the scene loader: any text either loads or fails with one message
// that names the file; a scene that loads also launches and runs a few frames without a
// crash. Assets are looked up beside the default scene, as the app does.
#include "engine/scene/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "platform/desktop/FolderAssets.h"
#include "platform/sim/SimCore.h"
#include "session/AppSession.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const eng::desktop::FolderAssets assets(std::filesystem::path(runner::defaultScenePath()).parent_path());
    const std::string text(reinterpret_cast<const char*>(data), size);
    sim::SimCore core;
    eng::Services services = core.services();
    services.registry = &runner::appRegistry();
    services.assets = &assets;
    eng::Scene scene(services);
    const eng::LoadResult r = eng::loadSceneText(scene, text, "fuzz.json");
    if (!r.ok) {
        if (r.error.rfind("fuzz.json: ", 0) != 0) {
            std::fprintf(stderr, "a load error that does not name the file: %s\n", r.error.c_str());
            std::abort();
        }
        return 0;
    }
    scene.launch();
    for (int i = 0; i < 3; ++i) {
        core.clock.advance(1.0 / 60);
        scene.frame(1.0 / 60);
    }
    return 0;
}
