/*
 * Turns the pointer state into presses, drags and clicks on UI controls. Each process call first
 * runs the queued clicks, then handles a press, a hold or a release. Hit tests read drawList
 * backwards, so what is drawn last is hit first. The control found at the press stays in m_pressed
 * until the release, which decides whether it was a click.
 */
#include "engine/ui/EventSystem.h"

#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Ui.h"

#include <algorithm>

namespace eng {

std::vector<Graphic*> EventSystem::drawList() const
{
    std::vector<std::pair<Canvas*, std::vector<Graphic*>>> canvases;
    std::function<void(SceneObject&, std::vector<Graphic*>&)> collect = [&](SceneObject& o, std::vector<Graphic*>& out) {
        if (!o.isShown())
            return;
        for (const auto& c : o.components())
            if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->enabled())
                out.push_back(g);
        for (std::size_t i = 0; i < o.childCount(); ++i)
            collect(*o.child(i), out);
    };
    // Stops at the outermost canvas of a branch: graphics under a nested canvas join the outer
    // one's list, and the nested sort order plays no part. A hidden object cuts off its whole
    // subtree.
    std::function<void(SceneObject&)> findCanvases = [&](SceneObject& o) {
        if (!o.isShown())
            return;
        if (auto* c = o.get<Canvas>()) {
            canvases.push_back({c, {}});
            collect(o, canvases.back().second);
            return;
        }
        for (std::size_t i = 0; i < o.childCount(); ++i)
            findCanvases(*o.child(i));
    };
    findCanvases(m_scene.root());
    // Stable, so canvases of equal order keep their hierarchy order: orders 1, 0, 1 draw as
    // second, first, third.
    std::stable_sort(canvases.begin(), canvases.end(), [](const auto& a, const auto& b) { return a.first->sortOrder < b.first->sortOrder; });
    std::vector<Graphic*> out;
    for (auto& [c, gs] : canvases)
        out.insert(out.end(), gs.begin(), gs.end());
    return out;
}

std::vector<Graphic*> EventSystem::raycastAll(Vec2 p) const
{
    std::vector<Graphic*> hits;
    const auto list = drawList();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        Graphic* g = *it;
        const UIRect* r = g->object().uiRect();
        if (g->raycastTarget && r && r->screenRect().contains(p))
            hits.push_back(g);
    }
    return hits;
}

bool EventSystem::isTouchOverUI(int fingerId) const
{
    for (const Touch& t : m_scene.input().touches())
        if (t.fingerId == fingerId)
            return isPointerOverUI(t.position);
    return false;
}

// Only the topmost graphic counts, and the search climbs from it through its parents, so a label
// inside a button finds the button. A graphic with no control above it blocks whatever lies
// underneath.
Selectable* EventSystem::handlerAt(Vec2 p) const
{
    const auto hits = raycastAll(p);
    if (hits.empty())
        return nullptr;
    for (SceneObject* o = &hits.front()->object(); o; o = o->parent())
        for (const auto& c : o->components())
            if (auto* s = dynamic_cast<Selectable*>(c.get()); s && s->enabled())
                return s;
    return nullptr;
}

void EventSystem::process()
{
    // The queue is emptied before any click runs, so a click queued by a handler waits for the
    // next call.
    const auto queued = std::move(m_queuedClicks);
    m_queuedClicks.clear();
    for (Button* b : queued)
        b->click();

    const Input& in = m_scene.input();
    const Vec2 p = in.pointerPosition();
    if (in.pointerDown()) {
        Selectable* h = handlerAt(p);
        m_pressed = h;
        // A press on empty space or on a control that is not interactable clears the selection.
        m_selected = h && h->interactable ? h : nullptr;
        m_dragging = nullptr;
        if (auto* bar = dynamic_cast<Scrollbar*>(h); bar && bar->interactable) {
            m_dragging = bar;
            // Remembers where the handle was gripped, so that it does not jump to the pointer.
            // Gripped at 0.6 with value 0.5, the offset is 0.1, and moving to 0.7 sets 0.6.
            m_dragOffset = bar->valueAt(p) - bar->value;
        }
        m_lastPointer = p;
    } else if (in.pointerHeld()) {
        if (m_dragging && !(p == m_lastPointer)) {
            m_dragging->setValue(m_dragging->valueAt(p) - m_dragOffset);
            m_dragging->onDrag.invoke(m_scene);
        }
        m_lastPointer = p;
    } else if (in.pointerUp()) {
        if (Scrollbar* bar = m_dragging) {
            // Cleared before the event, so handlers run with the drag already over.
            m_dragging = nullptr;
            bar->onPointerUp.invoke(m_scene);
        }
        // Sliding off the button before the release cancels the click.
        if (auto* b = dynamic_cast<Button*>(m_pressed); b && handlerAt(p) == b)
            b->click();
        m_pressed = nullptr;
    }
}

} // namespace eng
