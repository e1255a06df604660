// libFuzzer target for the remote web switch's reader of the downloaded document: any body
// gives a defined answer without a crash, and "true" only when the body is a JSON object
// whose member "IsOpen" is the boolean true.
#include "app/online/HideWeb.h"
#include "engine/core/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    if (!HideWeb::JsonParserBoolean(body, "IsOpen"))
        return 0;
    // The switch's own limits are tighter than these, so whatever it accepted parses here.
    const auto document = eng::parseJson(body);
    const eng::Json* member = document ? eng::jsonMember(*document, "IsOpen") : nullptr;
    if (!member || !member->is_boolean() || !member->get<bool>()) {
        std::fprintf(stderr, "true for a body that is not an object with \"IsOpen\": true\n");
        std::abort();
    }
    return 0;
}
