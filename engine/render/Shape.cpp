/*
 * Describes the 3D primitive to the reflection system under the names "primitive", "color" and
 * "sprite"; the table is built on the first call and shared from then on.
 */
#include "engine/render/Shape.h"

#include "engine/ui/Ui.h"

namespace eng {

const ClassInfo& Shape::staticClass()
{
    static const ClassInfo info = ClassBuilder<Shape>("Shape", &Component::staticClass())
                                      .creatable()
                                      .field("primitive", &Shape::primitive)
                                      .field("color", &Shape::color)
                                      .field("sprite", &Shape::sprite)
                                      .build();
    return info;
}

} // namespace eng
