#pragma once
// Adds the engine's own classes (scene objects, cameras, UI, audio, animation) to a registry.
#include "engine/reflect/ClassInfo.h"

namespace eng {
void registerEngineTypes(Registry& registry);
}
