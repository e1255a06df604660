#pragma once
// Turns a target object while one finger swipes across this behaviour's own object, by a
// fixed angle every frame about the axis chosen for the swipe's direction. The scene author
// attaches it to content objects that carry a collider. A scene behaviour; main thread only.
#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneObject.h"

enum class RotateCoordinate_O { None = 0, X = 1, Y = 2, Z = 3 };
MV_ENUM_NAMES(RotateCoordinate_O, "None", "X", "Y", "Z");

class RotateObject_O final : public eng::Behaviour {
    MV_OBJECT(RotateObject_O)
public:
    eng::SceneObject* TouchTarget = nullptr;
    // Crossed on purpose: a vertical swipe must pass minHorizontalSwipeDist and a horizontal
    // one minVerticalSwipeDist; scenes are authored against these names.
    float minHorizontalSwipeDist = 0;
    float minVerticalSwipeDist = 0;
    float RotateDelta = 10.0f;
    RotateCoordinate_O SwipeHorizontal = RotateCoordinate_O::None;
    RotateCoordinate_O SwipeVertical = RotateCoordinate_O::None;
    bool ReverseHorizontal = false;
    bool ReverseVertical = false;

    // Run-time state.
    eng::Vec2 startPos;
    eng::Vec2 endPos;
    eng::Quat init_rotation;
    bool touch_started = false;

    void Init();
    void InitValue();
    void SetValue(eng::Quat q);
    void SetValueEuler(eng::Vec3 qv);

protected:
    void onUpdate() override;

private:
    enum class Hit { Nothing, OnObject, OtherCollider };
    Hit hitTest(eng::Vec2 screen) const;

    void Rotate();
    void SwipeToHorizontal();
    void SwipeToVertical();
    void SetTargetRotation(RotateCoordinate_O direct, float delta);
};
