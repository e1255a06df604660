// Loading a scene grows linearly with its size: scenes of 10k, 40k and 160k objects, each
// object with components and a reference to another object by path; the time per object
// ("ns_per_object") must stay flat.
#include "engine/scene/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "platform/sim/SimCore.h"
#include "session/AppSession.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <string>

namespace {

// A canvas holding n / 4 groups of four: a button that shows its group's panel, the panel,
// and two children of the panel.
std::string sceneOf(int n)
{
    std::string s = R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "UIRect"}], "children": [)";
    for (int g = 0; g < n / 4; ++g) {
        // Compact, so that 160k objects stay within the parser's 16 MiB.
        s += fmt::format(R"({}{{"name":"Go{}","components":[{{"type":"UIRect"}},{{"type":"Button","onClick":[{{"target":"/Canvas/P{}","op":"SetActive","args":[true]}}]}}]}},)"
                         R"({{"name":"P{}","shown":false,"components":[{{"type":"UIRect","sizeDelta":[200,100]}},{{"type":"Image"}}],)"
                         R"("children":[{{"name":"A","components":[{{"type":"UIRect"}}]}},{{"name":"B","localPosition":[1,2,3]}}]}})",
                         g ? "," : "", g, g, g);
    }
    return s + "]}]}";
}

void BM_LoadObjects(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::string text = sceneOf(n);
    sim::SimCore core;
    eng::Services services = core.services();
    services.registry = &runner::appRegistry();
    for (auto _ : state) {
        eng::Scene scene(services);
        const eng::LoadResult r = eng::loadSceneText(scene, text, "bench.json");
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            return;
        }
    }
    state.counters["ns_per_object"] =
        benchmark::Counter(double(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadObjects)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace
