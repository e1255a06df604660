#pragma once
// The core services of a simulated run in one place: log, effects, an in-memory store, the
// virtual clock, scripted input, the host system and the assets (in memory, empty until the
// owner adds some or points the Services elsewhere), with the Services that point at them.
// Tests and benchmarks own one; main thread only.
#include "engine/assets/MemoryAssets.h"
#include "engine/core/Effects.h"
#include "engine/core/Log.h"
#include "engine/scene/Scene.h"
#include "engine/storage/MemoryStore.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/SimInput.h"
#include "platform/sim/SimSystem.h"

namespace sim {

struct SimCore {
    eng::Log log;
    eng::Effects effects;
    eng::MemoryStore store;
    SimClock clock;
    SimInput input;
    SimSystem system{effects};
    eng::MemoryAssets assets;

    // The services of these parts; the rest (renderer, registry, ...) is the caller's to add.
    eng::Services services()
    {
        eng::Services s;
        s.log = &log;
        s.effects = &effects;
        s.store = &store;
        s.wallClock = &clock;
        s.input = &input;
        s.system = &system;
        s.assets = &assets;
        return s;
    }
};

} // namespace sim
