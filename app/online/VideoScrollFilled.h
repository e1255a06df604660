#pragma once
// Shows the play position of one video player on a scroll bar (its value) and an image (its
// fill), and lets the user drag the bar to seek: while the finger is down the bar follows the
// finger, on release the player jumps there. Only a prepared player is followed or sought.
// A scene behaviour on the streaming screen's progress bar; main thread only.
#include "engine/media/VideoPlayer.h"
#include "engine/scene/Component.h"
#include "engine/ui/Ui.h"

class VideoScrollFilled final : public eng::Behaviour {
    MV_OBJECT(VideoScrollFilled)
public:
    eng::VideoPlayer* m_EventSource = nullptr;
    eng::Scrollbar* m_Scrollbar = nullptr;
    eng::Image* m_FilledImage = nullptr;
    float currentValue = 0; // the fraction the per-frame step last wrote to the bar
    bool m_IsDrag = false;

    // Bound in the scene to the bar's drag and release lists. The engine's lists pass no
    // event data (these handlers would not read it anyway).
    void OnDrag();
    void OnPointerUp();
    void OnSliderChange();

protected:
    void onShown() override;
    void onUpdate() override;

private:
    bool Prepared() const { return m_EventSource && m_EventSource->isPrepared(); }
    void FillFromBar();
};
