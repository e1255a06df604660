#pragma once
// The remote web switch: a document on the content server shows or hides the web buttons.
// FIXME: a placeholder so that the scene and the host can refer to it; its work comes later.
#include "engine/scene/Component.h"

class HideWeb final : public eng::Behaviour {
    MV_OBJECT(HideWeb)
};
