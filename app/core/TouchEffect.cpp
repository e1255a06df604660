#include "app/core/TouchEffect.h"

#include "app/core/GameManager.h"
#include "engine/scene/Scene.h"

bool RunTouchEffect(GameManager& host)
{
    const eng::Input& in = host.scene().input();
    if (!in.pointerDown() || !host.m_TouchObj || !host.particleCam03)
        return false;
    host.m_TouchObj->show();
    const eng::Vec2 p = in.pointerPosition();
    // The third coordinate is a depth in front of the camera, not a screen coordinate.
    host.m_TouchObj->setLocalPosition(host.particleCam03->screenToWorldPoint({p.x, p.y, -980.0f}));
    return true;
}
