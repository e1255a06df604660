/*
 * Turns the JSON text of a scene into objects below the scene's root, in two passes. The first
 * walks the object tree, creates objects and components, indexes each object by path and queues
 * each component with its JSON. The second fills the queued components' fields, so a reference may
 * name an object that comes later in the text. The loader hands itself to each field's load as the
 * context that resolves references and assets. The first error ends the load, and what was built
 * until then stays in the scene.
 */
#include "engine/scene/SceneLoader.h"

#include "engine/assets/AssetSource.h"
#include "engine/core/Text.h"
#include "engine/media/Audio.h"
#include "engine/scene/Assets.h"
#include "engine/scene/Component.h"
#include "engine/scene/EventList.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Ui.h"

#include <unordered_map>

namespace eng {

namespace {

// `data` points into the document that run() parses, so an entry is good only while run() is on
// the stack.
struct PendingComponent {
    Component* component;
    const Json* data;
};

// Serves one load: the index, the queue and the error text are members that nothing clears, so
// each load needs a new Loader.
class Loader final : public LoadContext, public ClassLookup {
public:
    Loader(Scene& scene, std::string file) : m_scene(scene), m_file(std::move(file)) {}

    LoadResult run(const std::string& text)
    {
        JsonError pe;
        auto doc = parseJson(text, &pe, {}, &m_positions);
        if (!doc)
            return fail(fmt("line " + std::to_string(pe.at.line) + ", column " + std::to_string(pe.at.column) + ": " + pe.message));
        const Json* objects = jsonMember(*doc, "objects");
        if (!objects || !objects->is_array())
            return fail(fmt("the scene needs an \"objects\" array"));
        for (const auto& o : *objects)
            if (!buildObject(o, m_scene.root(), ""))
                return fail(m_error);
        for (const PendingComponent& p : m_pending)
            if (!loadFields(p))
                return fail(m_error);
        return {true, {}};
    }

    // The wanted class decides how `path` is read: as an asset name for sprites and sounds,
    // otherwise as the full path of an object, such as "/Canvas/Main". There is no lookup relative
    // to the referring object.
    Object* resolve(std::string_view path, const ClassInfo& want, std::string& error) override
    {
        if (want.isA(Sprite::staticClass()) || want.isA(AudioClip::staticClass()))
            return loadAsset(std::string(path), want, error);
        // Every object is built before any field is read, so the index is complete here.
        const auto it = m_objects.find(std::string(path));
        SceneObject* o = it == m_objects.end() ? nullptr : it->second;
        if (!o) {
            error = "no object at " + std::string(path);
            return nullptr;
        }
        Object* found = o->as(want);
        if (!found)
            error = std::string(path) + " has no " + want.name();
        return found;
    }

    const ClassInfo* findClass(std::string_view name) const override { return m_scene.services().registry->find(name); }

private:
    // One line, whatever names and values of the scene it quotes.
    LoadResult fail(const std::string& message) { return {false, escapeControls(message)}; }
    std::string fmt(const std::string& message) const { return m_file + ": " + message; }

    // "FILE: /OBJECT: Type.field: reason (line L, column C)", the place being the value that
    // is wrong in the scene's text.
    bool error(const std::string& where, const std::string& message, const Json& at)
    {
        m_error = m_file + ": " + where + ": " + message;
        if (const auto p = m_positions.of(at))
            m_error += " (line " + std::to_string(p->line) + ", column " + std::to_string(p->column) + ")";
        return false;
    }

    // Paths are handed down and looked up in an index, not searched among the siblings, so
    // that loading stays linear in the number of objects however many share a parent.
    bool buildObject(const Json& data, SceneObject& parent, const std::string& parentPath)
    {
        const Json* name = jsonMember(data, "name");
        // A '/' inside a name would make paths ambiguous: an object "a/b" at the top and a child
        // "b" of "a" would both be "/a/b".
        if (!name || !name->is_string() || name->get_ref<const std::string&>().empty() ||
            name->get_ref<const std::string&>().find('/') != std::string::npos)
            return error(parentPath.empty() ? "/" : parentPath, "every object needs a \"name\" without '/'", data);
        const std::string& objectName = name->get_ref<const std::string&>();
        std::string path = parentPath + "/" + objectName;
        // Entering the path before the object exists finds a duplicate with one lookup, before
        // anything is added to the parent. Siblings of one name clash; the same name under
        // different parents does not.
        auto [slot, isNew] = m_objects.try_emplace(path, nullptr);
        if (!isNew)
            return error(path, "two objects have this path", data);
        SceneObject& o = parent.addChild(std::make_unique<SceneObject>(objectName, m_scene));
        // Must come before the children are built: their insertions can rehash the map, which
        // makes `slot` invalid.
        slot->second = &o;
        for (const auto& [key, value] : data.items()) {
            if (key == "name" || key == "components" || key == "children")
                continue;
            const FieldInfo* f = SceneObject::staticClass().findField(key == "shown" || key == "localPosition" || key == "localEuler" || key == "localScale" ? key : "");
            if (!f)
                return error(path, "unknown object property \"" + key + "\" (shown, localPosition, localEuler, localScale)", value);
            Ref r = f->get(o);
            std::string e;
            if (!r.type->load(r.ptr, value, *this, e))
                return error(path, key + ": " + e, value);
            // Objects are not live yet: writing their own flag runs no hooks.
            if (r.commit)
                r.commit();
        }
        if (const Json* comps = jsonMember(data, "components")) {
            if (!comps->is_array())
                return error(path, "\"components\" must be an array", *comps);
            for (const auto& c : *comps) {
                const Json* type = jsonMember(c, "type");
                if (!type || !type->is_string())
                    return error(path, "every component needs a \"type\"", c);
                const std::string& typeName = type->get_ref<const std::string&>();
                const ClassInfo* cls = findClass(typeName);
                // A class registered without a factory cannot be created from a scene, so it is
                // reported like an unknown one.
                if (!cls || !cls->factory)
                    return error(path, "unknown component type \"" + typeName + "\"", *type);
                // `made` keeps ownership until the cast has succeeded, so an object that is no
                // component is freed when the error returns. Only then does the component pointer
                // take over.
                auto made = cls->factory();
                auto* comp = dynamic_cast<Component*>(made.get());
                if (!comp)
                    return error(path, typeName + " is not a component", *type);
                made.release();
                Component& added = o.addComponent(std::unique_ptr<Component>(comp));
                // Fields wait, since they may refer to objects or components not built yet. A
                // parent's entries come before its children's.
                m_pending.push_back({&added, &c});
            }
        }
        if (const Json* children = jsonMember(data, "children")) {
            if (!children->is_array())
                return error(path, "\"children\" must be an array", *children);
            for (const auto& c : *children)
                if (!buildObject(c, o, path))
                    return false;
        }
        return true;
    }

    // Sets the fields the scene gives, then checks the required ones. A field left out is not
    // touched and keeps what the component was created with.
    bool loadFields(const PendingComponent& p)
    {
        Component& c = *p.component;
        const std::string where = c.object().path() + ": " + c.classInfo().name();
        for (const auto& [key, value] : p.data->items()) {
            if (key == "type")
                continue;
            const FieldInfo* f = c.classInfo().findField(key);
            if (!f || !f->sceneSet)
                return error(where + "." + key, "unknown field", value);
            Ref r = f->get(c);
            std::string e;
            if (!r.type->load(r.ptr, value, *this, e))
                return error(where + "." + key, e, value);
            if (r.commit)
                r.commit();
        }
        // Checked after all keys are in, so that one test catches both a key left out and a value
        // that loaded as no target. With no single value to point at, the place given is the whole
        // component's.
        for (const FieldInfo* f : c.classInfo().allFields()) {
            if (!f->required)
                continue;
            Ref r = f->get(c);
            if (r.type->referenceClass() && !r.type->target(r.ptr))
                return error(where + "." + f->name, "required reference is not set", *p.data);
        }
        return true;
    }

    // The class name is part of the key, so one file wanted as two classes makes two assets, while
    // repeated requests for one class share one object. A failed request adopts nothing and leaves
    // no entry behind.
    Object* loadAsset(const std::string& rel, const ClassInfo& want, std::string& error)
    {
        const std::string key = want.name() + ":" + rel;
        if (Object* o = m_scene.findAsset(key))
            return o;
        const AssetSource* source = m_scene.services().assets;
        if (!source) {
            error = "no asset source to read " + rel + " from";
            return nullptr;
        }
        std::string why;
        // The reason read() gives is not passed on: when there are no bytes, `why` is overwritten
        // with the refusal, which is empty if the name was not refused.
        const auto bytes = source->read(rel, kMaxAssetBytes, why);
        // A refused name is told as such; a missing or unreadable file as not being the asset.
        if (!bytes && !(why = source->refusal(rel)).empty()) {
            error = std::move(why);
            return nullptr;
        }
        const std::span<const std::uint8_t> data = bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>();
        if (want.isA(Sprite::staticClass())) {
            auto size = readPngSize(data);
            if (!size) {
                error = "not a readable PNG picture: " + source->locate(rel);
                return nullptr;
            }
            auto s = std::make_unique<Sprite>();
            s->path = rel;
            s->width = size->width;
            s->height = size->height;
            // The rectangle starts as the whole picture: 640 by 480 pixels give {0, 0, 640, 480}.
            s->rect = {0, 0, float(size->width), float(size->height)};
            return &m_scene.adoptAsset(key, std::move(s));
        }
        // Whatever is not a sprite is taken for a sound here, which holds because resolve() sends
        // only these two kinds.
        auto len = readWavLength(data);
        if (!len) {
            error = "not a readable PCM WAV sound: " + source->locate(rel);
            return nullptr;
        }
        auto a = std::make_unique<AudioClip>();
        a->path = rel;
        a->length = *len;
        return &m_scene.adoptAsset(key, std::move(a));
    }

    Scene& m_scene;
    std::string m_file;
    std::string m_error;
    JsonPositions m_positions;
    std::vector<PendingComponent> m_pending;
    std::unordered_map<std::string, SceneObject*> m_objects; // by path
};

} // namespace

LoadResult loadSceneText(Scene& scene, const std::string& text, const std::string& name)
{
    return Loader(scene, name).run(text);
}

LoadResult loadScene(Scene& scene, std::string_view name, const std::string& shownAs)
{
    const AssetSource* source = scene.services().assets;
    if (!source)
        return {false, shownAs + ": cannot read the scene file (no asset source)"};
    std::string why;
    const auto bytes = source->read(name, kMaxAssetBytes, why);
    if (!bytes) {
        // Only a refused name adds a reason in brackets; for other failures the message ends
        // without one.
        const std::string refused = source->refusal(name);
        return {false, escapeControls(shownAs + ": cannot read the scene file" + (refused.empty() ? "" : " (" + refused + ")"))};
    }
    return loadSceneText(scene, std::string(bytes->begin(), bytes->end()), shownAs);
}

} // namespace eng
