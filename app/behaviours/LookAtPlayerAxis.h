#pragma once
// Eases its object's world rotation towards the direction of a target's position seen from
// the world origin (not from this object), faster at lower frame rates and never beyond it.
// A scene behaviour; main thread only.
#include "engine/scene/Component.h"
#include "engine/scene/SceneObject.h"

class LookAtPlayerAxis final : public eng::Behaviour {
    MV_OBJECT(LookAtPlayerAxis)
public:
    eng::SceneObject* targetTr = nullptr;

protected:
    void onUpdate() override;
};
