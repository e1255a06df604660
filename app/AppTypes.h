#pragma once
// Adds the app's behaviours and screen states to a registry.
#include "engine/reflect/ClassInfo.h"

#include <string_view>

void registerAppTypes(eng::Registry& registry);

class GameManager;
namespace States {
class Abstract_Core;
}

// The screen state with this class name (created on first use, as Instance does), or nullptr.
States::Abstract_Core* stateByName(std::string_view name, GameManager* host);
