#pragma once
// A small JSON reader (RFC 8259) for scene files and documents from the network.
// Input is untrusted: any byte sequence gives a value or an error, never a crash, and
// nesting depth and size are bounded by ParseLimits. Thread-agnostic; values are immutable
// after parsing.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace eng::json {

enum class Kind { Null, Bool, Number, String, Array, Object };

class Value {
public:
    using Array = std::vector<Value>;
    using Member = std::pair<std::string, Value>;
    using Object = std::vector<Member>; // members in document order

    Value() = default; // null
    static Value makeBool(bool b);
    static Value makeNumber(double d);
    static Value makeString(std::string s);
    static Value makeArray(Array a);
    static Value makeObject(Object o);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }
    bool isBool() const { return m_kind == Kind::Bool; }
    bool isNumber() const { return m_kind == Kind::Number; }
    bool isString() const { return m_kind == Kind::String; }
    bool isArray() const { return m_kind == Kind::Array; }
    bool isObject() const { return m_kind == Kind::Object; }

    // Accessors return the stored value; calling one of the wrong kind gives the fallback.
    bool asBool(bool fallback = false) const;
    double asNumber(double fallback = 0.0) const;
    const std::string& asString() const;      // empty string for other kinds
    const Array& asArray() const;             // empty array for other kinds
    const Object& asObject() const;           // empty object for other kinds

    // Object member lookup by exact, case-sensitive name; the last one wins on duplicates.
    const Value* find(std::string_view name) const;

private:
    Kind m_kind = Kind::Null;
    bool m_bool = false;
    double m_number = 0.0;
    std::shared_ptr<const std::string> m_string;
    std::shared_ptr<const Array> m_array;
    std::shared_ptr<const Object> m_object;
};

struct ParseLimits {
    std::size_t maxDepth = 128;            // arrays and objects nested deeper fail
    std::size_t maxBytes = 16 * 1024 * 1024;
};

struct ParseError {
    std::size_t line = 1;   // 1-based
    std::size_t column = 1; // 1-based, in bytes
    std::string message;
};

// Parses one JSON text (surrounding white space allowed, nothing else after it).
// Strings must be valid UTF-8; \u escapes (with surrogate pairs) are decoded to UTF-8.
std::optional<Value> parse(std::string_view text, ParseError* error = nullptr, const ParseLimits& limits = {});

// Writes a value back as compact JSON text (used for the store file and for diagnostics).
std::string serialize(const Value& value);

} // namespace eng::json
