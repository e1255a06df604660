/*
 * Turns pointer input into stepwise rotation of TouchTarget. A press on this object's own collider
 * starts a swipe; while it is held there, each update compares the pointer with the press point,
 * picks a swipe direction and adds one fixed step to a local angle. The public setters work beside
 * this: they write the target's rotation directly and do not touch the swipe state.
 */
#include "app/behaviours/RotateObject_O.h"

#include "engine/physics/Collider.h"
#include "engine/physics/Raycast.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"

#include <cmath>
#include <optional>

namespace {

// Zero counts as positive, but with a threshold of 0 or more the callers' strict comparison keeps
// a zero distance from getting here.
float signOf(float v) { return v < 0 ? -1.0f : 1.0f; }

} // namespace

// Stores the rotation that InitValue later restores, so it has to run first; until then InitValue
// applies a default-constructed quaternion.
void RotateObject_O::Init()
{
    if (TouchTarget)
        init_rotation = TouchTarget->localRotation();
}

void RotateObject_O::InitValue()
{
    if (TouchTarget)
        TouchTarget->setLocalRotation(init_rotation);
}

void RotateObject_O::SetValue(eng::Quat q)
{
    if (TouchTarget)
        TouchTarget->setLocalRotation(q);
}

void RotateObject_O::SetValueEuler(eng::Vec3 qv)
{
    if (TouchTarget)
        TouchTarget->setLocalEuler(qv);
}

// A missing camera gives Nothing, just like a ray that meets no collider, and so ends a running
// swipe.
RotateObject_O::Hit RotateObject_O::hitTest(eng::Vec2 screen) const
{
    eng::Camera* cam = scene().mainCamera();
    if (!cam)
        return Hit::Nothing;
    const std::optional<eng::RaycastHit> hit = eng::raycast(scene(), cam->screenPointToRay(screen));
    if (!hit)
        return Hit::Nothing;
    // Compares object addresses, so a collider on a child object counts as OtherCollider.
    return &hit->collider->object() == &object() ? Hit::OnObject : Hit::OtherCollider;
}

void RotateObject_O::onUpdate()
{
    if (!TouchTarget)
        return;
    const eng::Input& in = scene().input();
    const eng::Vec2 p = in.pointerPosition();
    // The pointer and the colliders stay put between the tests of one frame (the target
    // turns only after the last of them), so one test serves every step.
    std::optional<Hit> hit;
    // The ray is cast on first demand, so frames with no press and no running swipe cost no
    // raycast.
    auto test = [&] {
        if (!hit)
            hit = hitTest(p);
        return *hit;
    };

    // startPos is set only here and stays for the whole swipe, so distances are measured from the
    // press point, not from the last frame. Both points start equal, which gives a distance of 0
    // on the press frame.
    if (in.pointerDown() && test() == Hit::OnObject) {
        startPos = p;
        endPos = p;
        touch_started = true;
    }
    if (in.pointerHeld()) {
        if (!touch_started)
            return;
        // Leaving for empty space ends the swipe, and only a new press on the object starts
        // another. Moving over another collider merely pauses it: endPos stays, nothing turns, and
        // coming back resumes from the same startPos.
        switch (test()) {
        case Hit::Nothing: touch_started = false; break;
        case Hit::OnObject:
            endPos = p;
            Rotate();
            break;
        case Hit::OtherCollider: break;
        }
    }
    if (in.pointerUp() && touch_started && test() != Hit::OtherCollider)
        touch_started = false;
}

void RotateObject_O::Rotate()
{
    const bool horizontal = SwipeHorizontal != RotateCoordinate_O::None;
    const bool vertical = SwipeVertical != RotateCoordinate_O::None;
    const eng::Vec2 d = endPos - startPos;
    // With both directions in use, the longer distance wins and a tie goes to vertical: (40, 30)
    // is horizontal, (30, -40) and (30, 30) are vertical.
    if (horizontal && vertical) {
        if (std::fabs(d.x) > std::fabs(d.y))
            SwipeToHorizontal();
        else
            SwipeToVertical();
    } else if (vertical) {
        SwipeToVertical();
    } else if (horizontal) {
        SwipeToHorizontal();
    }
}

// The distance only decides whether to turn, not how far. With a threshold of 20 and a RotateDelta
// of 10, a dx of -50 passes a delta of -10, which raises the angle by 10; ReverseHorizontal makes
// it fall by 10. A pointer held past the threshold adds a step every frame, so ten frames turn 100
// degrees.
void RotateObject_O::SwipeToHorizontal()
{
    const float dx = endPos.x - startPos.x;
    if (std::fabs(dx) > minVerticalSwipeDist)
        SetTargetRotation(SwipeHorizontal, signOf(dx) * RotateDelta * (ReverseHorizontal ? -1.0f : 1.0f));
}

void RotateObject_O::SwipeToVertical()
{
    const float dy = endPos.y - startPos.y;
    if (std::fabs(dy) > minHorizontalSwipeDist)
        SetTargetRotation(SwipeVertical, signOf(dy) * RotateDelta * (ReverseVertical ? -1.0f : 1.0f));
}

// Subtracts delta, so a positive one lowers the angle. TouchTarget is not tested here; onUpdate
// has returned already if it is null.
void RotateObject_O::SetTargetRotation(RotateCoordinate_O direct, float delta)
{
    eng::Vec3 e = TouchTarget->localEuler();
    switch (direct) {
    case RotateCoordinate_O::X: e.x -= delta; break;
    case RotateCoordinate_O::Y: e.y -= delta; break;
    case RotateCoordinate_O::Z: e.z -= delta; break;
    // None leaves before the write, so the target's rotation is not set at all.
    default: return;
    }
    TouchTarget->setLocalEuler(e);
}

const eng::ClassInfo& RotateObject_O::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<RotateObject_O>("RotateObject_O", &eng::Behaviour::staticClass())
                                           .creatable()
                                           .field("TouchTarget", &RotateObject_O::TouchTarget)
                                           .field("minHorizontalSwipeDist", &RotateObject_O::minHorizontalSwipeDist)
                                           .field("minVerticalSwipeDist", &RotateObject_O::minVerticalSwipeDist)
                                           .field("RotateDelta", &RotateObject_O::RotateDelta)
                                           .field("SwipeHorizontal", &RotateObject_O::SwipeHorizontal)
                                           .field("SwipeVertical", &RotateObject_O::SwipeVertical)
                                           .field("ReverseHorizontal", &RotateObject_O::ReverseHorizontal)
                                           .field("ReverseVertical", &RotateObject_O::ReverseVertical)
                                           .state("startPos", &RotateObject_O::startPos)
                                           .state("endPos", &RotateObject_O::endPos)
                                           .state("init_rotation", &RotateObject_O::init_rotation)
                                           .state("touch_started", &RotateObject_O::touch_started)
                                           .op("Init", &RotateObject_O::Init)
                                           .op("InitValue", &RotateObject_O::InitValue)
                                           .op("SetValue", &RotateObject_O::SetValue)
                                           .op("SetValueEuler", &RotateObject_O::SetValueEuler)
                                           .build();
    return info;
}
