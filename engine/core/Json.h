#pragma once
// JSON for the engine: scene files and documents from the network, read with nlohmann/json
// (objects keep their members in document order). parseJson() adds what the engine needs
// on top: bounds on size and nesting for untrusted input, errors with a line and column,
// and, for the scene loader, where in the text each value starts. Thread-agnostic.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace eng {

using Json = nlohmann::ordered_json;

// The member `name` of an object; nullptr when there is none or `j` is not an object.
const Json* jsonMember(const Json& j, std::string_view name);

struct JsonLimits {
    std::size_t maxDepth = 128; // arrays and objects nested deeper fail
    std::size_t maxBytes = 16 * 1024 * 1024;
};

struct TextPosition {
    std::size_t line = 1;   // 1-based
    std::size_t column = 1; // 1-based, in bytes
};

struct JsonError {
    TextPosition at;
    std::string message;
};

// Where each value of a parsed document starts in its text (filled by parseJson).
class JsonPositions {
public:
    // The value's position; nullopt for a value not from the document parsed.
    std::optional<TextPosition> of(const Json& value) const;

private:
    friend std::optional<Json> parseJson(std::string_view, JsonError*, const JsonLimits&, JsonPositions*);
    std::vector<std::size_t> m_lineStarts;
    std::unordered_map<const Json*, std::size_t> m_offsets;
};

// Parses one JSON text (white space around it allowed, nothing else). Strings must be valid
// UTF-8. On failure: nullopt, with `error` (when given) saying where and why.
std::optional<Json> parseJson(std::string_view text, JsonError* error = nullptr, const JsonLimits& limits = {},
                              JsonPositions* positions = nullptr);

} // namespace eng
