#pragma once
// Turns the frame's pointer into UI events (step 5): press, drag, release, click and the
// selected element, with hit tests against what is drawn on top. Owned by the scene;
// main thread only.
#include "engine/math/Math.h"

#include <vector>

namespace eng {

class Button;
class Graphic;
class Scene;
class Selectable;
class Scrollbar;

class EventSystem {
public:
    explicit EventSystem(Scene& scene) : m_scene(scene) {}

    void process();

    // Every raycast-target graphic under a screen point, topmost first.
    std::vector<Graphic*> raycastAll(Vec2 screen) const;
    bool isPointerOverUI(Vec2 screen) const { return !raycastAll(screen).empty(); }
    // Whether the touch with this finger id is over the UI.
    bool isTouchOverUI(int fingerId) const;

    Selectable* selected() const { return m_selected; }
    void setSelected(Selectable* s) { m_selected = s; }

    // Clicks the button in the next step 5 as if a finger were released over it.
    void queueClick(Button& b) { m_queuedClicks.push_back(&b); }

    // Graphics in draw order (canvases by sort order, then hierarchy order).
    std::vector<Graphic*> drawList() const;

private:
    Selectable* handlerAt(Vec2 screen) const;

    Scene& m_scene;
    Selectable* m_selected = nullptr;
    Selectable* m_pressed = nullptr;
    Scrollbar* m_dragging = nullptr;
    float m_dragOffset = 0;
    Vec2 m_lastPointer;
    std::vector<Button*> m_queuedClicks;
};

} // namespace eng
