/*
 * Moves values between a described field in memory, a neutral Value, and the words or JSON that
 * spell it. parse and fromJson build a Value, then assign checks its kind and length before
 * writing the field; read goes the other way, and describe prints a Value for messages. JSON
 * strings are first tried as script words, so both sources share their literals. The type
 * functions return function-local statics, built on first use from small read, assign and parse
 * functions. Enumerations and references replace fromJson, since names and paths need their own
 * lookup.
 */
#include "engine/reflect/Type.h"
#include "engine/reflect/ClassInfo.h"

#include "engine/core/FromChars.h"

#include <cmath>
#include <fmt/format.h>

namespace eng {

// ---- Object ---------------------------------------------------------------------------

Object* Object::as(const ClassInfo& want) { return classInfo().isA(want) ? this : nullptr; }

std::string Object::displayName() const { return classInfo().name(); }

const ClassInfo& Object::staticClass()
{
    static const ClassInfo info("Object", nullptr);
    return info;
}

// ---- Value ----------------------------------------------------------------------------

namespace {

// Whole numbers print without a decimal point, others with six significant digits: 3.0 gives 3,
// and the float 0.1, which widens to about 0.10000000149, gives 0.1.
std::string shortNumber(double d)
{
    // The size limit keeps the cast to long long in range; 1e15 itself takes the second format and
    // prints as 1e+15.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
        return fmt::format("{}", static_cast<long long>(d));
    return fmt::format("{:.6g}", d);
}

} // namespace

std::string describe(const Value& v)
{
    switch (v.kind) {
    case Value::Kind::None: return "none";
    case Value::Kind::Bool: return v.boolean ? "true" : "false";
    // A number that carries a text prints that text, so an enumeration value can show its name
    // instead of digits.
    case Value::Kind::Number: return v.text.empty() ? shortNumber(v.number) : v.text;
    case Value::Kind::Text: return "\"" + v.text + "\"";
    case Value::Kind::Vector: {
        if (v.isColor && v.vec.size() == 4) {
            // Clamping first keeps a channel within two hex digits: 0.5 scales to 127.5, rounds to
            // 128 and prints as 80, while 1.5 is cut to 1 and prints as FF.
            auto ch = [](double c) { return static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
            return fmt::format("#{:02X}{:02X}{:02X}{:02X}", ch(v.vec[0]), ch(v.vec[1]), ch(v.vec[2]), ch(v.vec[3]));
        }
        std::string s;
        for (std::size_t i = 0; i < v.vec.size(); ++i)
            s += (i ? "," : "") + shortNumber(v.vec[i]);
        return s;
    }
    case Value::Kind::Reference: return v.ref ? v.ref->displayName() : "none";
    }
    return "?";
}

std::optional<int> wholeInt(double d)
{
    // Written as not-in-range so that NaN, which fails both comparisons, is refused too. The check
    // must precede the cast, as converting a double outside int's range is undefined. 3.0 passes;
    // 2.5 differs from its floor and is refused.
    if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != std::floor(d))
        return std::nullopt;
    return static_cast<int>(d);
}

std::optional<double> parseNumber(std::string_view w)
{
    // The word must be used up to its end, so 12px is refused instead of read as 12.
    auto parsePlain = [](std::string_view s) -> std::optional<double> {
        if (s.empty())
            return std::nullopt;
        if (s.front() == '+')
            s.remove_prefix(1);
        double d = 0;
        auto [end, ec] = fromChars(s.data(), s.data() + s.size(), d);
        if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(d))
            return std::nullopt;
        return d;
    };
    // Splits at the first slash: 1/60 gives about 0.0167, while 1/2/3 leaves 2/3 as divisor, which
    // parsePlain refuses. A zero divisor gives nullopt rather than infinity.
    if (auto slash = w.find('/'); slash != std::string_view::npos) {
        auto a = parsePlain(w.substr(0, slash)), b = parsePlain(w.substr(slash + 1));
        if (!a || !b || *b == 0)
            return std::nullopt;
        return *a / *b;
    }
    return parsePlain(w);
}

// ---- TypeInfo defaults ----------------------------------------------------------------

Value TypeInfo::read(const void*) const { return {}; }

// Lists and maps keep this refusal: they are filled through load or element by element, not from
// one Value.
bool TypeInfo::assign(void*, const Value&, std::string& error) const
{
    error = name() + " cannot be assigned";
    return false;
}

std::optional<Value> TypeInfo::parse(std::string_view) const { return std::nullopt; }

namespace {

// Goes by the JSON type alone and leaves it to assign whether the kind fits the field. Objects,
// and arrays holding anything but numbers, have no Value form and give nullopt.
std::optional<Value> valueFromJson(const Json& j)
{
    if (j.is_null())
        return Value::none();
    if (j.is_boolean())
        return Value::ofBool(j.get<bool>());
    if (j.is_number())
        return Value::ofNumber(j.get<double>());
    if (j.is_string())
        return Value::ofText(j.get_ref<const std::string&>());
    if (j.is_array()) {
        std::vector<double> d;
        for (const auto& e : j) {
            if (!e.is_number())
                return std::nullopt;
            d.push_back(e.get<double>());
        }
        return Value::ofVector(std::move(d));
    }
    return std::nullopt;
}

} // namespace

// A string that parse refuses is no error yet: it goes on as a text value. For a number field, abc
// is then refused by assign, whose message names both the expected type and the word.
std::optional<Value> TypeInfo::fromJson(const Json& j, LoadContext&, std::string& error) const
{
    // Strings go through the same literal words as scenario scripts ("#FFFFFF", "1/60").
    if (j.is_string())
        if (auto v = parse(j.get_ref<const std::string&>()))
            return v;
    auto v = valueFromJson(j);
    if (!v)
        error = "expected a " + name();
    return v;
}

bool TypeInfo::load(void* p, const Json& j, LoadContext& ctx, std::string& error) const
{
    auto v = fromJson(j, ctx, error);
    return v && assign(p, *v, error);
}

// ---- scalars --------------------------------------------------------------------------

namespace {

// Leaves out alone when v is no number; doubleType passes the field itself as out and relies on
// this to keep the old value when an assign fails.
bool numberOf(const Value& v, double& out)
{
    if (v.kind == Value::Kind::Number) {
        out = v.number;
        return true;
    }
    return false;
}

bool vectorOf(const Value& v, std::size_t n, std::vector<double>& out)
{
    if (v.kind != Value::Kind::Vector || v.vec.size() != n)
        return false;
    out = v.vec;
    return true;
}

std::optional<Value> parseVector(std::string_view w, std::size_t n)
{
    std::vector<double> d;
    std::size_t start = 0;
    // Including w.size() makes a trailing comma count as an empty last part. For the four
    // characters 1,2, start reaches 4, the empty part fails to parse, and the word is refused
    // instead of passing as two numbers.
    while (start <= w.size()) {
        auto comma = w.find(',', start);
        auto part = w.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        auto num = parseNumber(part);
        if (!num)
            return std::nullopt;
        d.push_back(*num);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    if (d.size() != n)
        return std::nullopt;
    return Value::ofVector(std::move(d));
}

std::optional<Value> parseNumberWord(std::string_view w)
{
    if (auto d = parseNumber(w))
        return Value::ofNumber(*d);
    return std::nullopt;
}

std::optional<Value> parseColorWord(std::string_view w)
{
    Color c;
    if (!parseHtmlColor(std::string(w).c_str(), c))
        return std::nullopt;
    Value v = Value::ofVector({c.r, c.g, c.b, c.a});
    // Makes describe print the value in hex instead of as four plain numbers.
    v.isColor = true;
    return v;
}

Value colorValue(const Color& c)
{
    Value v = Value::ofVector({c.r, c.g, c.b, c.a});
    v.isColor = true;
    return v;
}

// Adds named members to another description and leaves the whole value to it. load needs no
// forwarding: the inherited version calls fromJson and assign, which are forwarded.
template <class T>
class PartType final : public TypeInfo {
    // A value type whose members can be addressed on their own (colour channels, pose parts).
public:
    using Members = std::vector<std::pair<std::string, std::function<Ref(T&)>>>;
    PartType(const TypeInfo& whole, Members members) : m_whole(whole), m_members(std::move(members)) {}
    std::string name() const override { return m_whole.name(); }
    Value read(const void* p) const override { return m_whole.read(p); }
    bool assign(void* p, const Value& v, std::string& e) const override { return m_whole.assign(p, v, e); }
    std::optional<Value> parse(std::string_view w) const override { return m_whole.parse(w); }
    std::optional<Value> fromJson(const Json& j, LoadContext& c, std::string& e) const override { return m_whole.fromJson(j, c, e); }
    void copy(void* d, const void* s, const RemapFn& r) const override { m_whole.copy(d, s, r); }
    bool isAngles() const override { return m_whole.isAngles(); }
    Ref member(void* p, std::string_view name) const override
    {
        for (const auto& [n, get] : m_members)
            if (n == name)
                return get(*static_cast<T*>(p));
        return {};
    }

private:
    const TypeInfo& m_whole;
    Members m_members;
};

} // namespace

const TypeInfo& boolType()
{
    static const ScalarType<bool> t(
        "boolean", [](const bool& b) { return Value::ofBool(b); },
        [](bool& b, const Value& v) {
            // Strict on kind: the number 1 does not count as true.
            if (v.kind != Value::Kind::Bool)
                return false;
            b = v.boolean;
            return true;
        },
        [](std::string_view w) -> std::optional<Value> {
            if (w == "true")
                return Value::ofBool(true);
            if (w == "false")
                return Value::ofBool(false);
            return std::nullopt;
        });
    return t;
}

const TypeInfo& intType()
{
    static const ScalarType<int> t(
        "integer", [](const int& i) { return Value::ofNumber(i); },
        [](int& i, const Value& v) {
            double d = 0;
            // Fractions are refused, not rounded: 2.0 is stored as 2, while 2.5 leaves i
            // unchanged. The word 6/2 therefore works as 3, but 1/2 parses and is then refused
            // here.
            const std::optional<int> whole = numberOf(v, d) ? wholeInt(d) : std::nullopt;
            if (!whole)
                return false;
            i = *whole;
            return true;
        },
        parseNumberWord);
    return t;
}

const TypeInfo& floatType()
{
    static const ScalarType<float> t(
        "number", [](const float& f) { return Value::ofNumber(f); },
        [](float& f, const Value& v) {
            double d = 0;
            if (!numberOf(v, d))
                return false;
            // Narrowing rounds, so a value can read back slightly changed: 0.1 returns as about
            // 0.1000000015.
            f = static_cast<float>(d);
            return true;
        },
        parseNumberWord);
    return t;
}

const TypeInfo& doubleType()
{
    static const ScalarType<double> t(
        "number", [](const double& f) { return Value::ofNumber(f); },
        [](double& f, const Value& v) { return numberOf(v, f); }, parseNumberWord);
    return t;
}

const TypeInfo& stringType()
{
    static const ScalarType<std::string> t(
        "text", [](const std::string& s) { return Value::ofText(s); },
        [](std::string& s, const Value& v) {
            // A JSON null arrives as None and empties the text instead of failing.
            if (v.kind == Value::Kind::None) {
                s.clear();
                return true;
            }
            if (v.kind != Value::Kind::Text)
                return false;
            s = v.text;
            return true;
        },
        [](std::string_view w) -> std::optional<Value> {
            // Handled apart from other words, which are taken literally and never fail. JSON
            // strings pass through here too, so scene files get the same treatment.
            if (w == "none")
                return Value::ofText("");
            return Value::ofText(std::string(w));
        });
    return t;
}

const TypeInfo& vec2Type()
{
    static const ScalarType<Vec2> t(
        "2-vector", [](const Vec2& a) { return Value::ofVector({a.x, a.y}); },
        [](Vec2& a, const Value& v) {
            std::vector<double> d;
            if (!vectorOf(v, 2, d))
                return false;
            a = {static_cast<float>(d[0]), static_cast<float>(d[1])};
            return true;
        },
        [](std::string_view w) { return parseVector(w, 2); });
    return t;
}

namespace {

bool assignVec3(Vec3& a, const Value& v)
{
    std::vector<double> d;
    if (!vectorOf(v, 3, d))
        return false;
    a = {static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2])};
    return true;
}

Value readVec3(const Vec3& a) { return Value::ofVector({a.x, a.y, a.z}); }

std::optional<Value> parseVec3(std::string_view w) { return parseVector(w, 3); }

} // namespace

const TypeInfo& vec3Type()
{
    static const ScalarType<Vec3> t("3-vector", readVec3, assignVec3, parseVec3);
    return t;
}

const TypeInfo& eulerType()
{
    // Shares storage and conversions with vec3Type; the name and the angles flag, the final true,
    // set it apart.
    static const ScalarType<Vec3> t("Euler angles", readVec3, assignVec3, parseVec3, true);
    return t;
}

const TypeInfo& quatType()
{
    // Stored as a quaternion but exposed as three Euler angles. Several angle triples describe one
    // rotation, so a read may return other angles than were assigned.
    static const ScalarType<Quat> t(
        "rotation", [](const Quat& q) { return readVec3(q.toEuler()); },
        [](Quat& q, const Value& v) {
            Vec3 e;
            if (!assignVec3(e, v))
                return false;
            q = Quat::euler(e);
            return true;
        },
        parseVec3, true);
    return t;
}

const TypeInfo& colorType()
{
    static const ScalarType<Color> whole(
        "colour", colorValue,
        [](Color& c, const Value& v) {
            std::vector<double> d;
            // Three components are accepted too: the comma expression copies them into d and
            // appends an alpha of 1, so [1,0,0] becomes 1,0,0,1.
            if (vectorOf(v, 4, d) || (v.kind == Value::Kind::Vector && v.vec.size() == 3 && (d = v.vec, d.push_back(1), true))) {
                c = {static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2]), static_cast<float>(d[3])};
                return true;
            }
            return false;
        },
        parseColorWord);
    // whole comes first because t keeps a reference to it and statics are destroyed in reverse
    // order. The members point straight into the colour, so writing a channel needs no commit.
    static const PartType<Color> t(whole, {
        {"r", [](Color& c) { return Ref{&c.r, &floatType(), nullptr, nullptr}; }},
        {"g", [](Color& c) { return Ref{&c.g, &floatType(), nullptr, nullptr}; }},
        {"b", [](Color& c) { return Ref{&c.b, &floatType(), nullptr, nullptr}; }},
        {"a", [](Color& c) { return Ref{&c.a, &floatType(), nullptr, nullptr}; }},
    });
    return t;
}

// A pose has no single-value form: reading gives the position alone and assigning the whole is
// refused. Its parts are written through the members, while copy still copies the complete Pose.
const TypeInfo& poseType()
{
    static const ScalarType<Pose> whole(
        "pose", [](const Pose& p) { return readVec3(p.position); },
        [](Pose&, const Value&) { return false; }, [](std::string_view) -> std::optional<Value> { return std::nullopt; });
    // euler and rotation name the same quaternion, and quatType presents both as Euler angles.
    static const PartType<Pose> t(whole, {
        {"position", [](Pose& p) { return Ref{&p.position, &vec3Type(), nullptr, nullptr}; }},
        {"euler", [](Pose& p) { return Ref{&p.rotation, &quatType(), nullptr, nullptr}; }},
        {"rotation", [](Pose& p) { return Ref{&p.rotation, &quatType(), nullptr, nullptr}; }},
    });
    return t;
}

// ---- enumerations ---------------------------------------------------------------------

std::string EnumTypeBase::nameOf(int v) const
{
    // The sign is tested before the cast, as a negative int would become a huge index. With three
    // names, 1 gives the second name and 5, having none, gives its digits.
    if (v >= 0 && static_cast<std::size_t>(v) < m_names.size())
        return m_names[static_cast<std::size_t>(v)];
    return std::to_string(v);
}

// Names are tried before numbers and must match exactly, including case. A whole number needs no
// name, so 7 is accepted for an enumeration with three.
std::optional<Value> EnumTypeBase::parse(std::string_view w) const
{
    for (std::size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == w)
            return valueOf(static_cast<int>(i));
    if (auto d = parseNumber(w))
        if (const std::optional<int> i = wholeInt(*d))
            return valueOf(*i);
    return std::nullopt;
}

// Unlike the base version, an unknown word fails here with the list of names instead of going on
// as a text. A fraction such as 1.5 ends in the same message.
std::optional<Value> EnumTypeBase::fromJson(const Json& j, LoadContext&, std::string& error) const
{
    if (j.is_string())
        if (auto v = parse(j.get_ref<const std::string&>()))
            return v;
    if (j.is_number())
        if (const std::optional<int> i = wholeInt(j.get<double>()))
            return valueOf(*i);
    std::string all;
    for (const auto& n : m_names)
        all += (all.empty() ? "" : ", ") + n;
    error = "expected one of " + all;
    return std::nullopt;
}

// Writes out on success alone. The text branch reuses parse, so a word or a number given as text
// works as well.
bool EnumTypeBase::toInt(const Value& v, int& out) const
{
    if (v.kind == Value::Kind::Number) {
        const std::optional<int> i = wholeInt(v.number);
        if (i)
            out = *i;
        return i.has_value();
    }
    if (v.kind == Value::Kind::Text)
        if (auto p = parse(v.text)) {
            out = static_cast<int>(p->number);
            return true;
        }
    return false;
}

// ---- references -----------------------------------------------------------------------

std::optional<Value> PointerTypeBase::parse(std::string_view w) const
{
    if (w == "none")
        return Value::ofRef(nullptr);
    return std::nullopt; // anything else is a target, resolved by the caller
}

// A string goes to the context as a path without passing through parse, so none is no special word
// here; an empty reference is written as null. resolve sets error when it finds nothing.
std::optional<Value> PointerTypeBase::fromJson(const Json& j, LoadContext& ctx, std::string& error) const
{
    if (j.is_null())
        return Value::ofRef(nullptr);
    if (!j.is_string()) {
        error = "expected a path to a " + referenceClass()->name();
        return std::nullopt;
    }
    Object* o = ctx.resolve(j.get_ref<const std::string&>(), *referenceClass(), error);
    if (!o)
        return std::nullopt;
    return Value::ofRef(o);
}

} // namespace eng
