#pragma once
// The frame carousel: a strip of four frame thumbnails on a scroll bar. A release picks the
// frame nearest by fixed ranges and the bar eases to it; the frame buttons choose one
// directly and the bar eases and snaps. A scene behaviour on the photo view; main thread only.
#include "engine/scene/Component.h"
#include "engine/ui/Ui.h"

class GameManager;

class ScrollbarContent final : public eng::Behaviour {
    MV_OBJECT(ScrollbarContent)
public:
    enum class FrameScroll { FRAME0 = 0, FRAME1 = 1, FRAME2 = 2, FRAME3 = 3 };

    GameManager* m_GameManager = nullptr;
    FrameScroll e_FrameScroll = FrameScroll::FRAME0;
    eng::Scrollbar* m_Scrollbar = nullptr;
    float scrollValue = 0;
    bool m_IsFrame = false;
    bool m_IsRotation = false;

    void ChangeFrame(int index);
    void OnClearScroll();

    // Per frame: the fraction of the remaining distance the bar covers.
    static constexpr float kEase = 0.3f;

protected:
    void onShown() override;
    void onUpdate() override;

private:
    void hideAllFrames();
    eng::SceneObject* frameObject(int i) const;
};

MV_ENUM_NAMES(ScrollbarContent::FrameScroll, "FRAME0", "FRAME1", "FRAME2", "FRAME3");
