// libFuzzer target for the scenario runner: any script ends with exit 0, 1 or 2 and, on 1 or
// 2, one line "NAME:LINE: reason" on standard error; never a crash or a hang (the run has a
// budget of frames; nothing is drawn).
#include "harness/Scenario.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The marker tracker (`ar vision`) looks at a drawn room every frame: far too slow for
    // fuzzing under the sanitizers, and not the script's reading; it has tests of its own.
    if (text.find("vision") != std::string::npos)
        return 0;
    runner::ScenarioOptions options;
    options.render = runner::RenderMode::Off;
    options.frameBudget = 120;
    std::ostringstream out, err;
    const int code = runner::runScenarioText(text, "fuzz.scn", options, out, err);
    const std::string e = err.str();
    const bool oneLine = !e.empty() && e.find('\n') == e.size() - 1;
    if (code < 0 || code > 2 || (code == 0) != e.empty() || (code != 0 && (!oneLine || e.rfind("fuzz.scn", 0) != 0))) {
        std::fprintf(stderr, "exit %d with standard error \"%s\"\n", code, e.c_str());
        std::abort();
    }
    return 0;
}
