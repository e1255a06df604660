// Main-thread cost of the app: one frame on the main menu of the default scene, loading the
// scene, and how much faster than real time a headless scenario runs.
#include "engine/core/Effects.h"
#include "engine/core/Log.h"
#include "engine/storage/MemoryStore.h"
#include "platform/sim/SimCore.h"
#include "platform/sim/SimInput.h"
#include "platform/sim/SimSystem.h"
#include "session/AppSession.h"
#include "harness/Scenario.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <sstream>

namespace {

using World = sim::SimCore;

void BM_MainMenuFrame(benchmark::State& state)
{
    World w;
    w.store.setInt("App_Input", 1);
    w.store.setInt("Main_Input", 1);
    runner::AppSession app(w.services());
    if (!app.load(runner::defaultScenePath()).ok) {
        state.SkipWithError("the default scene does not load");
        return;
    }
    app.launch();
    const double dt = 1.0 / 60.0;
    for (int i = 0; i < 700; ++i) // past the splash, onto the main menu
        app.scene().frame(dt);
    for (auto _ : state)
        app.scene().frame(dt);
}
BENCHMARK(BM_MainMenuFrame)->Unit(benchmark::kMicrosecond);

void BM_LoadDefaultScene(benchmark::State& state)
{
    World w;
    for (auto _ : state) {
        runner::AppSession app(w.services());
        benchmark::DoNotOptimize(app.load(runner::defaultScenePath()).ok);
    }
}
BENCHMARK(BM_LoadDefaultScene)->Unit(benchmark::kMillisecond);

// One minute of the app (splash, terms, a tap, the menu) played headless.
void BM_OneMinuteScenario(benchmark::State& state)
{
    const std::string script = "launch\nwait 11.1\ntap userTermUI.btn[1]\nwait 48.9\n";
    double seconds = 0;
    for (auto _ : state) {
        std::ostringstream out, err;
        const auto t0 = std::chrono::steady_clock::now();
        const int code = runner::runScenarioText(script, "bench.scn", {}, out, err);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (code != 0)
            state.SkipWithError(err.str().c_str());
    }
    state.counters["x_real_time"] = 60.0 * static_cast<double>(state.iterations()) / seconds;
}
BENCHMARK(BM_OneMinuteScenario)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
