#pragma once
// Turns a scroll bar into a volume control for two audio sources: the bar's value is the
// volume, an image's fill mirrors it and an icon shows a muted or a sounding picture.
// The settings view carries one on its volume bar, and the host's sound toggle sets the same
// bar and reads the same fields. A scene behaviour; main thread only.
#include "engine/media/Audio.h"
#include "engine/scene/Component.h"
#include "engine/ui/Ui.h"

#include <vector>

class ScrollFilled final : public eng::Behaviour {
    MV_OBJECT(ScrollFilled)
public:
    eng::AudioSource* m_EventgSource = nullptr;
    eng::AudioSource* m_EventgSource02 = nullptr;
    eng::Scrollbar* m_Scrollbar = nullptr;
    eng::Image* m_FilledImage = nullptr;
    eng::Image* audioImage = nullptr;
    // Element 0 is shown at volume 0, element 1 at any other volume.
    std::vector<eng::Sprite*> audioSprite;

    // Bound in the scene to the bar's onDrag list. The engine's drag list passes no event
    // data (the handler would not read it anyway).
    void OnDrag();

protected:
    void onStart() override;

private:
    void ApplyLevel();
};
