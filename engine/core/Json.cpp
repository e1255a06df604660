/*
 * Runs nlohmann's event parser with added limits and positions. parseJson() turns away oversized
 * text, a byte order mark and NUL bytes, then feeds the rest through CountingIterator, whose
 * counter tells Builder how far the parser has read at each event. Builder passes the events to
 * the library's DOM builder and can note a start offset per value, which parseJson() pairs with
 * the finished tree walked in the same order. Offsets turn into line and column only for an error
 * or a lookup.
 */
#include "engine/core/Json.h"

#include <algorithm>
#include <iterator>

namespace eng {

namespace {

// Reads the text for the parser and keeps count of the bytes it has taken, so that each
// event of the parse knows where in the text it is.
struct CountingIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* at = nullptr;
    const char* begin = nullptr;
    // Points at a counter outside the iterator, because the parser works on its own copies and
    // Builder has to see the same count.
    std::size_t* taken = nullptr;

    reference operator*() const { return *at; }
    CountingIterator& operator++()
    {
        ++at;
        *taken = static_cast<std::size_t>(at - begin);
        return *this;
    }
    CountingIterator operator++(int)
    {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& o) const { return at == o.at; }
    bool operator!=(const CountingIterator& o) const { return at != o.at; }
};

bool numberChar(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// Builds the document as nlohmann's own DOM builder does, bounds its nesting, and notes
// where each value starts: the parser reports a value once it has read it, so the start is
// found by stepping back over its token.
class Builder {
public:
    using Dom = nlohmann::detail::json_sax_dom_parser<Json>;

    // The false tells the DOM builder not to throw; failures come back as return values. taken is
    // kept by reference and must outlive the builder.
    Builder(Json& result, std::string_view text, const std::size_t& taken, std::size_t maxDepth, bool notePositions)
        : m_dom(result, false), m_text(text), m_taken(taken), m_maxDepth(maxDepth), m_note(notePositions)
    {
    }

    // note() returns true every time, so the && only puts it ahead of the DOM call.
    bool null() { return note(literalStart()) && m_dom.null(); }
    bool boolean(bool v) { return note(literalStart()) && m_dom.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return note(numberStart()) && m_dom.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return note(numberStart()) && m_dom.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const std::string& s) { return note(numberStart()) && m_dom.number_float(v, s); }
    bool string(std::string& v) { return note(stringStart()) && m_dom.string(v); }
    bool binary(Json::binary_t& v) { return m_dom.binary(v); }
    // The opening bracket is the last byte read, so it sits at m_taken - 1. The depth check comes
    // first, so a container that is too deep is never built.
    bool start_object(std::size_t n) { return deeper() && note(m_taken - 1) && m_dom.start_object(n); }
    // A key gets no start, because preorder() lists only values and the two lists must match one
    // to one.
    bool key(std::string& k) { return m_dom.key(k); }
    bool end_object()
    {
        --m_depth;
        return m_dom.end_object();
    }
    bool start_array(std::size_t n) { return deeper() && note(m_taken - 1) && m_dom.start_array(n); }
    bool end_array()
    {
        --m_depth;
        return m_dom.end_array();
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex)
    {
        // The parser's position counts bytes read, so the last byte read is one before it.
        m_errorAt = position > 0 ? position - 1 : 0;
        m_error = ex.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..."
        if (const auto colon = m_error.find(": "); colon != std::string::npos && m_error.rfind("[json.exception", 0) == 0)
            m_error = m_error.substr(colon + 2);
        return false;
    }

    const std::string& error() const { return m_error; }
    std::size_t errorAt() const { return m_errorAt; }
    const std::vector<std::size_t>& starts() const { return m_starts; }

private:
    bool deeper()
    {
        // The outermost container has depth 1, so with a limit of 128 the 129th level fails.
        // Returning false stops the parse without a parse_error() call, so the message is set
        // here.
        if (++m_depth <= m_maxDepth)
            return true;
        m_error = "nested deeper than " + std::to_string(m_maxDepth) + " levels";
        m_errorAt = m_taken > 0 ? m_taken - 1 : 0;
        return false;
    }

    bool note(std::size_t start)
    {
        if (m_note)
            m_starts.push_back(std::min(start, m_text.size()));
        return true;
    }

    std::size_t stringStart() const
    {
        // Just past the closing quote: back to the opening one, over escaped quotes.
        std::size_t i = m_taken >= 2 ? m_taken - 2 : 0;
        while (i > 0) {
            if (m_text[i] == '"') {
                std::size_t slashes = 0;
                while (i > slashes && m_text[i - 1 - slashes] == '\\')
                    ++slashes;
                // An even number of backslashes leaves the quote unescaped, so it is the opening
                // one. In "a\"b" the inner quote has one before it and the search goes on.
                if (slashes % 2 == 0)
                    break;
            }
            --i;
        }
        return i;
    }

    std::size_t numberStart() const
    {
        std::size_t i = std::min(m_taken, m_text.size());
        // The parser reads one byte past a number to find its end. For "12," the count is 3, so
        // the comma is skipped before stepping back over the digits.
        while (i > 0 && !numberChar(m_text[i - 1]))
            --i;
        while (i > 0 && numberChar(m_text[i - 1]))
            --i;
        return i;
    }

    std::size_t literalStart() const
    {
        // A literal ends right at the count, with no byte read ahead.
        std::size_t i = std::min(m_taken, m_text.size());
        while (i > 0 && m_text[i - 1] >= 'a' && m_text[i - 1] <= 'z')
            --i;
        return i;
    }

    Dom m_dom;
    std::string_view m_text;
    const std::size_t& m_taken;
    const std::size_t m_maxDepth;
    const bool m_note;
    std::size_t m_depth = 0;
    std::vector<std::size_t> m_starts;
    std::string m_error;
    std::size_t m_errorAt = 0;
};

std::vector<std::size_t> lineStarts(std::string_view text)
{
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
            starts.push_back(i + 1);
    return starts;
}

TextPosition positionOf(const std::vector<std::size_t>& lineStarts, std::size_t offset)
{
    const auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset);
    const std::size_t line = static_cast<std::size_t>(after - lineStarts.begin());
    return {line, offset - lineStarts[line - 1] + 1};
}

// Every value of the document in the order the parser reported them.
void preorder(const Json& j, std::vector<const Json*>& out)
{
    // A parent goes before its children, as in the parser's events. The recursion is bounded by
    // the depth limit of the parse.
    out.push_back(&j);
    if (j.is_structured())
        for (const Json& child : j)
            preorder(child, out);
}

} // namespace

const Json* jsonMember(const Json& j, std::string_view name)
{
    if (!j.is_object())
        return nullptr;
    const auto it = j.find(std::string(name));
    return it == j.end() ? nullptr : &*it;
}

std::optional<TextPosition> JsonPositions::of(const Json& value) const
{
    // Looked up by address, not by content, so an equal copy of a value is not found.
    const auto it = m_offsets.find(&value);
    if (it == m_offsets.end())
        return std::nullopt;
    return positionOf(m_lineStarts, it->second);
}

std::optional<Json> parseJson(std::string_view text, JsonError* error, const JsonLimits& limits, JsonPositions* positions)
{
    if (text.size() > limits.maxBytes) {
        if (error)
            *error = {{1, 1}, "larger than " + std::to_string(limits.maxBytes) + " bytes"};
        return std::nullopt;
    }
    // nlohmann/json passes over a byte order mark and stops at a NUL byte; neither is JSON.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        if (error)
            *error = {{1, 1}, "a byte order mark is not JSON"};
        return std::nullopt;
    }
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        if (error)
            *error = {positionOf(lineStarts(text), nul), "a NUL byte is not JSON"};
        return std::nullopt;
    }
    Json result;
    std::size_t taken = 0;
    Builder builder(result, text, taken, limits.maxDepth, positions != nullptr);
    const CountingIterator first{text.data(), text.data(), &taken};
    const CountingIterator last{text.data() + text.size(), text.data(), &taken};
    if (!Json::sax_parse(first, last, &builder) || !builder.error().empty()) {
        if (error)
            *error = {positionOf(lineStarts(text), builder.errorAt()), builder.error().empty() ? "not JSON" : builder.error()};
        return std::nullopt;
    }
    if (positions) {
        positions->m_lineStarts = lineStarts(text);
        // Drops addresses from an earlier document when the same object is used again.
        positions->m_offsets.clear();
        std::vector<const Json*> values;
        preorder(result, values);
        // A repeated member replaces the earlier one, so the parse reported more values than
        // the document keeps; their places are then not known.
        if (values.size() == builder.starts().size())
            for (std::size_t i = 0; i < values.size(); ++i)
                positions->m_offsets.emplace(values[i], builder.starts()[i]);
    }
    return result;
}

} // namespace eng
