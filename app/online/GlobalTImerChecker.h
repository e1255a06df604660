#pragma once
// The date gate: keeps one object hidden until a fixed calendar moment at UTC + 9 h has
// passed, whatever the phone's time zone; the scene's wall clock is the only time source.
// A scene behaviour; main thread only.
#include "engine/core/DateTime.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Sequence.h"

#include <string>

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

    // False when the six parts did not form a date-time at first start: the object then
    // stays hidden for good.
    bool HasValidTarget() const { return m_validTarget; }

    // "2020-11-22T18:00:00.0000000": how scripts and logs show the date-times.
    static std::string Format(eng::DateTime t);

protected:
    void onStart() override;

private:
    bool m_validTarget = true;
};
