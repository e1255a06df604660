/*
 * Links the app's classes to the engine by name, in two independent steps. One function hands the
 * class descriptions to a registry; the other turns a state's class name into the state object
 * itself. Abstract_Core is in the first set but not in the second, because it is an abstract base
 * with no instance of its own. A new screen therefore needs an entry in both functions.
 */
#include "app/AppTypes.h"

#include "app/behaviours/C_Event_Runner_k.h"
#include "app/behaviours/Event_Runner_Time_O.h"
#include "app/behaviours/Event_Timer.h"
#include "app/behaviours/LookAtCamera_O.h"
#include "app/behaviours/LookAtPlayer.h"
#include "app/behaviours/LookAtPlayerAxis.h"
#include "app/behaviours/RectTransform_b.h"
#include "app/behaviours/RotateObject_O.h"
#include "app/behaviours/ScrollFilled.h"
#include "app/core/GameManager.h"
#include "app/core/ParticleManager.h"
#include "app/core/SoundManager.h"
#include "app/core/UITemplate.h"
#include "app/online/Abstract_Upload.h"
#include "app/online/VideoScrollFilled.h"
#include "app/online/GlobalTImerChecker.h"
#include "app/online/HideWeb.h"
#include "app/photo/Abstract_Photo.h"
#include "app/photo/ScreenShot_b.h"
#include "app/photo/ScrollbarContent.h"
#include "app/scan/Abstract_Scan.h"
#include "app/scan/DynamicImageLibrary.h"
#include "app/scan/UIVideoCtrl_b.h"
#include "app/screens/Abstract_Main.h"
#include "app/screens/Abstract_Splash.h"
#include "app/screens/Abstract_Terms.h"

void registerAppTypes(eng::Registry& r)
{
    // The list holds addresses because an initializer list cannot hold references; each one is
    // dereferenced again for add().
    for (const eng::ClassInfo* c :
         {&GameManager::staticClass(), &UIManager::staticClass(), &UITemplate::staticClass(), &SoundManager::staticClass(),
          &ParticleManager::staticClass(), &DynamicImageLibrary::staticClass(), &ScreenShot_b::staticClass(),
          &ScrollbarContent::staticClass(), &GlobalTImerChecker::staticClass(), &HideWeb::staticClass(),
          &ScrollFilled::staticClass(), &RectTransform_b::staticClass(),
          &States::Abstract_Core::staticClass(), &States::Abstract_Splash::staticClass(), &States::Abstract_Terms::staticClass(),
          &States::Abstract_Main::staticClass(), &States::Abstract_Photo::staticClass(), &States::Abstract_Scan::staticClass(),
          &States::Abstract_Upload::staticClass(), &UIVideoCtrl_b::staticClass(), &VideoScrollFilled::staticClass(), &RotateObject_O::staticClass(), &LookAtCamera_O::staticClass(),
          &LookAtPlayer::staticClass(), &LookAtPlayerAxis::staticClass(), &C_Event_Runner_k::staticClass(),
          &Event_Runner_Time_O::staticClass(), &Event_Timer::staticClass()})
        r.add(*c);
}

// The match is exact and without the namespace: "Abstract_Main" is found, "States::Abstract_Main"
// is not. A match also records host as the shared Abstract_Core::gameManager, so even a plain
// lookup must pass the real host. A failed lookup leaves the shared host alone.
States::Abstract_Core* stateByName(std::string_view name, GameManager* host)
{
    using namespace States;
    if (name == "Abstract_Splash")
        return Abstract_Splash::Instance(host);
    if (name == "Abstract_Terms")
        return Abstract_Terms::Instance(host);
    if (name == "Abstract_Main")
        return Abstract_Main::Instance(host);
    if (name == "Abstract_Photo")
        return Abstract_Photo::Instance(host);
    if (name == "Abstract_Scan")
        return Abstract_Scan::Instance(host);
    if (name == "Abstract_Upload")
        return Abstract_Upload::Instance(host);
    // Reached for unknown and empty names and for "Abstract_Core", so callers must test the
    // result.
    return nullptr;
}
