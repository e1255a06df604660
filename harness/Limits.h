#pragma once
// Bounds on what a command line, a settings file or a scenario script may ask of a run, so
// that no input can make the renderer allocate beyond reason or keep the runner busy for
// days. Beyond them a value is malformed (exit 2, the bound named).
#include <string>

namespace runner {

// A side of the phone's screen, in pixels: from a small phone to a large monitor.
constexpr int kMinScreenSide = 64;
constexpr int kMaxScreenSide = 8192;
// Frames one `frame` or `wait` command may run (about 4.6 hours of frames at 1/60 s).
constexpr double kMaxFramesPerCommand = 1'000'000;
// How long `wait until CONDITION` waits without `at most SECONDS`, in seconds of frame time.
constexpr double kDefaultWaitUntilSeconds = 60;
// A frame's duration in seconds.
constexpr double kMinFrameSeconds = 0.0001;
constexpr double kMaxFrameSeconds = 1;

// Empty when w x h is within the bounds, else why not.
inline std::string screenSizeError(long w, long h)
{
    auto in = [](long v) { return v >= kMinScreenSide && v <= kMaxScreenSide; };
    if (in(w) && in(h))
        return {};
    return "screen sides must be from " + std::to_string(kMinScreenSide) + " to " + std::to_string(kMaxScreenSide) +
           " pixels, not " + std::to_string(w) + "x" + std::to_string(h);
}

} // namespace runner
