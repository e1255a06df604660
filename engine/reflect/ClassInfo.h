#pragma once
// The registry's description of a class: its fields and operations, described once in the
// class's own .cpp with a ClassBuilder and used by the scene loader, event lists, scenario
// scripts and any inspector. Immutable after construction; main thread only.
#include "engine/reflect/Type.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace eng {

class Behaviour;
class Sequence;
void startSequenceOn(Object& owner, Sequence&& sequence); // defined with Behaviour

struct FieldInfo {
    std::string name;
    const TypeInfo* type = nullptr;
    std::function<Ref(Object&)> get;
    bool required = false;   // a scene must assign it (a reference that may not stay empty)
    bool sceneSet = true;    // false: run-time state that scene files may not assign
    bool stored = true;      // false: a computed property (not copied with its object)
};

struct OpInfo {
    std::string name;
    std::vector<const TypeInfo*> params;
    // Arguments are already converted to each parameter's type by the caller's Values.
    std::function<bool(Object&, const std::vector<Value>&, std::string& error)> call;
};

class ClassInfo {
public:
    ClassInfo(std::string name, const ClassInfo* base) : m_name(std::move(name)), m_base(base) {}

    const std::string& name() const { return m_name; }
    const ClassInfo* base() const { return m_base; }
    bool isA(const ClassInfo& other) const;

    const FieldInfo* findField(std::string_view name) const;
    const OpInfo* findOp(std::string_view name) const;
    // Base class fields first, each class in declaration order.
    std::vector<const FieldInfo*> allFields() const;

    // Creates an instance for the scene loader; empty for classes the scene cannot add.
    std::function<std::unique_ptr<Object>()> factory;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;

private:
    std::string m_name;
    const ClassInfo* m_base;
};

// Looks classes up by name for the scene loader and scenario scripts.
class Registry {
public:
    void add(const ClassInfo& info);
    const ClassInfo* find(std::string_view name) const;
    std::vector<const ClassInfo*> all() const;

private:
    std::vector<const ClassInfo*> m_classes;
};

namespace detail {

template <class A>
bool convertArg(const Value& v, std::decay_t<A>& out, std::string& error)
{
    return typeOf<std::decay_t<A>>().assign(&out, v, error);
}

template <class T, class R, class... A, std::size_t... I>
bool invoke(T& self, R (T::*fn)(A...), const std::vector<Value>& args, std::string& error, std::index_sequence<I...>)
{
    if (args.size() != sizeof...(A)) {
        error = "takes " + std::to_string(sizeof...(A)) + " argument(s), got " + std::to_string(args.size());
        return false;
    }
    std::tuple<std::decay_t<A>...> converted{};
    bool ok = true;
    ((ok = ok && convertArg<A>(args[I], std::get<I>(converted), error)), ...);
    if (!ok)
        return false;
    if constexpr (std::is_same_v<R, Sequence>)
        startSequenceOn(self, (self.*fn)(std::get<I>(converted)...));
    else
        (self.*fn)(std::get<I>(converted)...);
    return true;
}

} // namespace detail

template <class T>
class ClassBuilder {
public:
    ClassBuilder(const char* name, const ClassInfo* base) : m_info(std::make_unique<ClassInfo>(name, base)) {}

    // A field the scene may assign; `required` for references that must not stay empty.
    template <class M>
    ClassBuilder& field(const char* name, M T::*member, bool required = false)
    {
        m_info->fields.push_back({name, &typeOf<M>(), [member](Object& o) {
                                      return Ref{&(static_cast<T&>(o).*member), &typeOf<M>(), nullptr, nullptr};
                                  },
                                  required, true});
        return *this;
    }
    // Run-time state: readable and settable by scripts, but not by scene files.
    template <class M>
    ClassBuilder& state(const char* name, M T::*member)
    {
        field(name, member);
        m_info->fields.back().sceneSet = false;
        return *this;
    }
    // Static fields are shared by all instances.
    template <class M>
    ClassBuilder& staticField(const char* name, M* address)
    {
        m_info->fields.push_back({name, &typeOf<M>(), [address](Object&) { return Ref{address, &typeOf<M>(), nullptr, nullptr}; },
                                  false, false, false});
        return *this;
    }
    // A computed property: read through `getter`, written through `setter` (may be null).
    template <class M>
    ClassBuilder& property(const char* name, M (*getter)(const T&), void (*setter)(T&, const M&), bool sceneSet = true)
    {
        m_info->fields.push_back({name, &typeOf<M>(), [getter, setter](Object& o) {
                                      T& self = static_cast<T&>(o);
                                      auto tmp = std::make_shared<M>(getter(self));
                                      Ref r{tmp.get(), &typeOf<M>(), tmp, nullptr};
                                      if (setter)
                                          r.commit = [&self, tmp, setter] { setter(self, *tmp); };
                                      return r;
                                  },
                                  false, sceneSet && setter != nullptr, false});
        return *this;
    }
    // Same, with an explicit type description (angles, for instance).
    template <class M>
    ClassBuilder& property(const char* name, const TypeInfo& type, M (*getter)(const T&), void (*setter)(T&, const M&), bool sceneSet = true)
    {
        property<M>(name, getter, setter, sceneSet);
        FieldInfo& f = m_info->fields.back();
        f.type = &type;
        // What the field is read as must carry the description too (angles compare modulo 360).
        f.get = [get = std::move(f.get), &type](Object& o) {
            Ref r = get(o);
            r.type = &type;
            return r;
        };
        return *this;
    }

    template <class R, class... A>
    ClassBuilder& op(const char* name, R (T::*fn)(A...))
    {
        m_info->ops.push_back({name, {&typeOf<std::decay_t<A>>()...},
                               [fn](Object& o, const std::vector<Value>& args, std::string& error) {
                                   return detail::invoke(static_cast<T&>(o), fn, args, error, std::index_sequence_for<A...>{});
                               }});
        return *this;
    }

    ClassBuilder& creatable()
    {
        m_info->factory = [] { return std::unique_ptr<Object>(new T()); };
        return *this;
    }

    ClassInfo build() { return std::move(*m_info); }

private:
    std::unique_ptr<ClassInfo> m_info;
};

// Navigation helpers shared by the scene loader and the scenario runner.
Ref fieldRef(Object& o, std::string_view name); // empty when o's class has no such field

} // namespace eng
