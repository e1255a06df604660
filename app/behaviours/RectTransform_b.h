#pragma once
// Re-anchors its own UI element to the top edge of its parent one second after the element
// first starts, so that an intro element ends up stretched along the parent's width.
// A scene behaviour on a UI object; main thread only.
#include "engine/scene/Component.h"
#include "engine/scene/Sequence.h"

class RectTransform_b final : public eng::Behaviour {
    MV_OBJECT(RectTransform_b)
public:
    // Runs once per life of the behaviour; hiding the element before it ends cancels it.
    eng::Sequence Intro();

protected:
    void onStart() override;
};
