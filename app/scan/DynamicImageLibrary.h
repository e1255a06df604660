#pragma once
// Turns the AR framework's image tracking into marker content: a content copy and video per
// marker, a pop-up while a marker is lost, the ticket hand-over for the last marker.
// FIXME: only the pop-up list exists so far; tracking comes with the scan screen.
#include "engine/scene/Component.h"
#include "engine/scene/SceneObject.h"

#include <vector>

class DynamicImageLibrary final : public eng::Behaviour {
    MV_OBJECT(DynamicImageLibrary)
public:
    std::vector<eng::SceneObject*> m_MarkerLessPop;
};
