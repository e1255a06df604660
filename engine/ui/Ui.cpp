/*
 * Works out where UI rectangles lie and maps scroll bar values to screen points and back.
 * canvasRect climbs the parents, and rectIn resolves the anchors at each level in canvas units;
 * screenRect then scales the result to pixels. Nothing is cached, so a changed anchor, size or
 * screen counts at the next call.
 */
#include "engine/ui/Ui.h"

#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <algorithm>
#include <atomic>

namespace eng {

std::uint64_t newTextureVersion()
{
    static std::atomic<std::uint64_t> last{0};
    // The atomic increment gives each caller its own number, starting at 1.
    return ++last;
}

// Only the width counts: a screen 540 pixels wide with a reference of 1080 gives 0.5. A reference
// width of 0 or less gives 1.
float Canvas::scale() const
{
    return referenceResolution.x > 0 ? static_cast<float>(scene().screenWidth()) / referenceResolution.x : 1.0f;
}

Canvas* UIRect::canvas() const
{
    for (SceneObject* o = &object(); o; o = o->parent())
        if (auto* c = o->get<Canvas>())
            return c;
    return nullptr;
}

Rect UIRect::canvasRect() const
{
    // An object that holds a canvas fills the screen whatever its anchors say.
    if (auto* c = object().get<Canvas>()) {
        const float s = c->scale();
        return {0, 0, scene().screenWidth() / s, scene().screenHeight() / s};
    }
    SceneObject* parent = object().parent();
    if (parent && parent->uiRect())
        return rectIn(parent->uiRect()->canvasRect());
    // Without a parent rectangle, the whole screen in canvas units serves as the parent.
    const Canvas* c = canvas();
    const float s = c ? c->scale() : 1.0f;
    return rectIn({0, 0, scene().screenWidth() / s, scene().screenHeight() / s});
}

// The size is the anchor span plus sizeDelta, and the pivot point sits in that span, moved by
// anchoredPosition. In a parent 1000 wide at x = 0, with anchors and pivot at 0.5, sizeDelta 100
// and anchoredPosition 10, the pivot is at 510 and the left edge at 460.
Rect UIRect::rectIn(const Rect& p) const
{
    const float ax0 = p.x + anchorMin.x * p.w, ay0 = p.y + anchorMin.y * p.h;
    const float ax1 = p.x + anchorMax.x * p.w, ay1 = p.y + anchorMax.y * p.h;
    const float w = (ax1 - ax0) + sizeDelta.x, h = (ay1 - ay0) + sizeDelta.y;
    const float px = ax0 + (ax1 - ax0) * pivot.x + anchoredPosition.x;
    const float py = ay0 + (ay1 - ay0) * pivot.y + anchoredPosition.y;
    return {px - w * pivot.x, py - h * pivot.y, w, h};
}

Rect UIRect::screenRect() const
{
    Rect r = object().get<Canvas>() ? Rect{0, 0, float(scene().screenWidth()), float(scene().screenHeight())} : canvasRect();
    if (object().get<Canvas>())
        return r;
    const Canvas* c = canvas();
    const float s = c ? c->scale() : 1.0f;
    return {r.x * s, r.y * s, r.w * s, r.h * s};
}

Vec2 UIRect::pivotScreen() const
{
    const Rect r = screenRect();
    return {r.x + r.w * pivot.x, r.y + r.h * pivot.y};
}

void UIRect::setPivotScreen(Vec2 p)
{
    const Canvas* c = canvas();
    const float s = c ? c->scale() : 1.0f;
    const Vec2 now = pivotScreen();
    // The distance is in pixels but anchoredPosition is in canvas units: at scale 0.5, a move of
    // 10 pixels adds 20.
    anchoredPosition = anchoredPosition + (p - now) * (1.0f / s);
}

void Button::click()
{
    // Checked at the click itself, as a queued button may have been hidden or disabled since.
    if (!isActive() || !interactable)
        return;
    onClick.invoke(scene());
}

void Scrollbar::setValue(float v) { value = std::clamp(v, 0.0f, 1.0f); }

// Measures by the handle's centre, which starts half a handle into the track. On a track 100 long
// from 0 with size 0.2, it travels from 10 to 90, so 50 gives 0.5. The result is not clamped: 0
// gives -0.125, and setValue limits it later.
float Scrollbar::valueAt(Vec2 p) const
{
    const UIRect* r = object().uiRect();
    if (!r)
        return value;
    const Rect rect = r->screenRect();
    const bool horizontal = direction == Direction::LeftToRight;
    const float len = horizontal ? rect.w : rect.h;
    const float start = (horizontal ? rect.x : rect.y) + len * size * 0.5f;
    const float usable = len * (1 - size);
    // A handle as long as the track has no room to move, and the division below would fail.
    if (usable <= 0)
        return value;
    return ((horizontal ? p.x : p.y) - start) / usable;
}

Vec2 Scrollbar::pointOf(float v) const
{
    const UIRect* r = object().uiRect();
    if (!r)
        return {};
    const Rect rect = r->screenRect();
    const bool horizontal = direction == Direction::LeftToRight;
    const float len = horizontal ? rect.w : rect.h;
    // The inverse of valueAt: on that same track, 0.5 gives 10 + 0.5 * 80 = 50.
    const float at = (horizontal ? rect.x : rect.y) + len * size * 0.5f + v * len * (1 - size);
    return horizontal ? Vec2{at, rect.center().y} : Vec2{rect.center().x, at};
}

} // namespace eng
