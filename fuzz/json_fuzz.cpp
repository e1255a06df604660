// libFuzzer target for eng::json: any input must parse or fail cleanly, and whatever parses
// must serialize to text that parses again and serializes to the same text.
#include "engine/json/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = eng::json::parse(text);
    if (!value)
        return 0;

    const std::string once = eng::json::serialize(*value);
    // Serializing can lengthen the text (1e15 becomes 1000000000000000), so the size limit
    // must not be what fails the second parse; the depth limit stays as it was.
    eng::json::ParseLimits limits;
    limits.maxBytes = std::numeric_limits<std::size_t>::max();
    eng::json::ParseError error;
    const auto again = eng::json::parse(once, &error, limits);
    if (!again) {
        std::fprintf(stderr, "serialized text does not parse: %zu:%zu %s\n", error.line, error.column,
            error.message.c_str());
        std::abort();
    }
    if (eng::json::serialize(*again) != once) {
        std::fprintf(stderr, "serialize is not stable across a parse\n");
        std::abort();
    }
    return 0;
}
