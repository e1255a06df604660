#include "app/core/GameManager.h"

#include "app/online/GlobalTImerChecker.h"
#include "app/online/HideWeb.h"
#include "app/core/ParticleManager.h"
#include "app/photo/ScreenShot_b.h"
#include "app/photo/ScrollbarContent.h"
#include "app/scan/DynamicImageLibrary.h"
#include "app/core/SoundManager.h"
#include "app/screens/Abstract_Main.h"
#include "app/screens/Abstract_Splash.h"
#include "engine/scene/Scene.h"

GameManager* GameManager::_instance = nullptr;

GameManager* GameManager::Instance() { return _instance; }

void GameManager::OnChangeCore(States::Abstract_Core* next)
{
    if (next == core && core)
        return;
    if (core)
        core->Exit(this);
    core = next;
    if (core) {
        if (onStateEntered)
            onStateEntered(*core);
        core->Enter(this);
    }
}

eng::Sequence GameManager::DelayDefaultButton(float time)
{
    isTouch = false;
    for (eng::Button* b : m_MainButtons)
        if (b)
            b->interactable = false;
    co_await eng::seconds(time);
    for (eng::Button* b : m_MainButtons)
        if (b)
            b->interactable = true;
    isTouch = true;
}

void GameManager::EnableCoroutine(float time) { startSequence(DelayDefaultButton(time)); }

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
    if (m_ARPlaneManager)
        m_ARPlaneManager->setEnabled(false);
    if (m_ARRaycastManager)
        m_ARRaycastManager->setEnabled(false);
    isSettingMute = true;
    OnChangeCore(States::Abstract_Splash::Instance(this));
}

void GameManager::onUpdate()
{
    const eng::Input& in = scene().input();
    if (in.platform() == eng::RuntimePlatform::Android && in.backHeld()) {
        for (eng::Camera* cam : {particleCam, particleCam02})
            if (cam)
                cam->object().hide();
        if (core == States::Abstract_Main::Instance(this))
            if (eng::SceneObject* visual = At(uiManager->mainUI->obj, 0))
                visual->hide();
        if (eng::SceneObject* pop = At(uiManager->mainUI->obj, 4))
            pop->show();
    }
    if (core)
        core->Stay(this);
}

const eng::ClassInfo& GameManager::staticClass()
{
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
            .op("OnChangeCore", &GameManager::OnChangeCore)
            .op("DelayDefaultButton", &GameManager::DelayDefaultButton)
            .op("EnableCoroutine", &GameManager::EnableCoroutine)
            .build();
    return info;
}
