/*
 * Runs the main menu: Enter sets up the view for a first or later visit, Stay slides the highlight
 * to the chosen entry, and the button handlers either switch a panel within the menu or leave for
 * another screen. coverState links the two halves, as handlers set it and Stay reads it. Leaving
 * goes through BeginLeave and then WaitAnimation, which waits, hides the view and changes the
 * state. Several handlers use ui directly, so Enter must have set it before they run.
 */
#include "app/screens/Abstract_Main.h"

#include "app/core/GameManager.h"
#include "app/core/ParticleManager.h"
#include "app/core/SoundManager.h"
#include "app/core/TouchEffect.h"
#include "app/online/Abstract_Upload.h"
#include "app/online/GlobalTImerChecker.h"
#include "app/online/HideWeb.h"
#include "app/photo/Abstract_Photo.h"
#include "app/scan/Abstract_Scan.h"
#include "app/scan/DynamicImageLibrary.h"
#include "app/screens/MainView.h"
#include "engine/scene/Animator.h"
#include "engine/scene/Scene.h"

namespace States {

namespace {

using namespace MainView;

// Every element of the main view that the menu indexes.
constexpr ViewSlot kMainSlots[] = {
    Visual, SceneIntro, SettingsPanel, ExitPopup, LivePanel, FirstVisit, EntryNotice,
    Entry(0), Entry(1), Entry(2), Entry(3), Entry(4), VisualTap, Stream,
    Icon(0), Icon(1), Icon(2), Icon(3), Icon(4), Highlight,
    Caption(0), Caption(1), Caption(2), Caption(3), Caption(4),
};
constexpr ViewNeeds kNeeds[] = {{"Abstract_Main", &UIManager::mainUI, kMainSlots}};

void SetObj(const UITemplate* view, ObjIndex i, bool shown)
{
    if (eng::SceneObject* o = At(view, i))
        o->setShown(shown);
}

void SetCameras(const GameManager& host, bool shown)
{
    for (eng::Camera* cam : {host.particleCam, host.particleCam02, host.particleCam03})
        if (cam)
            cam->object().setShown(shown);
}

// The sequence runs on the checker itself and not on the menu view, so hiding the view does not
// cut it short.
void StartDateCheck(const GameManager& host)
{
    GlobalTImerChecker* gate = host.m_GlobalTimerCheck;
    gate->startSequence(gate->DataTimeCheck());
}

// Runs on the particle manager for the same reason: a switch begun while leaving can finish after
// the menu is hidden.
void StartParticleSwitch(const GameManager& host, bool on, float time)
{
    ParticleManager* particles = host.m_ParticleManager;
    particles->startSequence(particles->WaitParticleOnOff(on, time));
}

// Runs on the game manager, as a lock of 3 s has to outlast the view, which is hidden 1.1 s after
// a mode button is pressed.
void StartButtonLock(GameManager& host, float time) { host.startSequence(host.DelayDefaultButton(time)); }

// Does nothing when the element or its animator is absent.
void FireTrigger(const UITemplate* view, ObjIndex i, const std::string& name)
{
    if (eng::SceneObject* o = At(view, i))
        if (auto* anim = o->get<eng::Animator>())
            anim->SetTrigger(name);
}

} // namespace


std::span<const ViewNeeds> Abstract_Main::viewNeeds() { return kNeeds; }


// Falls back to the manager's view because SetTextColor can be called by name before the first
// Enter has set ui.
UITemplate* Abstract_Main::View() const { return ui ? ui : gameManager->uiManager->mainUI; }

void Abstract_Main::Enter(GameManager*)
{
    GameManager& host = *gameManager;
    ui = host.uiManager->mainUI;
    ui->Show();
    coverState = CoverState::DEFAULT;
    host.m_Background->show();

    // Asked once, so that exactly one of the two calls below runs.
    const bool online = host.scene().services().system->networkReachable();
    if (online)
        host.hideWeb->OnClickHideWeb();

    eng::KeyValueStore& store = host.scene().store();
    // Writes the value back so that the key exists from the first run on.
    store.setInt("Main_Input", store.getInt("Main_Input", 0));
    const int visits = store.getInt("Main_Input", 0);
    // Main_Input works as a flag rather than a count: it goes from 0 to 1 on the first visit and
    // is not raised again here. The first visit shows its own panel in place of the main visual
    // and the particle cameras.
    if (visits != 0) {
        SetObj(ui, Visual, true);
        SetCameras(host, true);
        SetObj(ui, FirstVisit, false);
    } else {
        store.setInt("Main_Input", visits + 1);
        SetObj(ui, Visual, false);
        SetCameras(host, false);
        SetObj(ui, FirstVisit, true);
    }
    SetObj(ui, EntryNotice, true);

    // The value of the last completed fetch; the one started above has not completed yet.
    if (host.hideWeb->isOpen) {
        SetObj(ui, Visual, true);
        SetCameras(host, true);
        SetObj(ui, FirstVisit, false);
        SetObj(ui, EntryNotice, false);
    }

    if (!online)
        host.hideWeb->OnClickHideWeb();

    for (eng::SceneObject* pop : host.m_DynamicImageLibrary->m_MarkerLessPop)
        if (pop)
            pop->hide();

    // The flag is cleared before the sequence starts. The sequence ends by changing to this same
    // state, and an Enter caused by that change must not start the intro again.
    if (isFirst) {
        isFirst = false;
        ui->startSequence(ExitAnimation(static_cast<int>(SceneIntro.index), 1.1f, "SceneOn", this));
    }

    StartDateCheck(host);
    SetButtonListener();
}

// Remembers the view it has bound, so a different view would get its own handlers. A view whose
// button list is still empty is not marked, and the next entry tries again.
void Abstract_Main::SetButtonListener()
{
    // Bound once: adding them on every entry would run a handler once per entry so far, and
    // a second run of a mode button would start a second transition.
    if (m_boundTo == ui || ui->btn.empty())
        return;
    m_boundTo = ui;
    const std::pair<BtnIndex, void (Abstract_Main::*)()> handlers[] = {
        {Entry(0), &Abstract_Main::DefaultButton},  {Entry(1), &Abstract_Main::ARPhotoButton},
        {Entry(2), &Abstract_Main::ARScanButton},   {Entry(3), &Abstract_Main::WebButton},
        {Entry(4), &Abstract_Main::SettingsButton}, {VisualTap, &Abstract_Main::BackgroundButton},
        {Stream, &Abstract_Main::UploadStreammingButton},
    };
    // The lambda keeps its own copy of the member pointer, since the handlers array is gone by the
    // time a click arrives.
    for (const auto& [index, handler] : handlers)
        if (eng::Button* b = At(ui, index))
            b->onClick.addListener([this, handler = handler] { (this->*handler)(); });
}

void Abstract_Main::Stay(GameManager*)
{
    GameManager& host = *gameManager;
    // While the button lock holds isTouch false, presses make neither the effect nor the click.
    if (host.scene().input().pointerDown() && host.isTouch) {
        RunTouchEffect(host);
        host.soundManager->OnClickSound(0);
    }

    // The number is the menu entry the highlight moves to, and matches the entry each handler is
    // bound to: WebButton sits on entry 3 and sets LIVE, hence 3.
    std::size_t target = 0;
    switch (coverState) {
    case CoverState::DEFAULT: target = 0; break;
    case CoverState::PHOTO: target = 1; break;
    case CoverState::LIVE: target = 3; break;
    case CoverState::SETTINGS: target = 4; break;
    case CoverState::SCAN: return; // the marker stays where it is
    }
    eng::Image* marker = At(ui, Highlight);
    eng::Button* entry = At(ui, Entry(target));
    if (!marker || !entry)
        return;
    // A fixed fraction per frame, whatever the frame time: 20 % of the remaining distance.
    eng::SceneObject& m = marker->object();
    // An entry 100 units away is 80 away after one frame and 64 after two, so the highlight slows
    // down as it closes in.
    m.setPosition(eng::lerp(m.position(), entry->object().position(), 0.2f));
}

void Abstract_Main::Exit(GameManager*) { SetObj(ui, Visual, false); }

// Paints every caption and icon grey first, then the chosen entry white, so the order matters. The
// scan entry is painted white whatever idx is, which is why ARScanButton needs no call here. The
// loop runs over the captions, and an icon shares its caption's index.
void Abstract_Main::SetTextColor(int idx)
{
    const UITemplate* view = View();
    if (!view || idx < 0)
        return;
    const auto paint = [view](std::size_t i, const eng::Color& c) {
        if (eng::Text* caption = At(view, Caption(i)))
            caption->color = c;
        if (eng::Image* icon = At(view, Icon(i)))
            icon->color = c;
    };
    for (std::size_t i = 0; i < view->text.size(); ++i) {
        eng::parseHtmlColor("#515050", _color);
        paint(i, _color);
    }
    eng::parseHtmlColor("#FFFFFF", _color);
    paint(static_cast<std::size_t>(idx), _color);
    paint(kScanEntry, _color);
}

// Returns to the menu's home look without a change of state: panels are closed, particles and
// cameras come back, and the date check runs again.
void Abstract_Main::DefaultButton()
{
    if (!ui)
        return; // open to the scene, but meaningless before the menu was first entered
    GameManager& host = *gameManager;
    coverState = CoverState::DEFAULT;
    SetTextColor(0);
    StartButtonLock(host, 3.0f);
    host.hideWeb->OnClickHideWeb();
    for (ObjIndex i : {Visual, SettingsPanel, LivePanel})
        SetObj(ui, i, false);
    StartDateCheck(host);
    StartParticleSwitch(host, true, 0.3f);
    SetCameras(host, true);
    // Hidden and shown again in the same step, so the main visual restarts from its start.
    SetObj(ui, Visual, true);
    coverState = CoverState::DEFAULT;
}

// The steps shared by the photo, scan and upload exits. The 3 s lock is longer than the 1.1 s
// those exits wait, so a second press cannot start another transition in between.
void Abstract_Main::BeginLeave()
{
    GameManager& host = *gameManager;
    StartButtonLock(host, 3.0f);
    SetObj(ui, SettingsPanel, false);
    SetObj(ui, LivePanel, false);
    host.m_EnterAnim->show();
    StartParticleSwitch(host, false, 0.3f);
}

void Abstract_Main::ARPhotoButton()
{
    coverState = CoverState::PHOTO;
    SetTextColor(1);
    BeginLeave();
    // The event sound is stopped before the click sound is asked for, so the two do not overlap.
    gameManager->soundManager->eventSound->stop();
    gameManager->soundManager->OnClickSound(3);
    ui->startSequence(WaitAnimation(1.1f, Abstract_Photo::Instance(gameManager), false));
}

void Abstract_Main::ARScanButton()
{
    coverState = CoverState::SCAN;
    BeginLeave();
    gameManager->soundManager->eventSound->stop();
    gameManager->soundManager->OnClickSound(3);
    ui->startSequence(WaitAnimation(1.1f, Abstract_Scan::Instance(gameManager), false));
}

// Leaves coverState alone, so the highlight stays on its entry during the wait.
void Abstract_Main::UploadStreammingButton()
{
    if (!ui)
        return;
    BeginLeave();
    ui->startSequence(WaitAnimation(1.1f, Abstract_Upload::Instance(gameManager), false));
}

// Opens a panel inside the menu, so a lock of 1 s is enough and no transition is started. The
// streaming button must be hidden before the fetch below is started, or the hide could undo what
// the fetch shows.
void Abstract_Main::WebButton()
{
    GameManager& host = *gameManager;
    coverState = CoverState::LIVE;
    SetTextColor(3);
    StartButtonLock(host, 1.0f);
    SetObj(ui, Visual, false);
    SetObj(ui, SettingsPanel, false);
    SetObj(ui, LivePanel, true);
    if (eng::Button* stream = At(ui, Stream))
        stream->object().hide();
    // Its fetch may show the streaming button again, if the switch lists it.
    host.hideWeb->OnClickHideWeb();
    StartParticleSwitch(host, false, 0.01f);
    host.soundManager->eventSound->stop();
}

// Follows the same order as WebButton, with the settings panel in place of the live one.
void Abstract_Main::SettingsButton()
{
    GameManager& host = *gameManager;
    coverState = CoverState::SETTINGS;
    SetTextColor(4);
    StartButtonLock(host, 1.0f);
    SetObj(ui, Visual, false);
    SetObj(ui, LivePanel, false);
    SetObj(ui, SettingsPanel, true);
    if (eng::Button* stream = At(ui, Stream))
        stream->object().hide();
    host.hideWeb->OnClickHideWeb();
    StartParticleSwitch(host, false, 0.01f);
    host.soundManager->eventSound->stop();
}

void Abstract_Main::BackgroundButton() { FireTrigger(ui, Visual, "Shine"); }

// Fires the trigger, waits, then changes state while leaving the view shown. A negative animNum
// skips the trigger but keeps the wait.
eng::Sequence Abstract_Main::ExitAnimation(int animNum, float time, std::string animName, Abstract_Core* next)
{
    if (animNum >= 0)
        FireTrigger(ui, ObjIndex{static_cast<std::size_t>(animNum)}, animName);
    co_await eng::seconds(time);
    gameManager->OnChangeCore(next);
}

// Takes its time on the view, which must stay shown until the wait is over. Any wait added after
// the view is hidden would keep the state change behind it from running.
eng::Sequence Abstract_Main::WaitAnimation(float time, Abstract_Core* next, bool show)
{
    co_await eng::seconds(time);
    // Hiding the view stops this sequence at its next wait; the change below still runs.
    gameManager->m_Background->setShown(show);
    ui->object().setShown(show);
    gameManager->OnChangeCore(next);
}

// The methods registered by name can be called before the menu was entered, so each copes with an
// unset ui: two return early and SetTextColor goes through View. A method added here needs the
// same care.
const eng::ClassInfo& Abstract_Main::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<Abstract_Main>("Abstract_Main", &Abstract_Core::staticClass())
                                           .state("ui", &Abstract_Main::ui)
                                           .state("coverState", &Abstract_Main::coverState)
                                           .state("_color", &Abstract_Main::_color)
                                           .state("isCover", &Abstract_Main::isCover)
                                           .state("isFirst", &Abstract_Main::isFirst)
                                           .op("SetTextColor", &Abstract_Main::SetTextColor)
                                           .op("DefaultButton", &Abstract_Main::DefaultButton)
                                           .op("UploadStreammingButton", &Abstract_Main::UploadStreammingButton)
                                           .build();
    return info;
}

} // namespace States
