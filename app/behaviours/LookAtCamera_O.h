#pragma once
// Keeps its object turned like the main camera, but only about one of its local axes
// (a sign that stays upright and faces the viewer). A scene behaviour; main thread only.
#include "engine/scene/Camera.h"
#include "engine/scene/Component.h"

enum class LookCoordinate { X = 0, Y = 1, Z = 2 };
MV_ENUM_NAMES(LookCoordinate, "X", "Y", "Z");

class LookAtCamera_O final : public eng::Behaviour {
    MV_OBJECT(LookAtCamera_O)
public:
    LookCoordinate Look = LookCoordinate::Y;
    eng::Camera* cam = nullptr; // the main camera, taken at the first start

protected:
    void onStart() override;
    void onUpdate() override;
};
