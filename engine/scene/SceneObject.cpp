/*
 * Places scene objects in a tree, derives their visibility and world transforms, and copies whole
 * subtrees. World values are worked out on request by walking up the parents and are not cached,
 * so moving a parent moves its children at once. A change of visibility starts in setShown and
 * travels down through visibilityChanged. Copying takes two passes: cloneTree builds a detached
 * tree and a map from originals to copies, then instantiate copies the fields through that map and
 * attaches the result.
 */
#include "engine/scene/SceneObject.h"

#include "engine/scene/Component.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Ui.h"

#include <map>

namespace eng {

SceneObject::SceneObject(std::string name, Scene& scene) : m_name(std::move(name)), m_scene(&scene) {}

SceneObject::~SceneObject() = default;

bool SceneObject::isVisible() const
{
    for (const SceneObject* o = this; o; o = o->m_parent)
        if (!o->m_shown)
            return false;
    return true;
}

// Compares visibility before and after, because the own flag can change with no effect: under a
// hidden parent, show() sets the flag but runs no hooks.
void SceneObject::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    const bool wasVisible = isVisible();
    m_shown = shown;
    m_scene->activityChanged();
    const bool nowVisible = isVisible();
    if (wasVisible != nowVisible)
        visibilityChanged(nowVisible);
}

void SceneObject::visibilityChanged(bool visible)
{
    if (!m_scene->launched())
        return;
    // A hook may show or hide this object again; then the rest of this change is void.
    for (std::size_t i = 0; i < m_components.size(); ++i) {
        if (isVisible() != visible)
            return;
        Component& c = *m_components[i];
        if (c.enabled())
            c.activeChanged(visible);
    }
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        if (isVisible() != visible)
            return;
        // A child whose own flag is off is invisible before and after, so its subtree is skipped.
        if (m_children[i]->m_shown)
            m_children[i]->visibilityChanged(visible);
    }
}

// Takes ownership and runs no visibility hooks itself; instantiate does that after attaching. The
// returned reference outlives growth of the list, since each child has its own allocation.
SceneObject& SceneObject::addChild(std::unique_ptr<SceneObject> child)
{
    child->m_parent = this;
    m_children.push_back(std::move(child));
    m_scene->treeChanged();
    return *m_children.back();
}

SceneObject* SceneObject::findChild(std::string_view name) const
{
    for (const auto& c : m_children)
        if (c->m_name == name)
            return c.get();
    return nullptr;
}

// Scales, then rotates, then moves. With scale 2, no rotation and position (10,0,0), the local
// point (1,0,0) becomes (12,0,0).
Vec3 SceneObject::transformPoint(Vec3 local) const
{
    const Vec3 scaled{local.x * m_localScale.x, local.y * m_localScale.y, local.z * m_localScale.z};
    return position() + rotation() * scaled;
}

Vec3 SceneObject::position() const
{
    if (m_uiRect) {
        const Vec2 p = m_uiRect->pivotScreen();
        return {p.x, p.y, 0};
    }
    return m_parent ? m_parent->transformPoint(m_localPosition) : m_localPosition;
}

void SceneObject::setPosition(Vec3 p)
{
    if (m_uiRect) {
        m_uiRect->setPivotScreen({p.x, p.y});
        return;
    }
    if (!m_parent) {
        m_localPosition = p;
        return;
    }
    // Undoes transformPoint in reverse order: subtract the parent's position, unrotate, divide by
    // its scale. With an unrotated parent at x = 10 and scale 2, a target x of 14 gives local x 2.
    // An axis of scale 0 gets 0, which avoids the division.
    Vec3 local = m_parent->rotation().inverse() * (p - m_parent->position());
    const Vec3 s = m_parent->m_localScale;
    m_localPosition = {s.x != 0 ? local.x / s.x : 0, s.y != 0 ? local.y / s.y : 0, s.z != 0 ? local.z / s.z : 0};
}

Quat SceneObject::rotation() const { return m_parent ? normalize(m_parent->rotation() * m_localRotation) : m_localRotation; }

void SceneObject::setRotation(Quat q)
{
    // The inverse of the parent's world rotation turns the world value into a local one, so that
    // rotation() gives q back.
    m_localRotation = normalize(m_parent ? m_parent->rotation().inverse() * q : q);
}

void SceneObject::lookAt(Vec3 target, Vec3 upHint)
{
    const Vec3 dir = target - position();
    if (length(dir) < 1e-6f)
        return;
    setRotation(Quat::lookRotation(dir, upHint));
}

// The new turn is multiplied on the right, which makes the axis the object's own; on the left it
// would be the parent's.
void SceneObject::rotateSelf(Vec3 axis, float degrees) { m_localRotation = normalize(m_localRotation * Quat::angleAxis(degrees, axis)); }

Component& SceneObject::addComponent(std::unique_ptr<Component> component)
{
    component->m_object = this;
    // Caches the rectangle as a non-owning pointer. From then on position() and setPosition() go
    // through it instead of the local position.
    if (auto* r = dynamic_cast<UIRect*>(component.get()))
        m_uiRect = r;
    m_components.push_back(std::move(component));
    m_scene->treeChanged();
    return *m_components.back();
}

// Returns the first match in the order of adding; a component of a derived class matches too. Null
// when there is none.
Component* SceneObject::getComponent(const ClassInfo& type) const
{
    for (const auto& c : m_components)
        if (c->classInfo().isA(type))
            return c.get();
    return nullptr;
}

Object* SceneObject::as(const ClassInfo& want)
{
    if (classInfo().isA(want))
        return this;
    return getComponent(want);
}

std::string SceneObject::path() const
{
    // An object without a parent adds nothing, so paths begin with "/" and the name of the object
    // below the root.
    if (!m_parent)
        return "";
    std::string p = m_parent->path();
    return p + "/" + m_name;
}

// Fills `map` with each copied object and component. Other fields wait for instantiate, because a
// reference may point to a part of the subtree that has no copy yet.
std::unique_ptr<SceneObject> SceneObject::cloneTree(const SceneObject& src, Scene& scene, std::map<const Object*, Object*>& map)
{
    auto copy = std::make_unique<SceneObject>(src.name(), scene);
    map[&src] = copy.get();
    copy->m_shown = src.m_shown; // not attached yet: no hooks
    copy->setLocalPosition(src.localPosition());
    copy->setLocalRotation(src.localRotation());
    copy->setLocalScale(src.localScale());
    for (const auto& c : src.components()) {
        auto made = c->classInfo().factory();
        auto* comp = dynamic_cast<Component*>(made.get());
        if (!comp)
            continue;
        // Ownership passes from the factory's pointer to the component pointer made below; without
        // the release both would delete the same object.
        made.release();
        comp->setEnabled(c->enabled());
        map[c.get()] = &copy->addComponent(std::unique_ptr<Component>(comp));
    }
    for (std::size_t i = 0; i < src.childCount(); ++i)
        copy->addChild(cloneTree(*src.child(i), scene, map));
    return copy;
}

SceneObject& SceneObject::instantiate(Vec3 position, Quat rotation) const
{
    std::map<const Object*, Object*> map;
    auto copy = cloneTree(*this, *m_scene, map);
    // References to something outside the subtree are not in the map and keep their target.
    const RemapFn remap = [&map](Object* o) -> Object* {
        auto it = map.find(o);
        return it != map.end() ? it->second : o;
    };
    for (const auto& [from, to] : map) {
        auto* src = const_cast<Object*>(from);
        for (const FieldInfo* f : src->classInfo().allFields()) {
            if (!f->stored)
                continue;
            Ref s = f->get(*src), d = f->get(*to);
            if (s && d)
                s.type->copy(d.ptr, s.ptr, remap);
        }
    }
    // Set after the field copy, so that the requested placement wins. Both values are relative to
    // the scene root, where the copy is attached.
    copy->setLocalPosition(position);
    copy->setLocalRotation(rotation);
    SceneObject& placed = m_scene->root().addChild(std::move(copy));
    // Runs only once the fields are filled and the copy is attached, so hooks see a complete
    // object.
    if (placed.isVisible())
        placed.visibilityChanged(true);
    return placed;
}

} // namespace eng
