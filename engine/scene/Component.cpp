/*
 * Works out whether a component is active and carries changes of activity to a behaviour's hooks
 * and sequences. Switching a component reaches activeChanged(), which creates and shows a
 * behaviour, or stops its sequences and hides it. Sequences are handed to the scene's scheduler
 * with the behaviour as owner, and only while it is active.
 */
#include "engine/scene/Component.h"

#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Sequence.h"

namespace eng {

Scene& Component::scene() const { return m_object->scene(); }

bool Component::isActive() const { return m_enabled && m_object && m_object->isVisible(); }

void Component::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (m_object)
        m_object->scene().activityChanged();
    // On a hidden object the switch leaves the effective activity as it was, so no hook runs.
    if (m_object && m_object->isVisible() && m_object->scene().launched())
        activeChanged(enabled);
}

Object* Component::as(const ClassInfo& want)
{
    if (classInfo().isA(want))
        return this;
    return m_object ? m_object->as(want) : nullptr;
}

std::string Component::displayName() const
{
    return (m_object ? m_object->path() : std::string("?")) + " (" + classInfo().name() + ")";
}

void Behaviour::runCreated()
{
    if (m_created)
        return;
    // Set before the hook, so a nested activation cannot run it twice.
    m_created = true;
    onCreated();
}

void Behaviour::activeChanged(bool active)
{
    if (active) {
        runCreated();
        onShown();
    } else {
        // Sequences end first, so onHidden() must reset whatever they would have reset at their
        // end, as Animator does with its playing flag.
        stopAllSequences();
        onHidden();
    }
}

void Behaviour::startSequence(Sequence&& sequence)
{
    if (!isActive()) {
        scene().log().write("Sequence not started: " + displayName() + " is not active");
        // Taking it into a local destroys the refused sequence here, not later in the caller.
        Sequence dropped(std::move(sequence));
        return;
    }
    scene().scheduler().start(*this, std::move(sequence));
}

void Behaviour::stopAllSequences() { scene().scheduler().stopAll(*this); }

void startSequenceOn(Object& owner, Sequence&& sequence)
{
    if (auto* b = dynamic_cast<Behaviour*>(&owner))
        b->startSequence(std::move(sequence));
}

} // namespace eng
