// Direct access: calls, fields and shown flags of targets, and words read as values.
#include "harness/ScenarioRun.h"

#include <fmt/format.h>

namespace runner::scenario {

void Run::setCommand()
{
    need(3);
    set(words()[1], words()[2]);
}

void Run::showCommand()
{
    need(2);
    sceneObject(words()[1])->setShown(words()[0] == "show");
}

Resolved Run::resolve(const std::string& target)
{
    // Targets are looked up in the running app, so it must be launched first. malformed() throws,
    // so callers get a resolved target and need not check for an error.
    ensureLaunched();
    Resolved r = resolveTarget(*m_session.app(), target);
    if (!r.ok())
        malformed(target + ": " + r.error);
    return r;
}

eng::SceneObject* Run::sceneObject(const std::string& target)
{
    Resolved r = resolve(target);
    eng::SceneObject* o = r.sceneObject();
    if (!o)
        malformed(target + " is not a scene object");
    return o;
}

// Readings are tried in order: a literal of the type, then "none" for a type that holds no
// reference, then another target. A word that does not parse is thus looked up as a target and its
// current value used; a reference type takes the target object itself instead.
eng::Value Run::valueFor(const eng::TypeInfo* type, const std::string& word)
{
    if (type)
        if (auto v = type->parse(word))
            return *v;
    if (type && !type->referenceClass() && word == "none")
        return eng::Value::none();
    Resolved other = resolve(word);
    if (type && type->referenceClass())
        return eng::Value::ofRef(other.target());
    return other.read();
}

void Run::call()
{
    const auto& w = m_line->words;
    if (w.size() < 2)
        malformed("call TARGET.OPERATION [ARGS...]");
    // The last dot splits off the operation, so "Door.panel.Open" calls Open on the target
    // "Door.panel".
    const std::size_t dot = w[1].rfind('.');
    if (dot == std::string::npos)
        malformed("call TARGET.OPERATION [ARGS...]");
    const std::string opName = w[1].substr(dot + 1);
    Resolved r = resolve(w[1].substr(0, dot));
    eng::Object* o = r.target();
    if (!o)
        malformed(w[1].substr(0, dot) + " is empty");
    const eng::OpInfo* op = o->classInfo().findOp(opName);
    // An operation the target itself lacks is looked for on its scene object. `o` must then change
    // too, because op->call() needs the object whose class has the operation.
    if (!op)
        if (eng::SceneObject* so = r.sceneObject(); so && so != o) {
            op = so->classInfo().findOp(opName);
            if (op)
                o = so;
        }
    if (!op)
        malformed(o->classInfo().name() + " has no operation " + opName);
    if (w.size() - 2 != op->params.size())
        malformed(fmt::format("{} takes {} argument(s)", opName, op->params.size()));
    std::vector<eng::Value> args;
    for (std::size_t i = 0; i < op->params.size(); ++i)
        args.push_back(valueFor(op->params[i], w[i + 2]));
    std::string error;
    if (!op->call(*o, args, error))
        malformed(opName + ": " + error);
}

void Run::set(const std::string& target, const std::string& word)
{
    Resolved r = resolve(target);
    if (!r.ref)
        malformed(target + " is not a value");
    eng::Value v = valueFor(r.ref.type, word);
    std::string error;
    // assign() gets only the raw pointer; a target that must act on the change supplies commit,
    // which runs after a successful assignment.
    if (!r.ref.type->assign(r.ref.ptr, v, error))
        malformed(target + ": " + error);
    if (r.ref.commit)
        r.ref.commit();
}

} // namespace runner::scenario
