#pragma once
// The AR photo screen: a placement indicator follows the detected plane under the screen's
// centre; a tap outside the UI places the photo frame 4 units beyond that point, upright and
// turned to the camera's heading; a held swipe turns frames 0 and 1. Main thread only.
#include "app/core/Abstract_Core.h"
#include "engine/ar/ArComponents.h"
#include "engine/math/Math.h"
#include "engine/scene/Sequence.h"

#include <span>
#include <vector>

class UITemplate;
struct ViewNeeds;

namespace eng {
class SceneObject;
}

namespace States {

class Abstract_Photo final : public Abstract_Core {
    MV_OBJECT(Abstract_Photo)
    MV_SCREEN_STATE(Abstract_Photo)
public:
    enum class PhotoState { WAIT = 0, LOAD = 1 };


    void Enter(GameManager* host) override;
    void Stay(GameManager* host) override;
    void Exit(GameManager* host) override;

    void WaitPhoto();
    void ExitButton();
    void CompleteButton();
    void ReturnButton();
    void SelectedPhotoFrame(int index);
    eng::Sequence WaitExit(float seconds, Abstract_Core* next);
    void FrameFixedRotation();
    void LookAtTargetWithAxisY(eng::SceneObject* target);
    static bool IsPointerOverUIObject(eng::Vec2 position);

    // The view elements this screen indexes (checked when the scene loads).
    static std::span<const ViewNeeds> viewNeeds();

    PhotoState e_PhotoState = PhotoState::WAIT;
    UITemplate* ui = nullptr;
    std::vector<eng::ArRaycastHit> hits;
    eng::Vec3 prevPos;
    eng::Vec3 currPos;
    eng::Pose hitPose{{0, 0, 0}, {0, 0, 0, 0}};
    bool m_IsPanel = false;

    // Turning speed of a held swipe, and how far the finger must be to one side to turn.
    static constexpr float kTurnDegreesPerSecond = 150.0f;
    static constexpr float kTurnThresholdPixels = 30.0f;

private:
    void SetButtonListener();
    void setAllFrames(bool shown);
    void setAllPlanes(bool shown);
    eng::SceneObject* frame(int i) const;
    Abstract_Core* core = nullptr;
    UITemplate* m_boundTo = nullptr; // handlers are added once per view
};

} // namespace States

MV_ENUM_NAMES(States::Abstract_Photo::PhotoState, "WAIT", "LOAD");
