/*
 * Turns the calls written in a scene file into resolved targets and operations, then runs them
 * together with listeners added from code. Loading checks operation names and argument counts up
 * front, so a running list only makes its calls and logs the ones that fail. Copying keeps
 * operations and plain arguments but sends object references through a remap.
 */
#include "engine/scene/EventList.h"

#include "engine/core/Log.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

namespace eng {

void EventList::invoke(Scene& scene) const
{
    Log& log = scene.log();
    if (m_running) {
        if (m_refusedFrame != scene.frameCount()) {
            m_refusedFrame = scene.frameCount();
            log.write("event list invoked from inside itself: the inner call is refused");
        }
        return;
    }
    // Scene objects live as long as the scene, so the list outlives its own calls.
    m_running = true;
    // Cleared by a destructor, so the flag drops even when a listener throws; otherwise this list
    // would refuse each later invocation.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_running};
    // Copies, because a call may add listeners to this very list.
    const std::vector<EventCall> calls_ = calls;
    for (const EventCall& c : calls_) {
        std::string error;
        if (!c.target || !c.op || !c.op->call(*c.target, c.args, error))
            log.write("event call failed: " + (c.op ? c.op->name : std::string("?")) + ": " + error);
    }
    // Copied only after the scene calls have run: a listener added by one of those calls still
    // runs this time, while one added by a listener waits for the next invocation.
    const auto listeners = m_listeners;
    for (const auto& l : listeners)
        l();
}

// Stops at the first bad entry and leaves the entries before it in the list. Listeners are not
// touched.
bool EventListType::load(void* p, const Json& j, LoadContext& ctx, std::string& error) const
{
    auto& list = *static_cast<EventList*>(p);
    list.calls.clear();
    if (!j.is_array()) {
        error = "expected an array of calls";
        return false;
    }
    // A context without class lookup can still load operations of the object itself; dotted names
    // then fail as unknown types.
    auto* classes = dynamic_cast<ClassLookup*>(&ctx);
    for (std::size_t i = 0; i < j.size(); ++i) {
        const Json& c = j[i];
        const std::string at = "[" + std::to_string(i) + "]";
        const Json* target = jsonMember(c, "target");
        const Json* op = jsonMember(c, "op");
        if (!target || !target->is_string() || !op || !op->is_string()) {
            error = at + ": a call needs \"target\" and \"op\"";
            return false;
        }
        std::string opName = op->get<std::string>();
        const ClassInfo* cls = &SceneObject::staticClass();
        // Splits at the first dot: "Light.toggle" seeks toggle on class Light, while "hide" stays
        // with SceneObject.
        if (auto dot = opName.find('.'); dot != std::string::npos) {
            cls = classes ? classes->findClass(opName.substr(0, dot)) : nullptr;
            if (!cls) {
                error = at + ": unknown type " + opName.substr(0, dot);
                return false;
            }
            opName = opName.substr(dot + 1);
        }
        EventCall call;
        call.target = ctx.resolve(target->get_ref<const std::string&>(), *cls, error);
        if (!call.target) {
            error = at + ": " + error;
            return false;
        }
        call.op = cls->findOp(opName);
        if (!call.op) {
            error = at + ": " + cls->name() + " has no operation " + opName;
            return false;
        }
        const Json* args = jsonMember(c, "args");
        // Missing arguments count as none, so an operation without parameters may omit them.
        const std::size_t n = args && args->is_array() ? args->size() : 0;
        if (n != call.op->params.size()) {
            error = at + ": " + opName + " takes " + std::to_string(call.op->params.size()) + " argument(s)";
            return false;
        }
        for (std::size_t a = 0; a < n; ++a) {
            auto v = call.op->params[a]->fromJson((*args)[a], ctx, error);
            if (!v) {
                error = at + ".args[" + std::to_string(a) + "]: " + error;
                return false;
            }
            call.args.push_back(*v);
        }
        list.calls.push_back(std::move(call));
    }
    return true;
}

// Operations belong to classes, so their pointers are shared. Listeners of the source are not
// carried over.
void EventListType::copy(void* dst, const void* src, const RemapFn& remap) const
{
    auto& d = *static_cast<EventList*>(dst);
    const auto& s = *static_cast<const EventList*>(src);
    d.calls = s.calls;
    for (auto& c : d.calls) {
        c.target = c.target ? remap(c.target) : nullptr;
        for (auto& a : c.args)
            if (a.kind == Value::Kind::Reference && a.ref)
                a.ref = remap(a.ref);
    }
}

std::size_t EventListType::count(const void* p) const
{
    const auto& l = *static_cast<const EventList*>(p);
    return l.calls.size() + l.listenerCount();
}

} // namespace eng
