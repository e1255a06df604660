#pragma once
// An ordered list of calls: scene-authored calls (an operation of a target object with
// fixed arguments, through the registry) followed by listeners added at run time.
// Main thread only.
#include "engine/reflect/ClassInfo.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace eng {

class Scene;

struct EventCall {
    Object* target = nullptr;
    const OpInfo* op = nullptr;
    std::vector<Value> args;
};

class EventList {
public:
    void addListener(std::function<void()> listener) { m_listeners.push_back(std::move(listener)); }
    void removeAllListeners() { m_listeners.clear(); }
    // Runs the scene calls in order, then the listeners; a call that fails is logged. A list
    // that is already running (a button whose click clicks itself, two that click each other)
    // is not run again from inside itself: the inner invocation is refused, and logged once
    // per frame at most, so that a looping scene neither overflows the stack nor floods the log.
    void invoke(Scene& scene) const;
    bool running() const { return m_running; }

    std::vector<EventCall> calls;
    std::size_t listenerCount() const { return m_listeners.size(); }

private:
    std::vector<std::function<void()>> m_listeners;
    mutable bool m_running = false;
    mutable std::uint64_t m_refusedFrame = ~std::uint64_t{0};
};

// Scene files write an event list as [{"target": "/Path", "op": "Component.Operation",
// "args": [...]}, ...]; an op without a component names an operation of the object itself.
class EventListType final : public TypeInfo {
public:
    std::string name() const override { return "event list"; }
    bool load(void* p, const Json& j, LoadContext& ctx, std::string& error) const override;
    void copy(void* dst, const void* src, const RemapFn& remap) const override;
    std::size_t count(const void* p) const override;
};

template <>
struct TypeOf<EventList> {
    static const TypeInfo& get() { static const EventListType t; return t; }
};

// Context a scene load offers to event lists: classes by name.
class ClassLookup {
public:
    virtual ~ClassLookup() = default;
    virtual const ClassInfo* findClass(std::string_view name) const = 0;
};

} // namespace eng
