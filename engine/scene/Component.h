#pragma once
// Components live on scene objects; behaviours are components with life-cycle hooks and
// timed sequences. The scene object owns its components. Main thread only.
#include "engine/reflect/ClassInfo.h"

namespace eng {

class SceneObject;
class Scene;
class Sequence;

class Component : public Object {
    MV_OBJECT(Component)
public:
    SceneObject& object() const { return *m_object; }
    Scene& scene() const;

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // Enabled and on an object that is shown with all its ancestors.
    bool isActive() const;

    Object* as(const ClassInfo& want) override;
    std::string displayName() const override;

protected:
    // Called when the effective activity changes (showing, hiding, enabling, disabling).
    virtual void activeChanged(bool /*active*/) {}

private:
    friend class SceneObject;
    SceneObject* m_object = nullptr;
    bool m_enabled = true;
};

// Hooks run in this order over a behaviour's life: created (once, when it is first
// active), shown (each time it becomes active), first started (once, in step 4 of the
// frame after it was first shown), per frame (step 6, while active), hidden (each time it
// stops being active; its sequences end then).
class Behaviour : public Component {
    MV_OBJECT(Behaviour)
public:
    // Runs the sequence at once up to its first wait; it then belongs to this behaviour.
    // A behaviour that is not active does not start sequences (the call is logged).
    void startSequence(Sequence&& sequence);
    // Ends every sequence of this behaviour; one that is running ends at its next wait.
    void stopAllSequences();

    bool started() const { return m_started; }

protected:
    virtual void onCreated() {}
    virtual void onShown() {}
    virtual void onStart() {}
    // Overrides do not call this one: it tells the scene that the behaviour has no per-frame
    // step, and the scene stops calling it.
    virtual void onUpdate() { m_hasUpdate = false; }
    virtual void onHidden() {}

private:
    friend class Scene;
    friend class SceneObject;
    void activeChanged(bool active) override;
    void runCreated();

    bool m_created = false;
    bool m_started = false;
    bool m_hasUpdate = true;
};

} // namespace eng
