#pragma once
// Takes a picture of the drawn screen and stores it in the gallery or a folder.
// FIXME: a placeholder so that the scene and the host can refer to it; its work comes later.
#include "engine/scene/Component.h"

class ScreenShot_b final : public eng::Behaviour {
    MV_OBJECT(ScreenShot_b)
};
