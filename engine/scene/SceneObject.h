#pragma once
// A node of the scene graph: a name, an own shown flag, a transform, children by index and
// components. The scene owns the roots; each object owns its children and components.
// Main thread only.
#include "engine/math/Math.h"
#include "engine/reflect/ClassInfo.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class Component;
class Scene;
class UIRect;

class SceneObject final : public Object {
    MV_OBJECT(SceneObject)
public:
    SceneObject(std::string name, Scene& scene);
    ~SceneObject() override;

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    Scene& scene() const { return *m_scene; }

    // Showing or hiding runs the hooks of every behaviour whose activity changes, at once.
    void show() { setShown(true); }
    void hide() { setShown(false); }
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    bool isVisible() const; // shown, with every ancestor shown

    SceneObject* parent() const { return m_parent; }
    std::size_t childCount() const { return m_children.size(); }
    SceneObject* child(std::size_t i) const { return i < m_children.size() ? m_children[i].get() : nullptr; }
    SceneObject& addChild(std::unique_ptr<SceneObject> child);
    SceneObject* findChild(std::string_view name) const;

    // Transform. World values are derived from the parent chain; UI objects are placed by
    // their UI rectangle, in screen pixels.
    Vec3 localPosition() const { return m_localPosition; }
    void setLocalPosition(Vec3 p) { m_localPosition = p; }
    Quat localRotation() const { return m_localRotation; }
    void setLocalRotation(Quat q) { m_localRotation = normalize(q); }
    Vec3 localEuler() const { return m_localRotation.toEuler(); }
    void setLocalEuler(Vec3 e) { m_localRotation = Quat::euler(e); }
    Vec3 localScale() const { return m_localScale; }
    void setLocalScale(Vec3 s) { m_localScale = s; }
    Vec3 position() const;
    void setPosition(Vec3 p);
    Quat rotation() const;
    void setRotation(Quat q);
    Vec3 transformPoint(Vec3 local) const;
    Vec3 forward() const { return rotation() * Vec3{0, 0, 1}; }
    Vec3 up() const { return rotation() * Vec3{0, 1, 0}; }
    // Forward axis towards `target`, up towards `up`; no change for a zero direction.
    void lookAt(Vec3 target, Vec3 up = {0, 1, 0});
    // Turns about one of its own axes.
    void rotateSelf(Vec3 axis, float degrees);

    Component& addComponent(std::unique_ptr<Component> component);
    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }
    Component* getComponent(const ClassInfo& type) const;
    template <class T>
    T* get() const { return static_cast<T*>(getComponent(T::staticClass())); }
    UIRect* uiRect() const { return m_uiRect; }

    // A deep copy of this subtree, at the root of the scene; references inside the subtree
    // point into the copy. Behaviours of the copy are created when it is active.
    SceneObject& instantiate(Vec3 position, Quat rotation) const;

    std::string path() const; // "/Canvas/Main/Visual"
    Object* as(const ClassInfo& want) override;
    std::string displayName() const override { return path(); }

    // Every object of the subtree, this one first, depth-first in child order.
    template <class F>
    void forEach(F&& f)
    {
        f(*this);
        for (auto& c : m_children)
            c->forEach(f);
    }

private:
    friend class Scene;
    void visibilityChanged(bool visible);
    static std::unique_ptr<SceneObject> cloneTree(const SceneObject& src, Scene& scene, std::map<const Object*, Object*>& map);

    std::string m_name;
    Scene* m_scene;
    SceneObject* m_parent = nullptr;
    bool m_shown = true;
    Vec3 m_localPosition;
    Quat m_localRotation;
    Vec3 m_localScale{1, 1, 1};
    std::vector<std::unique_ptr<SceneObject>> m_children;
    std::vector<std::unique_ptr<Component>> m_components;
    UIRect* m_uiRect = nullptr;
};

} // namespace eng
