/*
 * Hosts the screen states and serves as the target of the scene's buttons. One state is current at
 * a time: OnChangeCore switches it, and every update calls its Stay. Startup fills in camera and
 * AR references first and enters the splash state last. The two ways back to the main screen
 * prepare the menu state at once, show the enter animation, and switch only when a timed sequence
 * ends. Other handlers pass a request on to a state, a component or the system services.
 */
#include "app/core/GameManager.h"

#include "app/online/GlobalTImerChecker.h"
#include "app/online/HideWeb.h"
#include "app/core/ParticleManager.h"
#include "app/photo/ScreenShot_b.h"
#include "app/photo/ScrollbarContent.h"
#include "app/scan/DynamicImageLibrary.h"
#include "app/core/SoundManager.h"
#include "app/behaviours/ScrollFilled.h"
#include "app/core/WebAddress.h"
#include "app/scan/Abstract_Scan.h"
#include "app/screens/Abstract_Main.h"
#include "app/screens/Abstract_Splash.h"
#include "app/screens/MainView.h"
#include "app/screens/SettingsView.h"
#include "engine/scene/Scene.h"

GameManager* GameManager::_instance = nullptr;

namespace {

// The back key and the exit pop-up's close use the main view; the sound toggle the settings view.
constexpr ViewSlot kMainSlots[] = {MainView::Visual, MainView::ExitPopup};
// SettingMuteControl reads these four slots. A slot newly used in this class belongs in one of the
// two tables, or the scene check will not cover it.
constexpr ViewSlot kSettingsSlots[] = {SettingsView::ToggleIcon, SettingsView::SoundOn, SettingsView::SoundOff,
                                       SettingsView::VolumeBar};
constexpr ViewNeeds kNeeds[] = {{"GameManager", &UIManager::mainUI, kMainSlots},
                                {"GameManager", &UIManager::settingsUI, kSettingsSlots}};

} // namespace

std::span<const ViewNeeds> GameManager::viewNeeds() { return kNeeds; }

GameManager* GameManager::Instance() { return _instance; }

// Asking for the current state again does nothing, so it is neither left nor re-entered. A null
// next leaves the current state and sets none, after which updates call no Stay.
void GameManager::OnChangeCore(States::Abstract_Core* next)
{
    if (next == core && core)
        return;
    if (core)
        core->Exit(this);
    // Set before the callback and Enter, so code running in either already sees the new state as
    // current. The callback comes first and thus sees the state before its Enter has run.
    core = next;
    if (core) {
        if (onStateEntered)
            onStateEntered(*core);
        core->Enter(this);
    }
}

// Blocks the main buttons and clears isTouch for the given number of seconds. Null entries in the
// list are skipped.
eng::Sequence GameManager::DelayDefaultButton(float time)
{
    isTouch = false;
    for (eng::Button* b : m_MainButtons)
        if (b)
            b->interactable = false;
    co_await eng::seconds(time);
    // Sets every listed button interactable, including one that was already disabled before the
    // wait.
    for (eng::Button* b : m_MainButtons)
        if (b)
            b->interactable = true;
    isTouch = true;
}

// Starts the sequence on this object and returns at once, for callers that cannot run a sequence
// themselves.
void GameManager::EnableCoroutine(float time) { startSequence(DelayDefaultButton(time)); }

// The menu state is reset straight away, although it becomes current only after 1.1 s, so its
// Enter finds the default cover state.
void GameManager::ExitButton()
{
    States::Abstract_Main* menu = States::Abstract_Main::Instance(this);
    menu->coverState = States::Abstract_Main::CoverState::DEFAULT;
    menu->SetTextColor(0);
    // Started on the component that owns it, not on this host, so the wait belongs to that
    // component; the particle sequence below works the same way.
    m_GlobalTimerCheck->startSequence(m_GlobalTimerCheck->DataTimeCheck());
    m_ParticleManager->startSequence(m_ParticleManager->WaitParticleOnOff(true, 1.3f));
    startSequence(WaitExit(1.1f, menu));
}

// During the wait the old state stays current: its Stay goes on running, and its Exit comes only
// once the time is up.
eng::Sequence GameManager::WaitExit(float time, States::Abstract_Core* next)
{
    m_EnterAnim->show();
    co_await eng::seconds(time);
    OnChangeCore(next);
}

// Like ExitButton, but for leaving the streaming views: it also hides the image library's object
// and plays a sound, and it starts no timer check.
void GameManager::OnStreammingExit()
{
    States::Abstract_Main* menu = States::Abstract_Main::Instance(this);
    menu->coverState = States::Abstract_Main::CoverState::DEFAULT;
    menu->SetTextColor(0);
    m_DynamicImageLibrary->object().hide();
    soundManager->OnClickSound(4);
    m_ParticleManager->startSequence(m_ParticleManager->WaitParticleOnOff(true, 1.3f));
    startSequence(StreammingWaitExit(1.1f, menu));
}

eng::Sequence GameManager::StreammingWaitExit(float time, States::Abstract_Core* next)
{
    m_EnterAnim->show();
    co_await eng::seconds(time);
    // Hidden after the wait, so the videos and views stay in place while the enter animation
    // begins, yet before the switch, so they are gone when the old state's Exit and the menu's
    // Enter run.
    for (eng::VideoPlayer* video : {uploadVideo, tiketVideo})
        video->object().hide();
    for (UITemplate* view : {uiManager->uploadUI, uiManager->tiketUI})
        view->Hide();
    OnChangeCore(next);
}

// Undoes part of the back-key handling in onUpdate: the two particle cameras come back and the
// pop-up goes.
void GameManager::ExitPop()
{
    for (eng::Camera* cam : {particleCam, particleCam02})
        cam->object().show();
    if (eng::SceneObject* pop = At(uiManager->mainUI, MainView::ExitPopup))
        pop->hide();
}

void GameManager::ApplicationQuit()
{
    // The store writes through on every change, so nothing is left to save here.
    scene().services().system->quit();
}

void GameManager::OnWebButton()
{
    // A setting that is not a web address must not reach the system's URL handler. The log
    // names the setting, not its text, which may hold anything.
    if (!IsWebAddress(webUrl)) {
        scene().log().write("OnWebButton: webUrl is not an http or https address");
        return;
    }
    scene().services().system->openUrl(webUrl);
}

// The host goes into the address as it is, so it must pass the host name test; the other settings
// are percent-encoded, so a value such as "a&b" becomes "a%26b" and stays one parameter. An empty
// result means the host was refused.
std::string GameManager::ShopUrl() const
{
    if (!IsHostName(shopHost))
        return {};
    return "http://" + shopHost + "/shop/shopdetail.html?branduid=" + PercentEncode(shopBrandUid) +
           "&search=moonvale&sort=" + PercentEncode(shopSort) + "&xcode=" + PercentEncode(shopXcode) +
           "&mcode=" + PercentEncode(shopMcode) + "&scode=&GfDT=" + PercentEncode(shopGfdt);
}

void GameManager::OnWebSite()
{
    const std::string url = ShopUrl();
    if (url.empty()) {
        scene().log().write("OnWebSite: shopHost is not a host name");
        return;
    }
    scene().services().system->openUrl(url);
}

// Instance creates the scan state if there is none yet, so this works before that screen was ever
// entered and does not make it current.
void GameManager::MuteControl(bool isMute) { States::Abstract_Scan::Instance(this)->MuteControl(isMute); }

void GameManager::PopupButton()
{
    States::Abstract_Main::Instance(this)->SetTextColor(0);
    hideWeb->OnClickHideWeb();
}

// isSettingMute tells what the next call does: true means the sound is on and will be muted. It
// starts as true, so the first call sets the bar to 0 and the flag to false, and the second sets
// the bar to 1 and the flag to true.
void GameManager::SettingMuteControl()
{
    UITemplate* settings = uiManager->settingsUI;
    eng::SceneObject* barObject = At(settings, SettingsView::VolumeBar);
    ScrollFilled* bar = barObject ? barObject->get<ScrollFilled>() : nullptr;
    // Leaves before the flag flips, so without a bar the flag still matches the volume.
    if (!bar || !bar->m_Scrollbar)
        return;
    eng::Image* icon = At(settings, SettingsView::ToggleIcon);
    if (isSettingMute) {
        if (icon)
            icon->sprite = At(settings, SettingsView::SoundOff);
        bar->m_Scrollbar->setValue(0.0f);
        isSettingMute = false;
    } else {
        if (icon)
            icon->sprite = At(settings, SettingsView::SoundOn);
        bar->m_Scrollbar->setValue(1.0f);
        isSettingMute = true;
    }
    // Switching back on restores full volume, not the level the bar had before.
    const float level = bar->m_Scrollbar->value;
    // Repeats what ScrollFilled::ApplyLevel does, which is private there. Unlike that method, it
    // tolerates missing sources and a missing fill image.
    for (eng::AudioSource* source : {bar->m_EventgSource, bar->m_EventgSource02})
        if (source)
            source->setVolume(level);
    if (bar->m_FilledImage)
        bar->m_FilledImage->fillAmount = level;
}

// Fills only the gaps the scene left. The camera comes first because the origin is taken from its
// parent object.
void GameManager::onCreated()
{
    if (!mainCam)
        mainCam = scene().mainCamera();
    if (!arSessionOrigin && mainCam)
        arSessionOrigin = mainCam->object().parent();
}

void GameManager::onStart()
{
    if (arSessionOrigin) {
        m_ARPlaneManager = arSessionOrigin->get<eng::ArPlaneManager>();
        m_ARRaycastManager = arSessionOrigin->get<eng::ArRaycastManager>();
    }
    // Both AR managers start switched off, and either may be absent.
    if (m_ARPlaneManager)
        m_ARPlaneManager->setEnabled(false);
    if (m_ARRaycastManager)
        m_ARRaycastManager->setEnabled(false);
    // Matches ScrollFilled::onStart, which begins at full volume.
    isSettingMute = true;
    // Comes last because it runs the splash state's Enter at once, which then finds the references
    // and the flag above already set.
    OnChangeCore(States::Abstract_Splash::Instance(this));
}

void GameManager::onUpdate()
{
    const eng::Input& in = scene().input();
    // True on every frame the key is held, so the block repeats; hiding and showing again gives
    // the same result.
    if (in.platform() == eng::RuntimePlatform::Android && in.backHeld()) {
        for (eng::Camera* cam : {particleCam, particleCam02})
            if (cam)
                cam->object().hide();
        // The main visual is hidden only while the menu is current, but the pop-up below appears
        // over any state.
        if (core == States::Abstract_Main::Instance(this))
            if (eng::SceneObject* visual = At(uiManager->mainUI, MainView::Visual))
                visual->hide();
        if (eng::SceneObject* pop = At(uiManager->mainUI, MainView::ExitPopup))
            pop->show();
    }
    // Runs after the key handling and also while the pop-up is open, so the current state is not
    // paused by it.
    if (core)
        core->Stay(this);
}

const eng::ClassInfo& GameManager::staticClass()
{
    // Values that the code sets while running, such as core, the two AR managers and
    // isSettingMute, are registered with state() instead of field().
    static const eng::ClassInfo info =
        eng::ClassBuilder<GameManager>("GameManager", &eng::Behaviour::staticClass())
            .creatable()
            .staticField("_instance", &GameManager::_instance)
            .state("core", &GameManager::core)
            .field("uiManager", &GameManager::uiManager, true)
            .field("arSessionOrigin", &GameManager::arSessionOrigin)
            .field("m_ARSession", &GameManager::m_ARSession)
            .field("m_TrackedImageManager", &GameManager::m_TrackedImageManager)
            .state("m_ARPlaneManager", &GameManager::m_ARPlaneManager)
            .state("m_ARRaycastManager", &GameManager::m_ARRaycastManager)
            .field("m_DynamicImageLibrary", &GameManager::m_DynamicImageLibrary, true)
            .field("m_ParticleManager", &GameManager::m_ParticleManager, true)
            .field("m_CameraEventManager", &GameManager::m_CameraEventManager)
            .field("m_GlobalTimerCheck", &GameManager::m_GlobalTimerCheck, true)
            .field("hideWeb", &GameManager::hideWeb, true)
            .field("soundManager", &GameManager::soundManager, true)
            .field("m_ScrollbarContent", &GameManager::m_ScrollbarContent, true)
            .field("m_Indicator", &GameManager::m_Indicator, true)
            .field("m_PlanePrefab", &GameManager::m_PlanePrefab)
            .field("m_Background", &GameManager::m_Background, true)
            .field("m_EnterAnim", &GameManager::m_EnterAnim, true)
            .state("m_FrameContainer", &GameManager::m_FrameContainer)
            .field("mainCam", &GameManager::mainCam)
            .field("uiCam", &GameManager::uiCam)
            .field("particleCam", &GameManager::particleCam, true)
            .field("particleCam02", &GameManager::particleCam02, true)
            .field("particleCam03", &GameManager::particleCam03, true)
            .field("uploadVideo", &GameManager::uploadVideo, true)
            .field("tiketVideo", &GameManager::tiketVideo, true)
            .field("m_TouchObj", &GameManager::m_TouchObj, true)
            .field("markerCameras", &GameManager::markerCameras)
            .field("m_MainButtons", &GameManager::m_MainButtons)
            .field("webUrl", &GameManager::webUrl)
            .field("isSplash", &GameManager::isSplash)
            .field("isTouch", &GameManager::isTouch)
            .state("isSettingMute", &GameManager::isSettingMute)
            .field("shopHost", &GameManager::shopHost)
            .field("shopBrandUid", &GameManager::shopBrandUid)
            .field("shopSort", &GameManager::shopSort)
            .field("shopXcode", &GameManager::shopXcode)
            .field("shopMcode", &GameManager::shopMcode)
            .field("shopGfdt", &GameManager::shopGfdt)
            .op("OnChangeCore", &GameManager::OnChangeCore)
            .op("DelayDefaultButton", &GameManager::DelayDefaultButton)
            .op("EnableCoroutine", &GameManager::EnableCoroutine)
            .op("OnStreammingExit", &GameManager::OnStreammingExit)
            .op("ExitPop", &GameManager::ExitPop)
            .op("ApplicationQuit", &GameManager::ApplicationQuit)
            .op("OnWebButton", &GameManager::OnWebButton)
            .op("OnWebSite", &GameManager::OnWebSite)
            .op("MuteControl", &GameManager::MuteControl)
            .op("PopupButton", &GameManager::PopupButton)
            .op("SettingMuteControl", &GameManager::SettingMuteControl)
            .build();
    return info;
}
