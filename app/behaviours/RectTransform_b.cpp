#include "app/behaviours/RectTransform_b.h"

#include "engine/scene/SceneObject.h"
#include "engine/ui/Ui.h"

void RectTransform_b::onStart() { startSequence(Intro()); }

eng::Sequence RectTransform_b::Intro()
{
    co_await eng::seconds(1.0);
    eng::UIRect* rect = object().uiRect();
    if (!rect)
        co_return;
    // At once, not animated; size offsets and pivot stay as the scene gave them.
    rect->anchoredPosition = {1, 1};
    rect->anchorMax = {1, 1};
    rect->anchorMin = {0, 1};
}

const eng::ClassInfo& RectTransform_b::staticClass()
{
    static const eng::ClassInfo info =
        eng::ClassBuilder<RectTransform_b>("RectTransform_b", &eng::Behaviour::staticClass()).creatable().build();
    return info;
}
