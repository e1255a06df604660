/*
 * Finds the object or value that a textual target in a script names, and matches text against
 * patterns with stars. A target is resolved from left to right: its start picks an object or a
 * field, and each following token steps from there to a field, element, component, child or
 * parent. The current position is a Resolved that holds either an object or a reflected reference
 * to a value. A step that fails ends the walk with a Resolved carrying the error text. Type
 * information from the registry and the reflected fields drives the steps, so the code here knows
 * few classes by name.
 */
#include "harness/Target.h"

#include "app/core/GameManager.h"
#include "session/AppSession.h"
#include "app/AppTypes.h"
#include "engine/ar/ArComponents.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <cctype>
#include <vector>

namespace runner {

// A field that refers to an object counts as that object, so a walk can go on through it. The
// result is null for a plain value and for an empty reference.
eng::Object* Resolved::target() const
{
    if (object)
        return object;
    if (ref && ref.type->referenceClass())
        return ref.type->target(ref.ptr);
    return nullptr;
}

// A reference is read as the field's own value; without one the result refers to the object.
eng::Value Resolved::read() const
{
    if (ref)
        return ref.type->read(ref.ptr);
    return eng::Value::ofRef(object);
}

// The scene object may differ from the target itself, as it does for a component, so callers must
// not take the two as the same.
eng::SceneObject* Resolved::sceneObject() const
{
    eng::Object* o = target();
    return o ? dynamic_cast<eng::SceneObject*>(o->as(eng::SceneObject::staticClass())) : nullptr;
}

namespace {

// Names and keys use text, while an index uses only the number.
struct Token {
    enum Kind { Name, Index, Key } kind;
    std::string text;
    std::size_t index = 0;
};

// Cuts items[2].name into the name items, the index 2 and the name name. Dots only separate and
// are skipped, which lets resolveTarget pass on a remainder that begins with one.
bool tokenize(std::string_view s, std::vector<Token>& out, std::string& error)
{
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '.') {
            ++i;
            continue;
        }
        if (s[i] == '[') {
            // The first closing bracket ends the token, even inside quotes, so a key cannot
            // contain one. Dots in a key are fine: ["a.b"] is the single key a.b.
            const std::size_t close = s.find(']', i);
            if (close == std::string_view::npos) {
                error = "unclosed [";
                return false;
            }
            std::string_view inner = s.substr(i + 1, close - i - 1);
            if (inner.size() >= 2 && inner.front() == '"' && inner.back() == '"') {
                out.push_back({Token::Key, std::string(inner.substr(1, inner.size() - 2))});
            } else {
                if (inner.empty())
                    return error = "empty []", false;
                std::size_t n = 0;
                for (char c : inner) {
                    // The cast matters because isdigit is undefined for negative char values,
                    // which bytes outside ASCII can be.
                    if (!std::isdigit(static_cast<unsigned char>(c)))
                        return error = "bad index [" + std::string(inner) + "]", false;
                    n = n * 10 + std::size_t(c - '0');
                }
                out.push_back({Token::Index, {}, n});
            }
            i = close + 1;
            continue;
        }
        std::size_t j = i;
        while (j < s.size() && s[j] != '.' && s[j] != '[')
            ++j;
        out.push_back({Token::Name, std::string(s.substr(i, j - i))});
        i = j;
    }
    return true;
}

Resolved fail(std::string message)
{
    Resolved r;
    r.error = std::move(message);
    return r;
}

Resolved ofObject(eng::Object* o)
{
    Resolved r;
    r.object = o;
    return r;
}

Resolved ofRef(eng::Ref ref)
{
    Resolved r;
    r.ref = std::move(ref);
    return r;
}

// Resolves the leading name, with the earlier meaning winning: the word host, then a field of the
// UI manager, then a registered class. A class stands for its screen state or for the one
// component of that class in the scene.
Resolved first(AppSession& app, const std::string& name)
{
    GameManager* host = app.host();
    if (name == "host")
        return ofObject(host);
    if (host->uiManager)
        if (eng::Ref view = eng::fieldRef(*host->uiManager, name))
            return ofRef(view);
    const eng::ClassInfo* cls = app.scene().services().registry->find(name);
    if (!cls)
        return fail("unknown target " + name);
    // Screen states are asked for by name from the host and not searched for among the scene's
    // components.
    if (cls->isA(States::Abstract_Core::staticClass())) {
        eng::Object* state = stateByName(name, host);
        return state ? ofObject(state) : fail(name + " is not a screen state");
    }
    std::vector<eng::Object*> found;
    // Components of derived classes count as well, so naming a base class finds them but can also
    // make the name ambiguous.
    app.scene().root().forEach([&](eng::SceneObject& o) {
        for (const auto& c : o.components())
            if (c->classInfo().isA(*cls))
                found.push_back(c.get());
    });
    // Neither none nor several will do: picking one of two would make the script depend on the
    // order of the scene.
    if (found.size() != 1)
        return fail(name + " occurs " + std::to_string(found.size()) + " times in the scene");
    return ofObject(found.front());
}

} // namespace

// Tells three kinds of start apart: a scene path with a leading slash, a detected plane by its id,
// and a name for first to resolve. The first two consume their part of the text, so all the tokens
// left are steps; in the third the first token is the start itself.
Resolved resolveTarget(AppSession& app, std::string_view text)
{
    std::vector<Token> tokens;
    std::string error;
    Resolved cur;
    std::size_t at = 0;
    if (!text.empty() && text.front() == '/') {
        // The path ends at the first dot: /Root/Door.child[0] looks up /Root/Door and leaves
        // .child[0]. A bracket does not end it, so an index cannot directly follow a path.
        const std::size_t dot = text.find('.');
        const std::string_view path = text.substr(0, dot);
        eng::SceneObject* o = app.scene().find(path);
        if (!o)
            return fail("no object at " + std::string(path));
        cur = ofObject(o);
        text = dot == std::string_view::npos ? std::string_view{} : text.substr(dot);
        if (!tokenize(text, tokens, error))
            return fail(error);
    } else if (text.rfind("plane:", 0) == 0) {
        // The prefix is six characters long, so plane:12.name has its dot at 8 and yields an id of
        // 8 - 6 = 2 characters, 12.
        const std::size_t end = text.find_first_of(".[");
        const std::string id(text.substr(6, end == std::string_view::npos ? std::string_view::npos : end - 6));
        eng::SceneObject* plane = nullptr;
        app.scene().root().forEach([&](eng::SceneObject& o) {
            // The first match is kept, since the walk over the scene does not stop early.
            if (auto* m = o.get<eng::ArPlaneManager>(); m && !plane)
                for (eng::SceneObject* p : m->trackables())
                    if (std::to_string(p->get<eng::ArPlane>()->trackableId) == id)
                        plane = p;
        });
        if (!plane)
            return fail("no detected plane " + id);
        cur = ofObject(plane);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end);
        if (!tokenize(text, tokens, error))
            return fail(error);
    } else {
        if (!tokenize(text, tokens, error) || tokens.empty() || tokens[0].kind != Token::Name)
            return fail(error.empty() ? "a target starts with a name" : error);
        cur = first(app, tokens[0].text);
        // Token 0 was used up by first, so the steps begin at 1.
        at = 1;
        if (!cur.ok())
            return cur;
    }
    const eng::Registry& registry = *app.scene().services().registry;
    for (; at < tokens.size(); ++at) {
        const Token& t = tokens[at];
        // Null when the position is a plain value or an empty reference; the branches below depend
        // on that difference.
        eng::Object* obj = cur.target();
        if (t.kind == Token::Index || t.kind == Token::Key) {
            if (!cur.ref || !cur.ref.type->isContainer())
                return fail("only lists and maps take [" + (t.kind == Token::Key ? t.text : std::to_string(t.index)) + "]");
            eng::Ref next = t.kind == Token::Index ? cur.ref.type->element(cur.ref.ptr, t.index) : cur.ref.type->entry(cur.ref.ptr, t.text);
            if (!next)
                return fail(t.kind == Token::Index ? "no element " + std::to_string(t.index) + " (the list has " +
                                                         std::to_string(cur.ref.type->count(cur.ref.ptr)) + ")"
                                                   : "no entry \"" + t.text + "\"");
            cur = ofRef(std::move(next));
            continue;
        }
        const std::string& name = t.text;
        if (cur.ref && cur.ref.type->isContainer() && name == "count") {
            // The count is no stored field, so an int is made to hold it. The shared pointer
            // passed along in the Ref keeps it alive after this step, and changing it would not
            // resize the container.
            auto n = std::make_shared<int>(static_cast<int>(cur.ref.type->count(cur.ref.ptr)));
            cur = ofRef(eng::Ref{n.get(), &eng::typeOf<int>(), n, nullptr});
            continue;
        }
        // Here the position is a value without an object behind it, such as a struct, so the name
        // must be one of its members.
        if (cur.ref && !obj) {
            if (cur.ref.type->referenceClass())
                return fail(name + ": the reference is empty");
            eng::Ref m = cur.ref.type->member(cur.ref.ptr, name);
            if (!m)
                return fail(cur.ref.type->name() + " has no " + name);
            // A member with no commit of its own inherits its parent's; otherwise a write to one
            // component of a vector would lose the commit that belongs to the whole.
            if (!m.commit && cur.ref.commit) {
                auto parentCommit = cur.ref.commit;
                m.commit = parentCommit;
            }
            // The parent's keeper goes first because the member may lie inside storage that it
            // holds alive.
            m.keep = cur.ref.keep ? cur.ref.keep : m.keep;
            cur = ofRef(std::move(m));
            continue;
        }
        if (!obj)
            return fail(name + ": nothing to look into");
        auto* so = dynamic_cast<eng::SceneObject*>(obj->as(eng::SceneObject::staticClass()));
        // These two words are tested before fields and components, so on an object a field called
        // child or parent cannot be reached by name.
        if (name == "child" || name == "parent") {
            if (!so)
                return fail(name + ": not a scene object");
            if (name == "parent") {
                // The topmost object is never given out: something directly below it is reported
                // as having no parent.
                if (!so->parent() || !so->parent()->parent())
                    return fail("no parent");
                cur = ofObject(so->parent());
                continue;
            }
            if (at + 1 >= tokens.size() || tokens[at + 1].kind != Token::Index)
                return fail("child needs an index: child[i]");
            eng::SceneObject* c = so->child(tokens[at + 1].index);
            if (!c)
                return fail("no child " + std::to_string(tokens[at + 1].index) + " (it has " + std::to_string(so->childCount()) + ")");
            cur = ofObject(c);
            // The index token was used together with child, so it is skipped here; otherwise the
            // next round would try to index the scene object.
            ++at;
            continue;
        }
        // Fields come before components, so a field hides a component class of the same name.
        if (eng::Ref f = eng::fieldRef(*obj, name)) {
            cur = ofRef(std::move(f));
            continue;
        }
        // From a component, the fields of its scene object are tried next, so a target need not
        // step back to that object first.
        if (so && so != obj)
            if (eng::Ref f = eng::fieldRef(*so, name)) {
                cur = ofRef(std::move(f));
                continue;
            }
        // Also works from a component, reaching another one on the same scene object.
        if (const eng::ClassInfo* cls = registry.find(name); cls && so) {
            if (eng::Component* c = so->getComponent(*cls)) {
                cur = ofObject(c);
                continue;
            }
            return fail(so->path() + " has no " + name);
        }
        return fail(obj->classInfo().name() + " has no " + name);
    }
    return cur;
}

// The whole text must match; a star stands for any run of characters, even none, and other
// characters for themselves. With a*c and abcc, the star first takes b, then, as a c is left over,
// is widened to bc and the match succeeds.
bool globMatch(std::string_view p, std::string_view t)
{
    // Iterative matcher with backtracking to the last star.
    std::size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
    while (ti < t.size()) {
        // Tested before the literal comparison, so a star in the pattern stays a wildcard even
        // where the text has a star too.
        if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ti;
        } else if (pi < p.size() && p[pi] == t[ti]) {
            ++pi;
            ++ti;
        } else if (star != std::string_view::npos) {
            // The last star takes one more character and matching resumes just after it. Earlier
            // stars need no retry, because a later one can absorb whatever they would have taken.
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    // Stars left at the end match nothing, so ab** still accepts ab.
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

} // namespace runner
