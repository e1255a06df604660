#pragma once
// Points its object's forward axis at a target object every frame, world up as the up hint.
// A scene behaviour; main thread only.
#include "engine/scene/Component.h"
#include "engine/scene/SceneObject.h"

class LookAtPlayer final : public eng::Behaviour {
    MV_OBJECT(LookAtPlayer)
public:
    eng::SceneObject* targetTr = nullptr;

protected:
    void onUpdate() override;
};
