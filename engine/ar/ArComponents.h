#pragma once
// Components of the AR framework as the scene sees them: the session, image tracking, plane
// detection and plane raycasts. Each can be enabled and disabled; the tracking and plane
// backends fill them (the simulated AR world, later a phone's framework). Main thread only.
#include "engine/scene/Component.h"

namespace eng {

class ArSession final : public Component {
    MV_OBJECT(ArSession)
};

// FIXME: reference libraries, tracked images and the changed notification come with the
// image-tracking backend.
class ArTrackedImageManager final : public Component {
    MV_OBJECT(ArTrackedImageManager)
public:
    int maxMovingImages = 1;
};

// FIXME: the list of detected planes comes with the plane backend.
class ArPlaneManager final : public Component {
    MV_OBJECT(ArPlaneManager)
};

// FIXME: raycasts against planes come with the plane backend.
class ArRaycastManager final : public Component {
    MV_OBJECT(ArRaycastManager)
};

void registerArTypes(Registry& registry);

} // namespace eng
