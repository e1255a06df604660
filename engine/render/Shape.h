#pragma once
// A flat-shaded 3D primitive that the renderer draws in perspective from the main camera:
// a unit quad in the object's local x-y plane (seen from both sides) or a unit box, both
// centred on the object and sized by its scale. A picture on it comes from its sprite, or
// from a raw image on the same object (video surfaces). Main thread only.
#include "engine/math/Math.h"
#include "engine/scene/Component.h"

namespace eng {

class Sprite;

class Shape final : public Component {
    MV_OBJECT(Shape)
public:
    enum class Primitive { Quad, Box };
    Primitive primitive = Primitive::Quad;
    Color color;
    Sprite* sprite = nullptr;
};

} // namespace eng

MV_ENUM_NAMES(eng::Shape::Primitive, "Quad", "Box");
