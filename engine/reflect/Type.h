/*
 * Gives code that knows a field just by address one interface to read, write, load and copy it.
 * typeOf<T>() picks the description for a C++ type at compile time through TypeOf, and list and
 * map descriptions call typeOf again for their elements, so nested types work without extra code.
 * The address travels as void*, so a pointer must be paired with the description of its exact
 * type; Ref keeps the two together. A value goes in through fromJson or parse and then assign,
 * while containers take over load and hand JSON to their elements.
 */
#pragma once
// Run-time descriptions of field types, so that scene files, scenario scripts, event lists
// and inspectors can read and write any described field by name without code of their own.
// Descriptions are immutable singletons; main thread only.
#include "engine/core/Json.h"
#include "engine/math/Math.h"
#include "engine/reflect/Object.h"
#include "engine/reflect/Value.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace eng {

class TypeInfo;

// A place that can be read and written: a field in memory or a computed property, whose
// temporary `keep` holds the value and whose `commit` writes it back.
struct Ref {
    // Not owned. It points into the object, the container or the temporary in keep, so a Ref must
    // not be used after that storage goes away, for example after a list is resized.
    void* ptr = nullptr;
    const TypeInfo* type = nullptr;
    // Empty for plain memory; for a computed value it keeps the temporary behind ptr alive as long
    // as the Ref.
    std::shared_ptr<void> keep;
    // When set, a writer must call it after changing *ptr, otherwise the change stays in the
    // temporary and the real value is unchanged. Empty when ptr is the real storage.
    std::function<void()> commit;

    explicit operator bool() const { return ptr && type; }
};

// What a scene load needs from its loader: references by path and assets by relative path.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    // The object at `path` seen as `want` (see Object::as); nullptr with `error` set if none.
    virtual Object* resolve(std::string_view path, const ClassInfo& want, std::string& error) = 0;
};

// Maps references inside a copied subtree to their copies.
using RemapFn = std::function<Object*(Object*)>;

class TypeInfo {
public:
    virtual ~TypeInfo() = default;
    virtual std::string name() const = 0;

    // Scalars and references: the value, normalised (see Value).
    virtual Value read(const void* p) const;
    // Returns false with error set when v does not fit. The descriptions check the kind
    // themselves, so callers may pass a Value of another type.
    virtual bool assign(void* p, const Value& v, std::string& error) const;
    // A scenario word as a value of this type; nullopt when it is not a literal of it.
    virtual std::optional<Value> parse(std::string_view word) const;
    // A scene-file value as a value of this type.
    virtual std::optional<Value> fromJson(const Json& j, LoadContext& ctx, std::string& error) const;
    virtual bool load(void* p, const Json& j, LoadContext& ctx, std::string& error) const;
    // The remap function matters to references; scalars and enumerations ignore it, and containers
    // pass it down to their elements.
    virtual void copy(void* dst, const void* src, const RemapFn& remap) const = 0;

    // Containers.
    virtual bool isContainer() const { return false; }
    virtual std::size_t count(const void*) const { return 0; }
    // element goes by position and entry by key. The defaults return an empty Ref, so a caller can
    // ask without first checking what the type supports; a list, for example, has no entries by
    // key.
    virtual Ref element(void*, std::size_t) const { return {}; }
    virtual Ref entry(void*, std::string_view) const { return {}; }

    // Value types with parts (colour channels, pose members).
    virtual Ref member(void*, std::string_view) const { return {}; }

    // References: the object pointed at, and the class they point to.
    virtual Object* target(const void*) const { return nullptr; }
    virtual const ClassInfo* referenceClass() const { return nullptr; }

    // Angles are compared modulo 360 by scenario expectations.
    virtual bool isAngles() const { return false; }
};

// Declared but not defined, so describing a field whose type has no specialisation fails at
// compile time. Enable is there for the specialisations that match a group of types, such as
// enumerations, through enable_if.
template <class T, class Enable = void>
struct TypeOf; // specialised below

template <class T>
const TypeInfo& typeOf() { return TypeOf<T>::get(); }

// ---- scalars --------------------------------------------------------------------------

template <class T>
class ScalarType final : public TypeInfo {
public:
    using ReadFn = Value (*)(const T&);
    using AssignFn = bool (*)(T&, const Value&);
    using ParseFn = std::optional<Value> (*)(std::string_view);
    // The conversions are plain function pointers, so lambdas passed here must not capture.
    ScalarType(const char* name, ReadFn r, AssignFn a, ParseFn p, bool angles = false)
        : m_name(name), m_read(r), m_assign(a), m_parse(p), m_angles(angles) {}
    std::string name() const override { return m_name; }
    Value read(const void* p) const override { return m_read(*static_cast<const T*>(p)); }
    bool assign(void* p, const Value& v, std::string& error) const override
    {
        // The assign function just reports success; the message is built here from the type's name
        // and the refused value, so the scalar types word their errors alike.
        if (m_assign(*static_cast<T*>(p), v))
            return true;
        error = "expected a " + m_name + ", got " + describe(v);
        return false;
    }
    std::optional<Value> parse(std::string_view w) const override { return m_parse(w); }
    void copy(void* dst, const void* src, const RemapFn&) const override
    {
        *static_cast<T*>(dst) = *static_cast<const T*>(src);
    }
    bool isAngles() const override { return m_angles; }

private:
    std::string m_name;
    ReadFn m_read;
    AssignFn m_assign;
    ParseFn m_parse;
    bool m_angles;
};

const TypeInfo& boolType();
const TypeInfo& intType();
const TypeInfo& floatType();
const TypeInfo& doubleType();
const TypeInfo& stringType();
const TypeInfo& vec2Type();
const TypeInfo& vec3Type();
const TypeInfo& quatType();   // read and written as Euler angles
const TypeInfo& colorType();
const TypeInfo& poseType();
const TypeInfo& eulerType();  // a Vec3 of Euler angles (compared modulo 360)

template <> struct TypeOf<bool> { static const TypeInfo& get() { return boolType(); } };
template <> struct TypeOf<int> { static const TypeInfo& get() { return intType(); } };
template <> struct TypeOf<float> { static const TypeInfo& get() { return floatType(); } };
template <> struct TypeOf<double> { static const TypeInfo& get() { return doubleType(); } };
template <> struct TypeOf<std::string> { static const TypeInfo& get() { return stringType(); } };
template <> struct TypeOf<Vec2> { static const TypeInfo& get() { return vec2Type(); } };
// A Vec3 that holds angles has the same C++ type and would get this description, so such a field
// must be given eulerType() explicitly, as the ClassBuilder property overload with a TypeInfo
// allows.
template <> struct TypeOf<Vec3> { static const TypeInfo& get() { return vec3Type(); } };
template <> struct TypeOf<Quat> { static const TypeInfo& get() { return quatType(); } };
template <> struct TypeOf<Color> { static const TypeInfo& get() { return colorType(); } };
template <> struct TypeOf<Pose> { static const TypeInfo& get() { return poseType(); } };

// Parses the words the scenario format allows for numbers: decimals and fractions "1/60".
std::optional<double> parseNumber(std::string_view word);
// `d` as an int when it is a whole number an int can hold; nullopt for a fraction, a value
// out of range (1e300 would overflow the conversion) or one that is not finite.
std::optional<int> wholeInt(double d);

// ---- enumerations ---------------------------------------------------------------------

// Specialise with `static constexpr std::array<const char*, N> names` (values 0..N-1)
// through MV_ENUM_NAMES.
template <class E>
struct EnumNames;

// Does the name and number work on plain ints, so that the template below adds little more than
// the casts to and from E.
class EnumTypeBase : public TypeInfo {
public:
    EnumTypeBase(std::string name, std::vector<std::string> names) : m_name(std::move(name)), m_names(std::move(names)) {}
    std::string name() const override { return m_name; }
    std::optional<Value> parse(std::string_view w) const override;
    std::optional<Value> fromJson(const Json& j, LoadContext& ctx, std::string& error) const override;
    std::string nameOf(int v) const;

protected:
    // Carries the number together with its name, or its digits when it has none.
    Value valueOf(int v) const { return Value::ofEnum(v, nameOf(v)); }
    bool toInt(const Value& v, int& out) const;

private:
    std::string m_name;
    std::vector<std::string> m_names;
};

template <class E>
class EnumType final : public EnumTypeBase {
public:
    // A name's position in the array is its value, so the second name stands for 1. An enumeration
    // with gaps or another start would get wrong names.
    EnumType() : EnumTypeBase(EnumNames<E>::typeName, {EnumNames<E>::names.begin(), EnumNames<E>::names.end()}) {}
    Value read(const void* p) const override { return valueOf(static_cast<int>(*static_cast<const E*>(p))); }
    bool assign(void* p, const Value& v, std::string& error) const override
    {
        int i = 0;
        // Whole numbers without a name pass as well, so the field can hold a value that names does
        // not list.
        if (!toInt(v, i)) {
            error = "expected a " + name() + ", got " + describe(v);
            return false;
        }
        *static_cast<E*>(p) = static_cast<E>(i);
        return true;
    }
    void copy(void* dst, const void* src, const RemapFn&) const override { *static_cast<E*>(dst) = *static_cast<const E*>(src); }
};

template <class E>
struct TypeOf<E, std::enable_if_t<std::is_enum_v<E>>> {
    static const TypeInfo& get() { static const EnumType<E> t; return t; }
};

// ---- references -----------------------------------------------------------------------

class PointerTypeBase : public TypeInfo {
public:
    std::optional<Value> parse(std::string_view w) const override;
    std::optional<Value> fromJson(const Json& j, LoadContext& ctx, std::string& error) const override;
};

// The field must hold exactly a T*, since it is read through T* const* and converted to Object*
// afterwards. T must be a complete class here, because staticClass and dynamic_cast are used.
template <class T>
class PointerType final : public PointerTypeBase {
public:
    std::string name() const override { return "reference to " + T::staticClass().name(); }
    Value read(const void* p) const override { return Value::ofRef(*static_cast<T* const*>(p)); }
    bool assign(void* p, const Value& v, std::string& error) const override
    {
        // None and an empty reference both clear the field.
        if (v.kind == Value::Kind::None || (v.kind == Value::Kind::Reference && !v.ref)) {
            *static_cast<T**>(p) = nullptr;
            return true;
        }
        if (v.kind == Value::Kind::Reference) {
            // as may answer with a different object: a scene object given to a component field
            // stores its first component of that class. If as finds nothing, the field keeps its
            // old value and error is set.
            if (Object* o = v.ref->as(T::staticClass())) {
                *static_cast<T**>(p) = dynamic_cast<T*>(o);
                if (*static_cast<T**>(p))
                    return true;
            }
        }
        error = "expected a " + name() + ", got " + describe(v);
        return false;
    }
    void copy(void* dst, const void* src, const RemapFn& remap) const override
    {
        T* s = *static_cast<T* const*>(src);
        // A null reference stays null without asking remap. For others, whatever remap returns is
        // stored, so remap decides about targets outside the copied subtree; an object that is no
        // T becomes null.
        Object* o = s ? remap(s) : nullptr;
        *static_cast<T**>(dst) = o ? dynamic_cast<T*>(o) : nullptr;
    }
    Object* target(const void* p) const override { return *static_cast<T* const*>(p); }
    const ClassInfo* referenceClass() const override { return &T::staticClass(); }
};

template <class T>
struct TypeOf<T*, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static const TypeInfo& get() { static const PointerType<T> t; return t; }
};

// ---- containers -----------------------------------------------------------------------

template <class T>
class ListType final : public TypeInfo {
public:
    // Built from the element's name, so nested types read as, for example, list of list of number.
    std::string name() const override { return "list of " + typeOf<T>().name(); }
    bool isContainer() const override { return true; }
    std::size_t count(const void* p) const override { return static_cast<const std::vector<T>*>(p)->size(); }
    Ref element(void* p, std::size_t i) const override
    {
        auto& v = *static_cast<std::vector<T>*>(p);
        if (i >= v.size())
            return {};
        // std::vector<bool> packs its elements into bits and has no bool to point at. The Ref
        // therefore holds a copy, and commit writes it back by index; the list must still exist
        // and be longer than i at that time.
        if constexpr (std::is_same_v<T, bool>) {
            auto tmp = std::make_shared<bool>(v[i]);
            return {tmp.get(), &typeOf<bool>(), tmp, [&v, i, tmp] { v[i] = *tmp; }};
        } else {
            return {&v[i], &typeOf<T>(), nullptr, nullptr};
        }
    }
    bool load(void* p, const Json& j, LoadContext& ctx, std::string& error) const override
    {
        if (!j.is_array()) {
            error = "expected an array";
            return false;
        }
        auto& v = *static_cast<std::vector<T>*>(p);
        // Clearing before the resize drops the old content, so the elements start out default. If
        // the second of three fails, the list keeps its length of 3, with the first loaded and the
        // others default.
        v.clear();
        v.resize(j.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            // Loading into a separate T gives load a real address, which an element of a bool list
            // could not provide.
            T tmp{};
            if (!typeOf<T>().load(&tmp, j[i], ctx, error)) {
                // Each level puts its index in front, so an error in a nested list reads like [2]:
                // [0]: followed by the reason.
                error = "[" + std::to_string(i) + "]: " + error;
                return false;
            }
            v[i] = tmp;
        }
        return true;
    }
    void copy(void* dst, const void* src, const RemapFn& remap) const override
    {
        auto& d = *static_cast<std::vector<T>*>(dst);
        const auto& s = *static_cast<const std::vector<T>*>(src);
        // Elements beyond the source's length are dropped, and the rest are overwritten below.
        d.resize(s.size());
        for (std::size_t i = 0; i < s.size(); ++i) {
            T tmp{};
            // Goes through the element's description instead of plain assignment, so references
            // inside the list are remapped.
            typeOf<T>().copy(&tmp, &s[i], remap);
            d[i] = tmp;
        }
    }
};

template <class T>
struct TypeOf<std::vector<T>> {
    static const TypeInfo& get() { static const ListType<T> t; return t; }
};

template <class T>
class MapType final : public TypeInfo {
public:
    std::string name() const override { return "map of " + typeOf<T>().name(); }
    bool isContainer() const override { return true; }
    std::size_t count(const void* p) const override { return static_cast<const std::map<std::string, T>*>(p)->size(); }
    Ref element(void* p, std::size_t i) const override
    {
        auto& m = *static_cast<std::map<std::string, T>*>(p);
        if (i >= m.size())
            return {};
        auto it = m.begin();
        // Walks from the start, so the cost grows with i. std::map sorts by key, so position 0 is
        // the smallest key, whatever the order in the file.
        std::advance(it, static_cast<long>(i));
        return {&it->second, &typeOf<T>(), nullptr, nullptr};
    }
    Ref entry(void* p, std::string_view key) const override
    {
        auto& m = *static_cast<std::map<std::string, T>*>(p);
        // find is used because operator[] would insert a default entry for a missing key. The key
        // is copied into a std::string, which this map's lookup requires.
        auto it = m.find(std::string(key));
        if (it == m.end())
            return {};
        return {&it->second, &typeOf<T>(), nullptr, nullptr};
    }
    bool load(void* p, const Json& j, LoadContext& ctx, std::string& error) const override
    {
        if (!j.is_object()) {
            error = "expected an object";
            return false;
        }
        auto& m = *static_cast<std::map<std::string, T>*>(p);
        // Earlier entries are dropped, not merged. If an entry fails, those loaded before it stay
        // in the map and error starts with the failing key.
        m.clear();
        for (const auto& [k, v] : j.items()) {
            T tmp{};
            if (!typeOf<T>().load(&tmp, v, ctx, error)) {
                error = "[\"" + k + "\"]: " + error;
                return false;
            }
            m[k] = tmp;
        }
        return true;
    }
    void copy(void* dst, const void* src, const RemapFn& remap) const override
    {
        auto& d = *static_cast<std::map<std::string, T>*>(dst);
        // Runs before src is read, so src and dst must be different maps.
        d.clear();
        for (const auto& [k, v] : *static_cast<const std::map<std::string, T>*>(src)) {
            T tmp{};
            typeOf<T>().copy(&tmp, &v, remap);
            d[k] = tmp;
        }
    }
};

template <class T>
struct TypeOf<std::map<std::string, T>> {
    static const TypeInfo& get() { static const MapType<T> t; return t; }
};

} // namespace eng

// Use it at global scope, because it specialises a template of namespace eng, and before the first
// typeOf<E>(). The type name is the argument as written, so app::Mode appears with its namespace
// in messages. At least one name is needed for the array's type to be deduced.
#define MV_ENUM_NAMES(E, ...)                                                               \
    template <>                                                                              \
    struct eng::EnumNames<E> {                                                              \
        static constexpr const char* typeName = #E;                                         \
        static constexpr std::array names{__VA_ARGS__};                                      \
    }
