/*
 * Copies the main camera's viewing direction to the object on every update, then keeps only the
 * local angle that Look selects. Without a main camera at start, the object is left as it is.
 */
#include "app/behaviours/LookAtCamera_O.h"

#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

void LookAtCamera_O::onStart() { cam = scene().mainCamera(); }

void LookAtCamera_O::onUpdate()
{
    if (!cam)
        return;
    eng::SceneObject& self = object();
    const eng::SceneObject& camObject = cam->object();
    // The aim point lies one forward vector from the object itself, so only the camera's rotation
    // matters, not its position.
    self.lookAt(self.position() + camObject.forward(), camObject.up());
    // Read after lookAt, which sets all three angles. With Look at Y, (20, 135, 5) becomes (0,
    // 135, 0).
    const eng::Vec3 e = self.localEuler();
    switch (Look) {
    case LookCoordinate::X: self.setLocalEuler({e.x, 0, 0}); break;
    case LookCoordinate::Y: self.setLocalEuler({0, e.y, 0}); break;
    case LookCoordinate::Z: self.setLocalEuler({0, 0, e.z}); break;
    }
}

const eng::ClassInfo& LookAtCamera_O::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<LookAtCamera_O>("LookAtCamera_O", &eng::Behaviour::staticClass())
                                           .creatable()
                                           .field("Look", &LookAtCamera_O::Look)
                                           .state("cam", &LookAtCamera_O::cam)
                                           .build();
    return info;
}
