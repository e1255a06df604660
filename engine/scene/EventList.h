#pragma once
// An ordered list of calls: scene-authored calls (an operation of a target object with
// fixed arguments, through the registry) followed by listeners added at run time.
// Main thread only.
#include "engine/reflect/ClassInfo.h"

#include <functional>
#include <vector>

namespace eng {

class Log;

struct EventCall {
    Object* target = nullptr;
    const OpInfo* op = nullptr;
    std::vector<Value> args;
};

class EventList {
public:
    void addListener(std::function<void()> listener) { m_listeners.push_back(std::move(listener)); }
    void removeAllListeners() { m_listeners.clear(); }
    // Runs the scene calls in order, then the listeners; a call that fails is logged.
    void invoke(Log& log) const;

    std::vector<EventCall> calls;
    std::size_t listenerCount() const { return m_listeners.size(); }

private:
    std::vector<std::function<void()>> m_listeners;
};

// Scene files write an event list as [{"target": "/Path", "op": "Component.Operation",
// "args": [...]}, ...]; an op without a component names an operation of the object itself.
class EventListType final : public TypeInfo {
public:
    std::string name() const override { return "event list"; }
    bool load(void* p, const json::Value& j, LoadContext& ctx, std::string& error) const override;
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
