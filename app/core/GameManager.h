#pragma once
// The application host: owns the screen flow (the current state and every change of it),
// the references the screens share, the per-frame loop that drives the current state, and
// the actions that the scene binds to controls (exits, pop-up, quit, links, sound toggle).
// One instance lives in the scene; main thread only.
#include "app/core/Abstract_Core.h"
#include "app/core/UITemplate.h"
#include "engine/ar/ArComponents.h"
#include "engine/media/VideoPlayer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Sequence.h"
#include "engine/ui/Ui.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

class DynamicImageLibrary;
class ParticleManager;
class ScreenShot_b;
class GlobalTImerChecker;
class HideWeb;
class SoundManager;
class ScrollbarContent;
struct ViewNeeds;

class GameManager final : public eng::Behaviour {
    MV_OBJECT(GameManager)
public:
    // Nothing in the app asks for it, so it stays empty.
    static GameManager* Instance();

private:
    static GameManager* _instance;
    States::Abstract_Core* core = nullptr;

public:
    UIManager* uiManager = nullptr;
    eng::SceneObject* arSessionOrigin = nullptr;
    eng::ArSession* m_ARSession = nullptr;
    eng::ArTrackedImageManager* m_TrackedImageManager = nullptr;
    eng::ArPlaneManager* m_ARPlaneManager = nullptr;
    eng::ArRaycastManager* m_ARRaycastManager = nullptr;
    DynamicImageLibrary* m_DynamicImageLibrary = nullptr;
    ParticleManager* m_ParticleManager = nullptr;
    ScreenShot_b* m_CameraEventManager = nullptr;
    GlobalTImerChecker* m_GlobalTimerCheck = nullptr;
    HideWeb* hideWeb = nullptr;
    SoundManager* soundManager = nullptr;
    ScrollbarContent* m_ScrollbarContent = nullptr;
    eng::SceneObject* m_Indicator = nullptr;
    eng::SceneObject* m_PlanePrefab = nullptr;
    eng::SceneObject* m_Background = nullptr;
    eng::SceneObject* m_EnterAnim = nullptr;
    eng::SceneObject* m_FrameContainer = nullptr;
    eng::Camera* mainCam = nullptr;
    eng::Camera* uiCam = nullptr;
    eng::Camera* particleCam = nullptr;
    eng::Camera* particleCam02 = nullptr;
    eng::Camera* particleCam03 = nullptr;
    eng::VideoPlayer* uploadVideo = nullptr;
    eng::VideoPlayer* tiketVideo = nullptr;
    eng::SceneObject* m_TouchObj = nullptr;
    std::vector<eng::SceneObject*> markerCameras;
    std::vector<eng::Button*> m_MainButtons;
    // A product page of the live-streaming service; the scene sets the real one.
    std::string webUrl = "https://live.moonvale.example/product/MV-AR-0001";
    bool isSplash = false;
    bool isTouch = true;

private:
    bool isSettingMute = true;

public:
    // The partner shop's product page, http://shopHost/shop/shopdetail.html?branduid=...:
    // configuration that the scene may set; each value is percent-encoded into the query.
    std::string shopHost = "shop.moonvale.example";
    std::string shopBrandUid = "3012745";
    std::string shopSort = "order";
    std::string shopXcode = "014";
    std::string shopMcode = "002";
    std::string shopGfdt = "bmp9W1Y=";

    // The only way to change the screen state; a change to the current state does nothing.
    void OnChangeCore(States::Abstract_Core* next);
    States::Abstract_Core* CurrentCore() const { return core; }

    // Button lock: m_MainButtons disabled and isTouch cleared for `time` seconds.
    eng::Sequence DelayDefaultButton(float time);
    void EnableCoroutine(float time);

    // Host actions that the scene binds to controls and event lists.
    void OnStreammingExit();
    void ExitPop();
    void ApplicationQuit();
    void OnWebButton();
    void OnWebSite();
    void MuteControl(bool isMute);
    void PopupButton();
    void SettingMuteControl();

    // The address OnWebSite opens, built from the shop fields; empty when shopHost is not a
    // host name.
    std::string ShopUrl() const;

    // The view elements the host's own steps and actions index (checked when the scene loads).
    static std::span<const ViewNeeds> viewNeeds();

    // Told each time a state is entered, just before its Enter runs (traces, tests).
    std::function<void(const States::Abstract_Core&)> onStateEntered;

private:
    // Return to the main menu from anywhere; no operation or scene binding reaches it.
    void ExitButton();
    eng::Sequence WaitExit(float time, States::Abstract_Core* core);
    eng::Sequence StreammingWaitExit(float time, States::Abstract_Core* core);

protected:
    void onCreated() override;
    void onStart() override;
    void onUpdate() override;
};
