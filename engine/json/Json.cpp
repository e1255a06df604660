#include "engine/json/Json.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace eng::json {

namespace {

const std::string& emptyString()
{
    static const std::string empty;
    return empty;
}

const Value::Array& emptyArray()
{
    static const Value::Array empty;
    return empty;
}

const Value::Object& emptyObject()
{
    static const Value::Object empty;
    return empty;
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

int hexDigitValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Length of the well-formed UTF-8 sequence starting at text[pos], or 0 if there is none.
// The narrowed ranges for the second byte after E0, ED, F0 and F4 are what exclude
// overlong forms, encoded surrogates and code points above U+10FFFF; C0, C1 and F5..FF
// can never start a sequence.
std::size_t validUtf8Length(std::string_view text, std::size_t pos)
{
    auto byteAt = [&](std::size_t i) -> unsigned {
        // A value no continuation range accepts, so running off the end reads as truncated.
        return pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : 0x100u;
    };
    auto inRange = [](unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };

    const unsigned lead = byteAt(0);
    if (lead < 0x80)
        return 1;
    if (inRange(lead, 0xC2, 0xDF))
        return inRange(byteAt(1), 0x80, 0xBF) ? 2 : 0;
    if (inRange(lead, 0xE0, 0xEF)) {
        const unsigned lo = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned hi = lead == 0xED ? 0x9F : 0xBF;
        return inRange(byteAt(1), lo, hi) && inRange(byteAt(2), 0x80, 0xBF) ? 3 : 0;
    }
    if (inRange(lead, 0xF0, 0xF4)) {
        const unsigned lo = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned hi = lead == 0xF4 ? 0x8F : 0xBF;
        return inRange(byteAt(1), lo, hi) && inRange(byteAt(2), 0x80, 0xBF) && inRange(byteAt(3), 0x80, 0xBF)
            ? 4
            : 0;
    }
    return 0;
}

void appendUtf8(std::string& out, unsigned codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// from_chars reports overflow and underflow with the same error code. The two are told
// apart by the decimal exponent of the leading significant digit: anything out of range is
// hundreds of orders of magnitude away from 1, so only its sign matters. The text has
// already been checked against the number grammar.
bool exceedsDoubleRange(std::string_view number)
{
    std::size_t i = number[0] == '-' ? 1 : 0;
    const std::size_t intStart = i;
    while (i < number.size() && isDigit(number[i]))
        ++i;

    long long leadExponent = 0;
    if (number[intStart] != '0') {
        leadExponent = static_cast<long long>(i - intStart) - 1;
    } else {
        leadExponent = -1;
        if (i < number.size() && number[i] == '.') {
            ++i;
            for (; i < number.size() && number[i] == '0'; ++i)
                --leadExponent;
        }
    }

    while (i < number.size() && number[i] != 'e' && number[i] != 'E')
        ++i;
    long long exponent = 0;
    if (i < number.size()) {
        ++i;
        bool negative = false;
        if (number[i] == '+' || number[i] == '-') {
            negative = number[i] == '-';
            ++i;
        }
        // Saturate: the exponent may have any number of digits.
        for (; i < number.size(); ++i) {
            if (exponent < 1'000'000'000)
                exponent = exponent * 10 + (number[i] - '0');
        }
        if (negative)
            exponent = -exponent;
    }
    return leadExponent + exponent > 0;
}

class Parser {
public:
    Parser(std::string_view text, const ParseLimits& limits)
        : m_text(text)
        , m_limits(limits)
    {
    }

    std::optional<Value> run(ParseError* error)
    {
        if (m_text.size() > m_limits.maxBytes) {
            failAt(0, "text exceeds the size limit");
        } else {
            skipWhitespace();
            Value value;
            if (parseValue(value, 0)) {
                skipWhitespace();
                if (atEnd())
                    return value;
                fail("unexpected text after JSON value");
            }
        }
        if (error)
            *error = makeError();
        return std::nullopt;
    }

private:
    // Records only the first failure; callers unwind by returning false.
    bool failAt(std::size_t pos, const char* message)
    {
        if (!m_errorMessage) {
            m_errorPos = pos;
            m_errorMessage = message;
        }
        return false;
    }
    bool fail(const char* message) { return failAt(m_pos, message); }

    // Line and column are only needed on failure, so they are recovered from the offset
    // here instead of being tracked for every byte.
    ParseError makeError() const
    {
        ParseError error;
        error.message = m_errorMessage ? m_errorMessage : "invalid JSON";
        std::size_t lineStart = 0;
        for (std::size_t i = 0; i < m_errorPos; ++i) {
            if (m_text[i] == '\n') {
                ++error.line;
                lineStart = i + 1;
            }
        }
        error.column = m_errorPos - lineStart + 1;
        return error;
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    // -1 at the end, so a NUL byte in the input is not mistaken for the end.
    int peek() const { return atEnd() ? -1 : static_cast<unsigned char>(m_text[m_pos]); }

    void skipWhitespace()
    {
        while (!atEnd()) {
            const char c = m_text[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_pos;
        }
    }

    // depth is the number of arrays and objects enclosing the value; recursion is bounded
    // by the limit because every container checks it before descending.
    bool parseValue(Value& out, std::size_t depth)
    {
        const int c = peek();
        switch (c) {
        case '{':
            return parseObject(out, depth);
        case '[':
            return parseArray(out, depth);
        case '"': {
            std::string s;
            if (!parseString(s))
                return false;
            out = Value::makeString(std::move(s));
            return true;
        }
        case 't':
            return parseLiteral("true", Value::makeBool(true), out);
        case 'f':
            return parseLiteral("false", Value::makeBool(false), out);
        case 'n':
            return parseLiteral("null", Value(), out);
        case -1:
            return fail("unexpected end of input");
        default:
            if (c == '-' || isDigit(c))
                return parseNumber(out);
            return fail("expected a value");
        }
    }

    bool parseLiteral(std::string_view word, Value value, Value& out)
    {
        if (m_text.substr(m_pos, word.size()) != word)
            return fail("invalid literal");
        m_pos += word.size();
        out = std::move(value);
        return true;
    }

    bool parseArray(Value& out, std::size_t depth)
    {
        if (depth >= m_limits.maxDepth)
            return fail("nesting too deep");
        ++m_pos;
        skipWhitespace();
        Value::Array items;
        if (peek() == ']') {
            ++m_pos;
            out = Value::makeArray(std::move(items));
            return true;
        }
        for (;;) {
            Value item;
            if (!parseValue(item, depth + 1))
                return false;
            items.push_back(std::move(item));
            skipWhitespace();
            const int c = peek();
            if (c == ']') {
                ++m_pos;
                break;
            }
            if (c != ',')
                return fail(c < 0 ? "unterminated array" : "expected ',' or ']' in array");
            ++m_pos;
            skipWhitespace();
            if (peek() == ']')
                return fail("trailing comma in array");
        }
        out = Value::makeArray(std::move(items));
        return true;
    }

    bool parseObject(Value& out, std::size_t depth)
    {
        if (depth >= m_limits.maxDepth)
            return fail("nesting too deep");
        ++m_pos;
        skipWhitespace();
        Value::Object members;
        if (peek() == '}') {
            ++m_pos;
            out = Value::makeObject(std::move(members));
            return true;
        }
        for (;;) {
            const int first = peek();
            if (first != '"')
                return fail(first < 0 ? "unterminated object" : "expected string for object key");
            std::string key;
            if (!parseString(key))
                return false;
            skipWhitespace();
            if (peek() != ':')
                return fail("expected ':' after object key");
            ++m_pos;
            skipWhitespace();
            Value value;
            if (!parseValue(value, depth + 1))
                return false;
            members.emplace_back(std::move(key), std::move(value));
            skipWhitespace();
            const int c = peek();
            if (c == '}') {
                ++m_pos;
                break;
            }
            if (c != ',')
                return fail(c < 0 ? "unterminated object" : "expected ',' or '}' in object");
            ++m_pos;
            skipWhitespace();
            if (peek() == '}')
                return fail("trailing comma in object");
        }
        out = Value::makeObject(std::move(members));
        return true;
    }

    bool parseString(std::string& out)
    {
        // Reported at the opening quote: a missing closing quote swallows the rest of the
        // text, so the end of input says little about where the mistake is.
        const std::size_t start = m_pos;
        ++m_pos;
        for (;;) {
            const std::size_t runStart = m_pos;
            while (!atEnd()) {
                const unsigned char c = static_cast<unsigned char>(m_text[m_pos]);
                if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80)
                    break;
                ++m_pos;
            }
            out.append(m_text.data() + runStart, m_pos - runStart);

            if (atEnd())
                return failAt(start, "unterminated string");
            const unsigned char c = static_cast<unsigned char>(m_text[m_pos]);
            if (c == '"') {
                ++m_pos;
                return true;
            }
            if (c < 0x20)
                return fail("control character in string");
            if (c >= 0x80) {
                const std::size_t length = validUtf8Length(m_text, m_pos);
                if (length == 0)
                    return fail("invalid UTF-8 in string");
                out.append(m_text.data() + m_pos, length);
                m_pos += length;
                continue;
            }
            if (!parseEscape(out))
                return false;
        }
    }

    bool parseEscape(std::string& out)
    {
        const std::size_t start = m_pos;
        ++m_pos;
        char simple = 0;
        switch (peek()) {
        case '"': simple = '"'; break;
        case '\\': simple = '\\'; break;
        case '/': simple = '/'; break;
        case 'b': simple = '\b'; break;
        case 'f': simple = '\f'; break;
        case 'n': simple = '\n'; break;
        case 'r': simple = '\r'; break;
        case 't': simple = '\t'; break;
        case 'u': break;
        default: return failAt(start, "invalid escape sequence");
        }
        ++m_pos;
        if (simple) {
            out += simple;
            return true;
        }

        unsigned codePoint = 0;
        if (!parseHex4(codePoint))
            return false;
        if (codePoint >= 0xDC00 && codePoint <= 0xDFFF)
            return failAt(start, "unpaired surrogate in \\u escape");
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
            if (m_text.substr(m_pos, 2) != "\\u")
                return failAt(start, "unpaired surrogate in \\u escape");
            m_pos += 2;
            unsigned low = 0;
            if (!parseHex4(low))
                return false;
            if (low < 0xDC00 || low > 0xDFFF)
                return failAt(start, "unpaired surrogate in \\u escape");
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, codePoint);
        return true;
    }

    bool parseHex4(unsigned& out)
    {
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigitValue(peek());
            if (digit < 0)
                return fail("expected four hex digits after \\u");
            value = value * 16 + static_cast<unsigned>(digit);
            ++m_pos;
        }
        out = value;
        return true;
    }

    bool parseNumber(Value& out)
    {
        // The grammar is checked here because from_chars is more lenient (it accepts
        // "inf", "nan" and leading zeros); it is then only given text that passed.
        const std::size_t start = m_pos;
        const bool negative = peek() == '-';
        if (negative)
            ++m_pos;
        if (peek() == '0') {
            ++m_pos;
            if (isDigit(peek()))
                return fail("leading zeros are not allowed");
        } else if (isDigit(peek())) {
            while (isDigit(peek()))
                ++m_pos;
        } else {
            return fail("expected digit in number");
        }
        if (peek() == '.') {
            ++m_pos;
            if (!isDigit(peek()))
                return fail("expected digit after decimal point");
            while (isDigit(peek()))
                ++m_pos;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++m_pos;
            if (peek() == '+' || peek() == '-')
                ++m_pos;
            if (!isDigit(peek()))
                return fail("expected digit in exponent");
            while (isDigit(peek()))
                ++m_pos;
        }

        const char* first = m_text.data() + start;
        const char* last = m_text.data() + m_pos;
        double number = 0.0;
        const auto [ptr, ec] = std::from_chars(first, last, number);
        if (ec == std::errc::result_out_of_range) {
            // Too large has no finite double and no JSON spelling on the way back out, so
            // it is refused; too small is as close to zero as a double gets.
            if (exceedsDoubleRange(std::string_view(first, static_cast<std::size_t>(last - first))))
                return failAt(start, "number out of range");
            number = negative ? -0.0 : 0.0;
        } else if (ec != std::errc() || ptr != last) {
            return failAt(start, "invalid number");
        }
        out = Value::makeNumber(number);
        return true;
    }

    std::string_view m_text;
    const ParseLimits& m_limits;
    std::size_t m_pos = 0;
    std::size_t m_errorPos = 0;
    const char* m_errorMessage = nullptr;
};

void writeString(std::string& out, const std::string& s)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            // Strings built in code may hold bytes that are not UTF-8; writing them as is
            // would produce text that parse() refuses, e.g. a store file that never loads.
            const std::size_t length = validUtf8Length(s, i);
            if (length == 0) {
                out += "\\ufffd";
                ++i;
            } else {
                out.append(s, i, length);
                i += length;
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hexDigits[c >> 4];
                out += hexDigits[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
}

void writeNumber(std::string& out, double number)
{
    // JSON has no spelling for NaN or infinity; null is what other writers use too.
    if (!std::isfinite(number)) {
        out += "null";
        return;
    }
    char buffer[64];
    // The shortest form would write 100000 as 1e+05; whole numbers a double holds exactly
    // are written out in full so stored counters read as they are.
    constexpr double maxExactInteger = 9007199254740992.0; // 2^53
    const bool wholeNumber = std::fabs(number) <= maxExactInteger && std::trunc(number) == number;
    const auto result = wholeNumber
        ? std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed)
        : std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, result.ptr);
}

// Recursion here follows the nesting of the value; values from parse() are bounded by
// ParseLimits::maxDepth.
void writeValue(std::string& out, const Value& value)
{
    switch (value.kind()) {
    case Kind::Null:
        out += "null";
        break;
    case Kind::Bool:
        out += value.asBool() ? "true" : "false";
        break;
    case Kind::Number:
        writeNumber(out, value.asNumber());
        break;
    case Kind::String:
        writeString(out, value.asString());
        break;
    case Kind::Array: {
        out += '[';
        bool first = true;
        for (const Value& item : value.asArray()) {
            if (!first)
                out += ',';
            first = false;
            writeValue(out, item);
        }
        out += ']';
        break;
    }
    case Kind::Object: {
        out += '{';
        bool first = true;
        for (const auto& [name, member] : value.asObject()) {
            if (!first)
                out += ',';
            first = false;
            writeString(out, name);
            out += ':';
            writeValue(out, member);
        }
        out += '}';
        break;
    }
    }
}

} // namespace

Value Value::makeBool(bool b)
{
    Value v;
    v.m_kind = Kind::Bool;
    v.m_bool = b;
    return v;
}

Value Value::makeNumber(double d)
{
    Value v;
    v.m_kind = Kind::Number;
    v.m_number = d;
    return v;
}

Value Value::makeString(std::string s)
{
    Value v;
    v.m_kind = Kind::String;
    v.m_string = std::make_shared<const std::string>(std::move(s));
    return v;
}

Value Value::makeArray(Array a)
{
    // Empty containers share one allocation: input like [[],[],...] would otherwise cost
    // a heap block per two bytes of text.
    static const auto sharedEmpty = std::make_shared<const Array>();
    Value v;
    v.m_kind = Kind::Array;
    v.m_array = a.empty() ? sharedEmpty : std::make_shared<const Array>(std::move(a));
    return v;
}

Value Value::makeObject(Object o)
{
    static const auto sharedEmpty = std::make_shared<const Object>();
    Value v;
    v.m_kind = Kind::Object;
    v.m_object = o.empty() ? sharedEmpty : std::make_shared<const Object>(std::move(o));
    return v;
}

bool Value::asBool(bool fallback) const
{
    return m_kind == Kind::Bool ? m_bool : fallback;
}

double Value::asNumber(double fallback) const
{
    return m_kind == Kind::Number ? m_number : fallback;
}

const std::string& Value::asString() const
{
    return m_kind == Kind::String && m_string ? *m_string : emptyString();
}

const Value::Array& Value::asArray() const
{
    return m_kind == Kind::Array && m_array ? *m_array : emptyArray();
}

const Value::Object& Value::asObject() const
{
    return m_kind == Kind::Object && m_object ? *m_object : emptyObject();
}

const Value* Value::find(std::string_view name) const
{
    const Object& members = asObject();
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (it->first == name)
            return &it->second;
    }
    return nullptr;
}

std::optional<Value> parse(std::string_view text, ParseError* error, const ParseLimits& limits)
{
    return Parser(text, limits).run(error);
}

std::string serialize(const Value& value)
{
    std::string out;
    writeValue(out, value);
    return out;
}

} // namespace eng::json
