#pragma once
// The main menu, the hub of the app: five entries with a gliding highlight, the live and
// settings panels inside its view, and the 1.1 s transitions into the photo, scan and
// streaming screens. A screen state owned by no one (created on first use, kept for the
// run); main thread only.
#include "app/core/Abstract_Core.h"
#include "engine/math/Math.h"
#include "engine/scene/Sequence.h"

#include <span>
#include <string>

class UITemplate;
struct ViewNeeds;

namespace States {

class Abstract_Main final : public Abstract_Core {
    MV_OBJECT(Abstract_Main)
    MV_SCREEN_STATE(Abstract_Main)
public:
    enum class CoverState { DEFAULT = 0, PHOTO = 1, SCAN = 2, LIVE = 3, SETTINGS = 4 };


    void Enter(GameManager* host) override;
    void Stay(GameManager* host) override;
    void Exit(GameManager* host) override;

    // Highlights menu entry idx (0 to 4); the scan entry always stays white.
    void SetTextColor(int idx);

    void DefaultButton();
    void UploadStreammingButton();

    // The view elements this screen indexes (checked when the scene loads).
    static std::span<const ViewNeeds> viewNeeds();

private:
    Abstract_Core* core = nullptr;
    UITemplate* ui = nullptr;

public:
    CoverState coverState = CoverState::DEFAULT;
    eng::Color _color;
    bool isCover = false;

private:
    bool isFirst = true;
    UITemplate* m_boundTo = nullptr; // the view whose buttons carry the handlers (bound once)

    void ARPhotoButton();
    void ARScanButton();
    void WebButton();
    void SettingsButton();
    void BackgroundButton();
    void SetButtonListener();

    eng::Sequence ExitAnimation(int animNum, float time, std::string animName, Abstract_Core* core);
    eng::Sequence WaitAnimation(float time, Abstract_Core* core, bool show);

    // The main view, also before the first entry (host actions may reset the highlight early).
    UITemplate* View() const;
    // The steps every way into a mode shares: 3 s lock, panels closed, transition shown,
    // ambient cameras off after 0.3 s.
    void BeginLeave();
};

} // namespace States

MV_ENUM_NAMES(States::Abstract_Main::CoverState, "DEFAULT", "PHOTO", "SCAN", "LIVE", "SETTINGS");
