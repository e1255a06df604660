#pragma once
// The frame carousel: a strip of four frames driven by a scroll bar.
// FIXME: a placeholder so that the scene and the host can refer to it; its work comes later.
#include "engine/scene/Component.h"

class ScrollbarContent final : public eng::Behaviour {
    MV_OBJECT(ScrollbarContent)
};
