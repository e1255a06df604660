/*
 * Blends the object's rotation a little further towards the aim on each update, so it closes in
 * quickly at first and then ever more slowly.
 */
#include "app/behaviours/LookAtPlayerAxis.h"

#include "engine/scene/Scene.h"

#include <algorithm>

void LookAtPlayerAxis::onUpdate()
{
    if (!targetTr)
        return;
    const eng::Vec3 direction = targetTr->position();
    // A target at the origin gives no direction: keep the current rotation.
    if (eng::length(direction) < 1e-6f)
        return;
    const eng::Quat aim = eng::Quat::lookRotation(direction, {0, 1, 0});
    // The share of the remaining turn made this frame: about 0.083 at 60 frames per second, 0.5 at
    // 10. From 0.2 s per frame on, the clamp holds it at 1, which lands on the aim.
    const float t = std::clamp(static_cast<float>(scene().deltaTime()) * 5.0f, 0.0f, 1.0f);
    object().setRotation(eng::nlerp(object().rotation(), aim, t));
}

const eng::ClassInfo& LookAtPlayerAxis::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<LookAtPlayerAxis>("LookAtPlayerAxis", &eng::Behaviour::staticClass())
                                           .creatable()
                                           .field("targetTr", &LookAtPlayerAxis::targetTr)
                                           .build();
    return info;
}
