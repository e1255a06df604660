/*
 * Runs the AR photo screen as a state and moves it between placing a frame and having it placed.
 * While e_PhotoState is WAIT, Stay calls WaitPhoto, which casts a ray from the screen's centre,
 * keeps the hit in hitPose and then reads the pointer. m_IsPanel separates the phases: while
 * false, the indicator follows the hit and a tap places the frame; while true, a press only starts
 * a swipe. ReturnButton goes back to placing, and ExitButton starts WaitExit, which hands over to
 * the menu after a delay.
 */
#include "app/photo/Abstract_Photo.h"

#include "app/core/GameManager.h"
#include "app/core/ParticleManager.h"
#include "app/core/SoundManager.h"
#include "app/photo/PhotoView.h"
#include "app/photo/ScrollbarContent.h"
#include "app/scan/DynamicImageLibrary.h"
#include "app/screens/Abstract_Main.h"
#include "engine/scene/Animator.h"
#include "engine/scene/Scene.h"
#include "engine/ui/EventSystem.h"

#include <cmath>
#include <fmt/format.h>

namespace States {


namespace {

namespace V = PhotoView;
// An element that this screen starts to index belongs in this list too, or the check at scene load
// does not cover it. The four frame entries are buttons 2 to 5, as FrameButton adds 2 to the frame
// number.
constexpr ViewSlot kPhotoSlots[] = {
    V::DonePanel, V::PlacedControls, V::PlacingControls, V::Guide,
    V::Exit, V::Done, V::FrameButton(0), V::FrameButton(1), V::FrameButton(2), V::FrameButton(3), V::PlaceAgain,
};
constexpr ViewNeeds kNeeds[] = {{"Abstract_Photo", &UIManager::arPhotoUI, kPhotoSlots}};

} // namespace

std::span<const ViewNeeds> Abstract_Photo::viewNeeds() { return kNeeds; }


// The frames are the children of the plane prefab's first child, in carousel order. Null when the
// prefab or that holder is missing, so callers have to test the result before using it.
eng::SceneObject* Abstract_Photo::frame(int i) const
{
    eng::SceneObject* prefab = gameManager->m_PlanePrefab;
    eng::SceneObject* holder = prefab ? prefab->child(0) : nullptr;
    return holder ? holder->child(static_cast<std::size_t>(i)) : nullptr;
}

void Abstract_Photo::setAllFrames(bool shown)
{
    eng::SceneObject* prefab = gameManager->m_PlanePrefab;
    if (eng::SceneObject* holder = prefab ? prefab->child(0) : nullptr)
        for (std::size_t i = 0; i < holder->childCount(); ++i)
            holder->child(i)->setShown(shown);
}

// Switches only the planes tracked at this moment; one detected later is not touched by this call.
void Abstract_Photo::setAllPlanes(bool shown)
{
    if (eng::ArPlaneManager* planes = gameManager->m_ARPlaneManager)
        for (eng::SceneObject* p : planes->trackables())
            p->setShown(shown);
}

// Puts the view and the AR managers into the placing phase. It does not reset m_IsPanel or the
// placed and placing controls: Exit leaves those ready for the next entry.
void Abstract_Photo::Enter(GameManager*)
{
    GameManager* host = gameManager;
    ui = host->uiManager->arPhotoUI;
    ui->Show();
    e_PhotoState = PhotoState::WAIT;
    if (host->m_DynamicImageLibrary)
        host->m_DynamicImageLibrary->object().hide();
    if (host->m_ARPlaneManager)
        host->m_ARPlaneManager->setEnabled(true);
    if (host->m_ARRaycastManager)
        host->m_ARRaycastManager->setEnabled(true);
    if (eng::SceneObject* guide = At(ui, PhotoView::Guide))
        guide->show();
    setAllPlanes(true);
    if (eng::SceneObject* done = At(ui, PhotoView::DonePanel))
        done->hide();
    // The first tap shows whatever m_FrameContainer points to, so it has to be set before
    // WaitPhoto can run.
    host->m_FrameContainer = frame(0);
    SetButtonListener();
}

void Abstract_Photo::SetButtonListener()
{
    // Bound once: adding them on every entry would run a handler once per entry so far.
    if (m_boundTo == ui)
        return;
    // Remembers the view rather than a plain flag, so a different view object would get its own
    // handlers.
    m_boundTo = ui;
    // A button the view lacks is skipped, and the others are still bound.
    auto bind = [this](BtnIndex i, std::function<void()> handler) {
        if (eng::Button* b = At(ui, i))
            b->onClick.addListener(std::move(handler));
    };
    bind(PhotoView::Exit, [this] { ExitButton(); });
    bind(PhotoView::Done, [this] { CompleteButton(); });
    // The frame number is captured by value, so each handler keeps its own: button 2 selects frame
    // 0 and button 5 selects frame 3.
    for (std::size_t i = 0; i < PhotoView::kFrameCount; ++i)
        bind(PhotoView::FrameButton(i), [this, i] { SelectedPhotoFrame(static_cast<int>(i)); });
    bind(PhotoView::PlaceAgain, [this] { ReturnButton(); });
}

void Abstract_Photo::Stay(GameManager*)
{
    GameManager* host = gameManager;
    if (host->scene().input().pointerDown() && host->soundManager)
        host->soundManager->OnClickSound(0);
    // Checked every frame, so the image tracker is hidden again even if something shows it while
    // this screen is active.
    if (host->m_DynamicImageLibrary && host->m_DynamicImageLibrary->object().isShown())
        host->m_DynamicImageLibrary->object().hide();
    if (e_PhotoState == PhotoState::WAIT)
        WaitPhoto();
}

// One frame of the screen: aim first, then the pointer. The order matters because a tap places the
// frame from hitPose, which the ray has just refreshed. A press, a hold and a release are handled
// in that order, and the first two return early. A pointer over the UI takes part in none of them.
void Abstract_Photo::WaitPhoto()
{
    GameManager* host = gameManager;
    const eng::Input& in = host->scene().input();
    eng::Camera* cam = host->mainCam;
    if (!cam)
        return;
    // Viewport coordinates run from 0 to 1, so 0.5, 0.5 is the middle: on a 1080 by 1920 screen
    // the ray starts at pixel 540, 960.
    const eng::Vec3 centre = cam->viewportToScreenPoint({0.5f, 0.5f, 0});
    if (host->m_ARRaycastManager)
        host->m_ARRaycastManager->raycast({centre.x, centre.y}, hits);
    else
        hits.clear();
    if (!hits.empty()) {
        // Kept across frames without a hit, so a tap then uses the last surface point found.
        hitPose = hits.front().pose;
        // Once a frame is placed the guide and the indicator are left alone, even if the ray still
        // reports hits.
        if (!m_IsPanel) {
            if (eng::SceneObject* guide = At(ui, PhotoView::Guide))
                guide->hide();
            if (!host->m_Indicator->isShown())
                host->m_Indicator->show();
            host->m_Indicator->setPosition(hitPose.position);
            LookAtTargetWithAxisY(host->m_Indicator);
        }
    }
    const eng::Vec2 pointer = in.pointerPosition();
    const eng::Vec3 touch{pointer.x, pointer.y, 0};
    if (in.pointerDown() && !IsPointerOverUIObject(pointer)) {
        // With a frame already placed, a press only sets the point the swipe is measured from; it
        // does not move the frame.
        if (m_IsPanel) {
            prevPos = touch;
            return;
        }
        m_IsPanel = true;
        // Unit direction from the camera through the hit, used to push the frame further along the
        // line of sight. With the camera at (0, 1.5, 0) and the hit at (0, 0, 2), d is (0, -0.6,
        // 0.8) and the frame goes to (0, -2.4, 5.2).
        const eng::Vec3 d = eng::normalize(hitPose.position - cam->object().position());
        host->m_Indicator->hide();
        if (host->m_FrameContainer)
            host->m_FrameContainer->show();
        // Detection and ray casts stop once the frame is down; ReturnButton switches both back on.
        if (host->m_ARPlaneManager)
            host->m_ARPlaneManager->setEnabled(false);
        if (host->m_ARRaycastManager)
            host->m_ARRaycastManager->setEnabled(false);
        if (host->m_PlanePrefab) {
            host->m_PlanePrefab->setPosition(hitPose.position + d * 4.0f);
            // Runs after the move because the look-at point is computed from the target's own
            // position.
            LookAtTargetWithAxisY(host->m_PlanePrefab);
        }
        if (eng::SceneObject* placed = At(ui, PhotoView::PlacedControls))
            placed->show();
        if (eng::SceneObject* placing = At(ui, PhotoView::PlacingControls))
            placing->hide();
        setAllPlanes(false);
        // The finger that placed the frame measures from here, so the frame does not spin
        // away under it; only a deliberate swipe of this same hold turns it.
        prevPos = touch;
        return;
    }
    if (in.pointerHeld() && !IsPointerOverUIObject(pointer)) {
        currPos = touch;
        if (!host->m_PlanePrefab)
            return;
        ScrollbarContent* carousel = host->m_ScrollbarContent;
        if (carousel) {
            const int f = static_cast<int>(carousel->e_FrameScroll);
            host->scene().log().write(f >= 0 && f <= 3 ? fmt::format("FRAME{}", f) : std::to_string(f));
        }
        if (carousel && carousel->m_IsRotation) {
            // Measured from where the press began, not from the previous frame, so the frame keeps
            // turning for as long as the finger stays to one side. With a press at x 400, a finger
            // at 420 does nothing, while one at 440 gives -150 degrees per second, or -2.5 degrees
            // in a frame of 1/60 s.
            const float dx = currPos.x - prevPos.x;
            float rate = 0;
            if (dx >= kTurnThresholdPixels)
                rate = -kTurnDegreesPerSecond;
            else if (dx <= -kTurnThresholdPixels)
                rate = kTurnDegreesPerSecond;
            if (rate != 0)
                host->m_PlanePrefab->rotateSelf({0, 1, 0}, rate * static_cast<float>(host->scene().deltaTime()));
        }
        return;
    }
    if (in.pointerUp() && !IsPointerOverUIObject(pointer)) {
        prevPos = {};
        currPos = {};
    }
}

// Copies the camera's heading, not its tilt: the target first takes the camera's full orientation,
// then keeps only the local y angle. Looking along the camera's forward axis, rather than at the
// camera, makes the result independent of where the target stands.
void Abstract_Photo::LookAtTargetWithAxisY(eng::SceneObject* target)
{
    eng::Camera* cam = gameManager->mainCam;
    if (!target || !cam)
        return;
    const eng::Quat r = cam->object().rotation();
    target->lookAt(target->position() + r * eng::Vec3{0, 0, 1}, r * eng::Vec3{0, 1, 0});
    target->setLocalEuler({0, target->localEuler().y, 0});
}

// True as soon as one of three checks says so: an object is selected in the event system, a
// current touch is over the UI, or the given position is. The touch check covers all fingers, so
// one resting on a button also blocks a tap made elsewhere with another.
bool Abstract_Photo::IsPointerOverUIObject(eng::Vec2 position)
{
    if (!gameManager)
        return false;
    eng::EventSystem& events = gameManager->scene().eventSystem();
    if (events.selected())
        return true;
    for (const eng::Touch& t : gameManager->scene().input().touches())
        if (events.isTouchOverUI(t.fingerId))
            return true;
    return events.isPointerOverUI(position);
}

// Undoes what the screen changed on the shared objects, whichever phase it was left in. The
// carousel, the frame container and the controls all return to frame 0 and placing, which Enter
// relies on.
void Abstract_Photo::Exit(GameManager*)
{
    GameManager* host = gameManager;
    host->startSequence(host->DelayDefaultButton(3.0f));
    if (host->m_ARPlaneManager)
        host->m_ARPlaneManager->setEnabled(false);
    if (host->m_ARRaycastManager)
        host->m_ARRaycastManager->setEnabled(false);
    if (ScrollbarContent* carousel = host->m_ScrollbarContent) {
        carousel->m_IsFrame = false;
        carousel->e_FrameScroll = ScrollbarContent::FrameScroll::FRAME0;
    }
    // Parked far above the scene rather than hidden; WaitPhoto sets its position again at the next
    // hit.
    host->m_Indicator->setPosition({0, 10000, 0});
    setAllPlanes(false);
    m_IsPanel = false;
    setAllFrames(false);
    host->m_FrameContainer = frame(0);
    if (eng::SceneObject* done = At(ui, PhotoView::DonePanel))
        done->hide();
    if (eng::SceneObject* placed = At(ui, PhotoView::PlacedControls))
        placed->hide();
    if (eng::SceneObject* placing = At(ui, PhotoView::PlacingControls))
        placing->show();
    ui->Hide();
}

void Abstract_Photo::ExitButton()
{
    GameManager* host = gameManager;
    // Ends a WaitExit still pending on the view, so pressing exit twice within 1.1 s changes the
    // screen once, counted from the last press.
    ui->stopAllSequences();
    Abstract_Main* menu = Abstract_Main::Instance(host);
    menu->coverState = Abstract_Main::CoverState::DEFAULT;
    menu->SetTextColor(0);
    host->m_Indicator->show();
    host->m_Indicator->setPosition({0, 10000, 0});
    if (host->soundManager)
        host->soundManager->OnClickSound(4);
    host->m_ParticleManager->startSequence(host->m_ParticleManager->WaitParticleOnOff(true, 1.3f));
    ui->startSequence(WaitExit(1.1f, menu));
}

// The transition object is shown first and the state changes only after the wait.
eng::Sequence Abstract_Photo::WaitExit(float seconds, Abstract_Core* next)
{
    GameManager* host = gameManager;
    host->m_EnterAnim->show();
    co_await eng::seconds(seconds);
    host->OnChangeCore(next);
}

// The panel is shown before its animator gets the trigger; without an animator it simply appears.
void Abstract_Photo::CompleteButton()
{
    if (eng::SceneObject* done = At(ui, PhotoView::DonePanel)) {
        done->show();
        if (auto* anim = done->get<eng::Animator>())
            anim->SetTrigger("Done");
    }
}

// Reverses the placing step of WaitPhoto. Clearing m_IsPanel lets the indicator follow hits again
// and makes the next tap place a frame. m_FrameContainer is not reset here, unlike in Exit.
void Abstract_Photo::ReturnButton()
{
    GameManager* host = gameManager;
    m_IsPanel = false;
    host->m_Indicator->show();
    if (host->m_ARPlaneManager)
        host->m_ARPlaneManager->setEnabled(true);
    if (host->m_ARRaycastManager)
        host->m_ARRaycastManager->setEnabled(true);
    setAllFrames(false);
    setAllPlanes(true);
    if (eng::SceneObject* placed = At(ui, PhotoView::PlacedControls))
        placed->hide();
    if (eng::SceneObject* placing = At(ui, PhotoView::PlacingControls))
        placing->show();
}

void Abstract_Photo::SelectedPhotoFrame(int index)
{
    if (gameManager->m_ScrollbarContent)
        gameManager->m_ScrollbarContent->ChangeFrame(index);
}

// Turns the placed frame back to the camera's heading, but only while the carousel does not allow
// swipe rotation, so it does not override a turn made by hand.
void Abstract_Photo::FrameFixedRotation()
{
    if (gameManager->m_ScrollbarContent && !gameManager->m_ScrollbarContent->m_IsRotation)
        LookAtTargetWithAxisY(gameManager->m_PlanePrefab);
}

// Built once, on the first call. The strings are the names under which fields and operations are
// registered, so renaming a member does not change them; hits is exposed only as its count.
const eng::ClassInfo& Abstract_Photo::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<Abstract_Photo>("Abstract_Photo", &Abstract_Core::staticClass())
                                           .state("e_PhotoState", &Abstract_Photo::e_PhotoState)
                                           .state("ui", &Abstract_Photo::ui)
                                           .state("prevPos", &Abstract_Photo::prevPos)
                                           .state("currPos", &Abstract_Photo::currPos)
                                           .state("hitPose", &Abstract_Photo::hitPose)
                                           .state("m_IsPanel", &Abstract_Photo::m_IsPanel)
                                           .property<int>("hits", [](const Abstract_Photo& p) { return int(p.hits.size()); }, nullptr)
                                           .op("ExitButton", &Abstract_Photo::ExitButton)
                                           .op("CompleteButton", &Abstract_Photo::CompleteButton)
                                           .op("ReturnButton", &Abstract_Photo::ReturnButton)
                                           .op("SelectedPhotoFrame", &Abstract_Photo::SelectedPhotoFrame)
                                           .op("FrameFixedRotation", &Abstract_Photo::FrameFixedRotation)
                                           .build();
    return info;
}

} // namespace States
