#pragma once
// The date gate: keeps one object hidden until a fixed calendar moment at UTC + 9 h has
// passed, whatever the phone's time zone. A scene behaviour; main thread only.
// FIXME: the check itself is not built yet.
#include "engine/core/DateTime.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Sequence.h"

class GlobalTImerChecker final : public eng::Behaviour {
    MV_OBJECT(GlobalTImerChecker)
public:
    eng::DateTime currDateTime;
    eng::DateTime targetDateTime;
    int years = 2020;
    int months = 11;
    int days = 22;
    int hours = 18;
    int mins = 0;
    int secs = 0;
    eng::SceneObject* hideTimeObj = nullptr;

    eng::Sequence DataTimeCheck();
    void OnClick() { startSequence(DataTimeCheck()); }
};
