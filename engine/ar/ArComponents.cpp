#include "engine/ar/ArComponents.h"

namespace eng {

const ClassInfo& ArSession::staticClass()
{
    static const ClassInfo info = ClassBuilder<ArSession>("ArSession", &Component::staticClass()).creatable().build();
    return info;
}

const ClassInfo& ArTrackedImageManager::staticClass()
{
    static const ClassInfo info = ClassBuilder<ArTrackedImageManager>("ArTrackedImageManager", &Component::staticClass())
                                      .creatable()
                                      .field("maxMovingImages", &ArTrackedImageManager::maxMovingImages)
                                      .build();
    return info;
}

const ClassInfo& ArPlaneManager::staticClass()
{
    static const ClassInfo info = ClassBuilder<ArPlaneManager>("ArPlaneManager", &Component::staticClass()).creatable().build();
    return info;
}

const ClassInfo& ArRaycastManager::staticClass()
{
    static const ClassInfo info = ClassBuilder<ArRaycastManager>("ArRaycastManager", &Component::staticClass()).creatable().build();
    return info;
}

void registerArTypes(Registry& r)
{
    r.add(ArSession::staticClass());
    r.add(ArTrackedImageManager::staticClass());
    r.add(ArPlaneManager::staticClass());
    r.add(ArRaycastManager::staticClass());
}

} // namespace eng
