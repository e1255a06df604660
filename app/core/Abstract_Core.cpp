/*
 * Holds what all screen states share: the current host and a list of functions that each delete
 * one created state.
 */
#include "app/core/Abstract_Core.h"

#include "app/core/GameManager.h"

namespace States {

GameManager* Abstract_Core::gameManager = nullptr;

// A local static exists from the first call on, whatever order other statics are initialised in.
std::vector<void (*)()>& Abstract_Core::resets()
{
    static std::vector<void (*)()> r;
    return r;
}

void Abstract_Core::RegisterReset(void (*reset)()) { resets().push_back(reset); }

void Abstract_Core::ResetAll()
{
    // The list is moved out first, so a state created during the resets registers in the fresh
    // list and does not disturb this loop.
    auto r = std::move(resets());
    resets().clear();
    for (auto fn : r)
        fn();
    gameManager = nullptr;
}

const eng::ClassInfo& Abstract_Core::staticClass()
{
    static const eng::ClassInfo info =
        eng::ClassBuilder<Abstract_Core>("Abstract_Core", &eng::Object::staticClass()).staticField("gameManager", &Abstract_Core::gameManager).build();
    return info;
}

} // namespace States
