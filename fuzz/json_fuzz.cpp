// libFuzzer target for the engine's JSON reading (nlohmann/json with the engine's bounds and
// positions): any input parses or fails cleanly with a place inside the text, and the place
// known for a value of a parsed document is inside the text.
#include "engine/core/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

std::size_t lines(std::string_view text)
{
    std::size_t n = 1;
    for (char c : text)
        n += c == '\n';
    return n;
}

void check(const eng::Json& j, const eng::JsonPositions& positions, std::size_t lineCount)
{
    const auto p = positions.of(j);
    if (p && (p->line < 1 || p->line > lineCount || p->column < 1)) {
        std::fprintf(stderr, "a value without a place in the text\n");
        std::abort();
    }
    if (j.is_structured())
        for (const eng::Json& child : j)
            check(child, positions, lineCount);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    eng::JsonLimits limits;
    limits.maxDepth = 32;
    eng::JsonError error;
    eng::JsonPositions positions;
    const auto value = eng::parseJson(text, &error, limits, &positions);
    if (!value) {
        if (error.at.line < 1 || error.at.line > lines(text) || error.message.empty()) {
            std::fprintf(stderr, "an error without a place or a reason\n");
            std::abort();
        }
        return 0;
    }
    check(*value, positions, lines(text));
    return 0;
}
