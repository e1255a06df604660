/*
 * Checks that JSON text is parsed into the right values, that malformed or oversized text is
 * refused with a message and a position, and that values are written back as compact text. Most
 * tests walk a table of cases, with SCOPED_TRACE naming the failing one. Cases that should parse
 * go mostly through parseOk, while refusals call the parser directly to inspect its error. Doubles
 * that must survive exactly are compared by their bits. The serializer tests lean on the parser,
 * both to build their input and to read the output back, so a parser fault can show up there too.
 */
#include "engine/json/Json.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace std::string_view_literals;
using eng::json::Kind;
using eng::json::ParseError;
using eng::json::ParseLimits;
using eng::json::Value;

namespace {

// A failed parse is recorded with its position but does not stop the test: the caller gets a Null
// value and its own checks then fail as well.
Value parseOk(std::string_view text, const ParseLimits& limits = {})
{
    ParseError error;
    auto value = eng::json::parse(text, &error, limits);
    EXPECT_TRUE(value.has_value()) << "at " << error.line << ':' << error.column << ": " << error.message;
    return value.value_or(Value());
}

// Repeats open and close depth times around inner: nested(2, "[", "0", "]") gives "[[0]]".
std::string nested(std::size_t depth, std::string_view open, std::string_view inner, std::string_view close)
{
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += open;
    text += inner;
    for (std::size_t i = 0; i < depth; ++i)
        text += close;
    return text;
}

// Comparing bits tells -0.0 from 0.0, which == treats as equal.
std::uint64_t bitsOf(double d)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

} // namespace

TEST(JsonParse, ScalarsAtTopLevelWithSurroundingWhitespace)
{
    EXPECT_TRUE(parseOk(" \t\r\n null \n").isNull());
    EXPECT_TRUE(parseOk("true").asBool(false));
    EXPECT_FALSE(parseOk("false").asBool(true));
    EXPECT_TRUE(parseOk("false").isBool());
    EXPECT_EQ(parseOk("\"hi\"").asString(), "hi");
    EXPECT_EQ(parseOk("-12.5").asNumber(), -12.5);
}

TEST(JsonParse, NumbersConvertToTheNearestDouble)
{
    struct Case {
        std::string_view text;
        double expected;
    };
    // The expected values cover exact results, rounding and the limits of double. A zero mantissa
    // stays zero whatever its exponent, so "0e99999999999999999999" is not out of range. The last
    // text reaches zero through hundreds of decimal places instead of an exponent.
    const Case cases[] = {
        {"0", 0.0},
        {"7", 7.0},
        {"-3", -3.0},
        {"0.1", 0.1},
        {"12.5e-1", 1.25},
        {"1E+2", 100.0},
        {"1e2", 100.0},
        {"-0.0e0", -0.0},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"1.7976931348623157e308", DBL_MAX},
        {"2.2250738585072014e-308", DBL_MIN},
        {"5e-324", std::numeric_limits<double>::denorm_min()},
        {"0e99999999999999999999", 0.0},
        // Too small for a double: becomes zero of the right sign instead of failing.
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "01",
         0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Value value = parseOk(c.text);
        ASSERT_TRUE(value.isNumber());
        // With a plain == the rows expecting -0.0 would pass even if the sign were lost.
        EXPECT_EQ(bitsOf(value.asNumber()), bitsOf(c.expected)) << value.asNumber();
    }
}

TEST(JsonParse, StringEscapesAndUtf8DecodeToUtf8Bytes)
{
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    const Case cases[] = {
        {R"("a\"b\\c\/d")", "a\"b\\c/d"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u0000")", "\0"sv},
        {R"("\u0041\u007f")", "A\x7f"},
        {R"("\u0080\u07FF")", "\xC2\x80\xDF\xBF"},
        {R"("\u0800\uffff")", "\xE0\xA0\x80\xEF\xBF\xBF"},
        {R"("\uD7FF\uE000")", "\xED\x9F\xBF\xEE\x80\x80"},
        {R"("\ud800\udc00")", "\xF0\x90\x80\x80"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\udbff\udfff")", "\xF4\x8F\xBF\xBF"},
        // Raw UTF-8 at the edges of each valid range passes through unchanged.
        {"\"\xC2\x80\xDF\xBF\"", "\xC2\x80\xDF\xBF"},
        {"\"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\"", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"},
        {"\"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\"", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"\"\x7f\"", "\x7f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Value value = parseOk(c.text);
        ASSERT_TRUE(value.isString());
        EXPECT_EQ(value.asString(), c.expected);
    }
}

TEST(JsonParse, ContainersKeepDocumentOrderAndLastDuplicateWins)
{
    const Value root = parseOk(R"( { "z" : [1, "two", [], {}, null] , "a":{"k":true}, "z" : false, "" : 0 } )");
    ASSERT_TRUE(root.isObject());
    const auto& members = root.asObject();
    // Both "z" members are kept, so there are four entries although only three names differ.
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(members[0].first, "z");
    EXPECT_EQ(members[1].first, "a");
    EXPECT_EQ(members[2].first, "z");
    EXPECT_EQ(members[3].first, "");

    const auto& items = members[0].second.asArray();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].asNumber(), 1.0);
    EXPECT_EQ(items[1].asString(), "two");
    EXPECT_TRUE(items[2].isArray() && items[2].asArray().empty());
    EXPECT_TRUE(items[3].isObject() && items[3].asObject().empty());
    EXPECT_TRUE(items[4].isNull());

    // The first "z" is an array and the last is false, so a bool here shows that find takes the
    // last duplicate.
    const Value* z = root.find("z");
    ASSERT_NE(z, nullptr);
    EXPECT_TRUE(z->isBool());
    ASSERT_NE(root.find(""), nullptr);
    EXPECT_EQ(root.find("a")->find("k")->asBool(), true);
    // Names are matched by case, and an absent one gives a null pointer.
    EXPECT_EQ(root.find("Z"), nullptr);
    // Looking up a member in a value that is no object, here the number 1, also gives null.
    EXPECT_EQ(items[0].find("z"), nullptr);
}

TEST(JsonValue, AccessorsOfTheWrongKindGiveTheFallback)
{
    const Value text = Value::makeString("x");
    EXPECT_EQ(text.asNumber(2.5), 2.5);
    EXPECT_TRUE(text.asBool(true));
    // The container accessors take no fallback here and give an empty container for the wrong
    // kind.
    EXPECT_TRUE(text.asArray().empty());
    EXPECT_TRUE(text.asObject().empty());
    EXPECT_EQ(Value::makeNumber(1).asString(), "");
    // A default-made value is Null, which is what parseOk returns after a failure.
    EXPECT_EQ(Value().kind(), Kind::Null);
}

TEST(JsonParse, RejectsMalformedInputForTheRightReason)
{
    // The message is checked where a group shares one, so a case cannot pass by failing
    // for some unrelated reason; an empty message means the reasons vary within the group.
    struct Group {
        std::string_view message;
        std::vector<std::string_view> texts;
    };
    // A one and 400 zeros, so 1e400 written without an exponent. The groups hold only views, so
    // this string must outlive them.
    const std::string hugeNumber = "1" + std::string(400, '0');
    // Several texts fail later than they seem to: "0x10" reads as 0 followed by stray text, and
    // "nulll" as null followed by an extra letter. Texts with a NUL byte need the sv suffix, or
    // the view would stop at the NUL; "1\x00" would then be the valid text "1".
    const Group groups[] = {
        {"", {"", "   ", "[", "]", "{", "}", "[}", "{]", "[1,]", "[,1]", "[1 2]", "[1,,2]", R"({"a":1,})", R"({"a" 1})",
                 R"({"a":})", R"({"a"})", "{a:1}", "{1:2}", R"({"a":1 "b":2})", "{'a':1}"}},
        {"unexpected text after JSON value",
            {"1 2", "{} x", "[]]", R"("a""b")", "null,", "1 //c", "nulll", "1\x00"sv, "0x10", "1_000"}},
        {"expected a value", {"+1", ".5", "NaN", "Infinity", "undefined", "True", "/*c*/1", "\xEF\xBB\xBF{}", "\x00"sv,
                                 "'a'", "\xC3\xA9"}},
        {"invalid literal", {"nul", "tru", "fals", "nulL", "[t]"}},
        {"leading zeros are not allowed", {"01", "-01", "00", "[-00.5]"}},
        {"", {"1.", "-", "-a", "1e", "1e+", "1.e3", "-Infinity", "[1.]"}},
        {"number out of range", {"1e400", "-1e400", hugeNumber, "1e99999999999999999999"}},
        {"unterminated string", {"\"abc", "\"", R"("\")", "[\"a"}},
        {"invalid escape sequence", {R"("\x")", R"("\'")", R"("\U0041")", R"("\)", R"("\ ")"}},
        {"expected four hex digits after \\u", {R"("\u12")", R"("\u12G4")", R"("\ud800\u12")", R"("\u)"}},
        {"control character in string", {"\"\t\"", "\"\n\"", "\"\x01\"", "\"\x1f\"", "\"\x00\""sv}},
        {"unpaired surrogate in \\u escape", {R"("\ud800")", R"("\udc00")", R"("\udfff")", R"("\ud800\u0041")",
                                                 R"("\ud800x")", R"("\ude00\ud83d")", R"("\ud83d\ud83d")", R"("\ud800\n")"}},
        // Overlongs, encoded surrogates, beyond U+10FFFF, stray bytes, bad or missing
        // continuation bytes at each position.
        {"invalid UTF-8 in string",
            {"\"\xC0\xAF\"", "\"\xC1\xBF\"", "\"\xE0\x80\xAF\"", "\"\xE0\x9F\xBF\"", "\"\xF0\x80\x80\xAF\"",
                "\"\xF0\x8F\xBF\xBF\"", "\"\xED\xA0\x80\"", "\"\xED\xBF\xBF\"", "\"\xF4\x90\x80\x80\"",
                "\"\xF5\x80\x80\x80\"", "\"\xFF\"", "\"\xFE\"", "\"\x80\"", "\"\xBF\"", "\"\xC3\"", "\"\xC3\x28\"",
                "\"\xE2\x28\xA1\"", "\"\xE2\x82\x41\"", "\"\xF0\x28\x80\x80\"", "\"\xF0\x9F\x41\x80\"",
                "\"\xF0\x9F\x98\x41\"", "\"\xF0\x9F\x98\"", "\"\xC3", "\"\xE2\x82"}},
    };
    for (const auto& group : groups) {
        for (const auto text : group.texts) {
            // The copy into a string keeps embedded NULs, and PrintToString escapes bytes that
            // would not print.
            SCOPED_TRACE(::testing::PrintToString(std::string(text)));
            ParseError error;
            EXPECT_FALSE(eng::json::parse(text, &error).has_value());
            if (group.message.empty())
                EXPECT_FALSE(error.message.empty());
            else
                EXPECT_EQ(error.message, group.message);
            EXPECT_GE(error.line, 1u);
            EXPECT_GE(error.column, 1u);
            // Input that ends too early is reported one past its last byte, hence the + 1.
            EXPECT_LE(error.column, text.size() + 1);
        }
    }
}

TEST(JsonParse, NestingIsBoundedByMaxDepth)
{
    const ParseLimits defaults;
    // One array level opens with one byte and one object level with five, which checks that the
    // error column counts bytes and not levels.
    for (const auto& [open, close] : {std::pair{"["sv, "]"sv}, std::pair{"{\"k\":"sv, "}"sv}}) {
        SCOPED_TRACE(open);
        EXPECT_TRUE(eng::json::parse(nested(defaults.maxDepth, open, "0", close)).has_value());
        ParseError error;
        EXPECT_FALSE(eng::json::parse(nested(defaults.maxDepth + 1, open, "0", close), &error).has_value());
        EXPECT_EQ(error.message, "nesting too deep");
        // The opener that goes too deep follows maxDepth complete ones. With a limit of 2 and the
        // five-byte object opener it would start at column 2 * 5 + 1 = 11.
        EXPECT_EQ(error.column, defaults.maxDepth * open.size() + 1);
    }

    // Far deeper than any stack would survive if the parser recursed without a bound.
    EXPECT_FALSE(eng::json::parse(std::string(100000, '[')).has_value());
    // Here the brackets are balanced, so depth is the only reason to refuse the text. The next
    // check alternates objects and arrays, giving two levels per repeat.
    EXPECT_FALSE(eng::json::parse(nested(100000, "[", "", "]")).has_value());
    EXPECT_FALSE(eng::json::parse(nested(100000, "{\"a\":[", "", "]}")).has_value());

    ParseLimits shallow;
    shallow.maxDepth = 2;
    // The inner containers are at level 2; the number inside one adds no level.
    EXPECT_TRUE(eng::json::parse("[{}, [1]]", nullptr, shallow).has_value());
    EXPECT_FALSE(eng::json::parse("[[[]]]", nullptr, shallow).has_value());
    // With a limit of zero a scalar still parses, but even an empty container is refused.
    shallow.maxDepth = 0;
    EXPECT_TRUE(eng::json::parse("1", nullptr, shallow).has_value());
    EXPECT_FALSE(eng::json::parse("[]", nullptr, shallow).has_value());
}

TEST(JsonParse, TextLongerThanMaxBytesFails)
{
    ParseLimits limits;
    limits.maxBytes = 8;
    // Seven bytes of array and one space make exactly 8, so the limit is inclusive and trailing
    // whitespace counts towards it.
    EXPECT_TRUE(eng::json::parse("[1,2,3] ", nullptr, limits).has_value());
    ParseError error;
    EXPECT_FALSE(eng::json::parse("[1,2,3]  ", &error, limits).has_value());
    // Excess length is reported at the start of the text, not at the first byte past the limit.
    EXPECT_EQ(error.line, 1u);
    EXPECT_EQ(error.column, 1u);
}

TEST(JsonParse, ErrorsReportLineAndColumnOfTheOffendingByte)
{
    struct Case {
        std::string_view text;
        std::size_t line;
        std::size_t column;
        std::string_view message;
    };
    // What counts as the offending byte depends on the error: the unexpected token for a missing
    // colon, the closing bracket for a trailing comma, the lead byte for bad UTF-8, the backslash
    // for a lone surrogate. An unterminated string points back to its opening quote, while an
    // unterminated array points just past the end: " [1, 2" has six bytes, so column 7. A "\r\n"
    // pair counts as one line break.
    const Case cases[] = {
        {"{\n  \"a\": 1,\n  \"b\" 2\n}", 3, 7, "expected ':' after object key"},
        {"[1,\r\n 2,\r\n ]", 3, 2, "trailing comma in array"},
        {"[\n\"ok\",\n  \"\xC3\x28\"]", 3, 4, "invalid UTF-8 in string"},
        {"{\"a\":\n [1, 2", 2, 7, "unterminated array"},
        {"\n\n  \"never closed", 3, 3, "unterminated string"},
        {"[1]\n\nx", 3, 1, "unexpected text after JSON value"},
        {"[\"\\ud800\"]", 1, 3, "unpaired surrogate in \\u escape"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ParseError error;
        ASSERT_FALSE(eng::json::parse(c.text, &error).has_value());
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.column, c.column);
        EXPECT_EQ(error.message, c.message);
    }
}

TEST(JsonSerialize, WritesCompactCanonicalText)
{
    struct Case {
        std::string_view input;
        std::string_view expected;
    };
    // Output keeps member order and duplicates and drops whitespace. Numbers take a short form, so
    // 1.0 becomes 1 and 1e5 becomes 100000, while 1e300 keeps an exponent. A slash loses its
    // escape, control characters get a short escape or lower-case hex, and DEL and non-ASCII
    // characters are written as raw bytes.
    const Case cases[] = {
        {" { \"a\" : [ 1 , true , null ] , \"b\" : { } , \"c\" : [ ] } ", R"({"a":[1,true,null],"b":{},"c":[]})"},
        {R"({"k":1,"k":2})", R"({"k":1,"k":2})"},
        {"1.0", "1"},
        {"-0", "-0"},
        {"1e5", "100000"},
        {"9007199254740992", "9007199254740992"},
        {"1e300", "1e+300"},
        {"0.1", "0.1"},
        {"-2.5e-7", "-2.5e-07"},
        {R"("\"\\\/")", R"("\"\\/")"},
        {R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
        {R"("\u0000\u0001\u001F\u007f")", "\"\\u0000\\u0001\\u001f\x7f\""},
        {R"("\u00e9\ud83d\ude00")", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(eng::json::serialize(parseOk(c.input)), c.expected);
    }
}

TEST(JsonSerialize, OutputParsesBackToTheSameValue)
{
    const std::string_view documents[] = {
        R"({"scene":{"name":"caf\u00e9 \"1\"","tags":["a","b"],"pos":[0.5,-1e-9,3],"on":true,"x":null}})",
        R"([[[[]]],{"":{"":""}},"\u0001\u001f\\",-0,1.7976931348623157e308,5e-324])",
    };
    for (const auto text : documents) {
        SCOPED_TRACE(text);
        const std::string once = eng::json::serialize(parseOk(text));
        const std::string twice = eng::json::serialize(parseOk(once));
        EXPECT_EQ(once, twice);
    }

    // Every double must come back bit for bit, not just print nicely.
    const double numbers[] = {0.1, 1.0 / 3.0, -0.0, 1e-310, DBL_MAX, -DBL_MIN, 9007199254740993.0, 9007199254740994.0,
        123456789.125, 1e21, 1e22, 4.35e-5};
    // The numbers include a subnormal, both neighbours of a switch to exponent form and
    // 9007199254740993.0, which no double can hold, so the literal itself already rounds to
    // 9007199254740992.
    for (const double number : numbers) {
        SCOPED_TRACE(number);
        const std::string text = eng::json::serialize(Value::makeNumber(number));
        const Value back = parseOk(text);
        EXPECT_EQ(bitsOf(back.asNumber()), bitsOf(number)) << text;
    }
}

TEST(JsonSerialize, ValuesBuiltInCodeStillGiveValidJson)
{
    // No JSON spelling exists for these, and broken UTF-8 would make the text unreadable.
    EXPECT_EQ(eng::json::serialize(Value::makeNumber(std::nan(""))), "null");
    // -HUGE_VAL is negative infinity, which is written as null just like NaN.
    EXPECT_EQ(eng::json::serialize(Value::makeNumber(-HUGE_VAL)), "null");
    EXPECT_EQ(eng::json::serialize(Value::makeString("a\xFF\xC3\xA9\xED\xA0\x80")),
        "\"a\\ufffd\xC3\xA9\\ufffd\\ufffd\\ufffd\"");

    Value::Object members;
    members.emplace_back("bad\xC0", Value::makeArray({Value::makeNumber(2), Value::makeBool(false)}));
    const std::string text = eng::json::serialize(Value::makeObject(std::move(members)));
    EXPECT_EQ(text, "{\"bad\\ufffd\":[2,false]}");
    // The repaired text must be acceptable to the parser, which refuses invalid UTF-8.
    EXPECT_TRUE(eng::json::parse(text).has_value());
}
