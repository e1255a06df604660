#pragma once
// The date gate: keeps one object hidden until a fixed moment at UTC + 9 h.
// FIXME: a placeholder so that the scene and the host can refer to it; its work comes later.
#include "engine/scene/Component.h"

class GlobalTImerChecker final : public eng::Behaviour {
    MV_OBJECT(GlobalTImerChecker)
};
