// libFuzzer target for the settings file: any text reads as lines or is refused with one line
// naming its place, every value is taken or refused with one line, and a content-url that is
// taken holds no control character (it goes into traces and recordings).
#include "hosts/desktop/DesktopSettings.h"
#include "platform/desktop/DesktopConfig.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void failIf(bool bad, const std::string& what)
{
    if (bad) {
        std::fprintf(stderr, "%s\n", what.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const eng::desktop::ConfigFile file = eng::desktop::parseConfig(text, "config");
    if (!file.error.empty()) {
        failIf(file.error.rfind("config:", 0) != 0 || file.error.find('\n') != std::string::npos, "a refusal of more than one line: " + file.error);
        return 0;
    }
    runner::DesktopSettings settings;
    for (const auto& e : file.entries) {
        failIf(e.key.empty(), "an entry without a key");
        const std::string why = runner::applySetting(settings, e.key, e.value);
        failIf(why.find('\n') != std::string::npos, "a refusal of more than one line: " + why);
    }
    failIf(std::any_of(settings.contentUrl.begin(), settings.contentUrl.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
           "a content-url with a control character was taken");
    failIf(settings.screenWidth < 64 || settings.screenWidth > 8192 || settings.screenHeight < 64 || settings.screenHeight > 8192,
           "a screen beyond the bounds was taken");
    return 0;
}
