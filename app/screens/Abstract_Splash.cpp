/*
 * Plays a timed intro of two pictures and then picks the screen that follows. Enter shows the
 * splash view and starts the Intro coroutine on the host; Intro swaps the pictures between its
 * waits, reads App_Input from the store and passes the next state to the host. Exit hides the
 * view, and Stay only runs the touch effect.
 */
#include "app/screens/Abstract_Splash.h"

#include "app/core/GameManager.h"
#include "app/core/TouchEffect.h"
#include "app/screens/Abstract_Main.h"
#include "app/screens/Abstract_Terms.h"
#include "app/screens/SplashView.h"
#include "engine/scene/Scene.h"

namespace States {


namespace {

constexpr ViewSlot kSplashSlots[] = {SplashView::FirstPicture, SplashView::SecondPicture};
// Lists both slots that Intro passes to At; an index added there belongs here too.
constexpr ViewNeeds kNeeds[] = {{"Abstract_Splash", &UIManager::splashUI, kSplashSlots}};

} // namespace

std::span<const ViewNeeds> Abstract_Splash::viewNeeds() { return kNeeds; }


void Abstract_Splash::Enter(GameManager* host)
{
    ui = gameManager->uiManager->splashUI;
    ui->Show();
    // On the host, so that the intro outlives the splash view it hides.
    host->startSequence(Intro(host));
}

void Abstract_Splash::Stay(GameManager*) { RunTouchEffect(*gameManager); }

void Abstract_Splash::Exit(GameManager*) { ui->Hide(); }

eng::Sequence Abstract_Splash::Intro(GameManager* host)
{
    // A null element only skips its own steps; the waits run regardless, so the intro lasts 7 + 1
    // + 3 = 11 s either way.
    eng::SceneObject* first = At(ui, SplashView::FirstPicture);
    eng::SceneObject* second = At(ui, SplashView::SecondPicture);
    if (first)
        first->show();
    if (second)
        second->hide();
    co_await eng::seconds(7.0f);
    if (first)
        first->hide();
    co_await eng::seconds(1.0f);
    if (second)
        second->show();
    co_await eng::seconds(3.0f);
    if (second)
        second->hide();
    host->OnChangeCore(Abstract_Terms::Instance(host));
    eng::KeyValueStore& store = host->scene().store();
    // Writes the value just read back, so the key exists from here on, as 0 if it was missing.
    store.setInt("App_Input", store.getInt("App_Input", 0));
    const int seen = store.getInt("App_Input", 0);
    if (seen != 0) {
        host->OnChangeCore(Abstract_Main::Instance(host));
    } else {
        // Reached only with seen at 0, so this stores 1 and a later Intro reading it takes the
        // branch above.
        store.setInt("App_Input", seen + 1);
        host->OnChangeCore(Abstract_Terms::Instance(host));
    }
}

const eng::ClassInfo& Abstract_Splash::staticClass()
{
    static const eng::ClassInfo info =
        eng::ClassBuilder<Abstract_Splash>("Abstract_Splash", &Abstract_Core::staticClass()).state("ui", &Abstract_Splash::ui).build();
    return info;
}

} // namespace States
