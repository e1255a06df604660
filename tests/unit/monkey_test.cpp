// A seeded monkey: random taps, drags, back presses, AR image and plane events, network
// changes and waits over every screen of the app, run through the scenario runner on its
// simulated world. The app must neither crash nor report a malformed step, and at the end of
// every frame the scan screen shows at most one content copy and one marker camera.
//
// The seed is printed; MV_MONKEY_SEED=N replays one, MV_MONKEY_EVENTS=N changes the length
// (100 000 by default). A crash prints the seed and the event it happened in.
#include "app/core/GameManager.h"
#include "app/scan/DynamicImageLibrary.h"
#include "harness/Scenario.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Small, so that the pictures a random tap may save cost little.
constexpr int kWidth = 216, kHeight = 468;

// For the crash handler: plain values, written with write(2) only.
volatile std::sig_atomic_t g_seed = 0;
volatile std::sig_atomic_t g_event = -1;

void onCrash(int sig)
{
    char text[128];
    const int n = std::snprintf(text, sizeof text, "\nmonkey: crashed in event %ld of seed %lu\n", long(g_event), (unsigned long)g_seed);
    if (n > 0)
        (void)!::write(2, text, std::size_t(n));
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

struct Script {
    std::string text;
    std::vector<std::uint64_t> firstFrame; // of each event, for naming the event of a frame
    std::uint64_t frames = 0;

    void line(const std::string& l) { text += l + '\n'; }
    void frame(int n = 1)
    {
        line(n == 1 ? "frame" : fmt::format("frame {}", n));
        frames += std::uint64_t(n);
    }
    std::size_t eventOf(std::uint64_t frame) const
    {
        const auto it = std::upper_bound(firstFrame.begin(), firstFrame.end(), frame);
        return std::size_t(it - firstFrame.begin()) - 1;
    }
};

Script monkeyScript(unsigned seed, int events)
{
    std::mt19937 rng(seed);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    auto point = [&] { return fmt::format("{} {}", pick(kWidth), pick(kHeight)); };
    auto pose = [&] { return fmt::format("{:.2f} {:.2f} {:.2f} {} {} {}", uniform(-2, 2), uniform(0, 2), uniform(-1, 4), pick(360) - 180, pick(360), pick(360)); };

    Script s;
    s.line(fmt::format("screen {} {}", kWidth, kHeight));
    if (pick(2)) { // half the runs start past the terms, on the menu
        s.line("store App_Input 1");
        s.line("store Main_Input 1");
    }
    s.line("launch");
    const char* states[] = {"tracking", "limited", "none"};
    for (int e = 0; e < events; ++e) {
        s.firstFrame.push_back(s.frames + 1);
        const int kind = pick(100);
        if (kind < 40) {
            s.line("tap " + point());
            s.frames += 2;
        } else if (kind < 52) {
            s.line("press " + point());
            s.frame();
            for (int steps = 1 + pick(4); steps > 0; --steps) {
                s.line("move " + point());
                s.frame();
            }
            s.line("release");
            s.frame();
        } else if (kind < 60) {
            s.line("back down");
            s.frame();
            s.line("back up");
            s.frame();
        } else if (kind < 75) {
            const int m = 1 + pick(10); // 10: a name outside the nine
            const std::string name = m == 10 ? "Stranger" : fmt::format("Marker0{}", m);
            s.line(pick(8) == 0 ? "image " + name + " removed" : "image " + name + " " + states[pick(3)] + " " + pose());
            s.frame();
        } else if (kind < 83) {
            const int id = 1 + pick(4);
            s.line(pick(4) == 0 ? fmt::format("plane {} removed", id)
                                : fmt::format("plane {} {:.2f} {:.2f} {:.2f} {:.2f} {:.2f}", id, uniform(-2, 2), uniform(0, 1), uniform(-2, 2),
                                              uniform(0.1, 8), uniform(0.1, 8)));
            s.frame();
        } else if (kind < 87) {
            s.line("camera " + pose());
            s.frame();
        } else if (kind < 89) {
            s.line(pick(2) ? "network on" : "network off");
            s.frame();
        } else if (kind < 98) {
            s.frame(1 + pick(10));
        } else {
            // Long enough for pop-ups and videos to move on.
            const int n = 30 + pick(150);
            s.line(fmt::format("wait {}", n / 60.0));
            s.frames += std::uint64_t(n);
        }
    }
    return s;
}

int envInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

} // namespace

TEST(MonkeyTest, RandomInputOverEveryScreenNeverBreaksTheApp)
{
    const unsigned seed = std::getenv("MV_MONKEY_SEED") ? unsigned(std::strtoul(std::getenv("MV_MONKEY_SEED"), nullptr, 10))
                                                       : unsigned(std::random_device{}());
    const int events = envInt("MV_MONKEY_EVENTS", 100'000);
    std::printf("[  MONKEY  ] seed %u, %d events (MV_MONKEY_SEED=%u replays it)\n", seed, events, seed);
    std::fflush(stdout);
    g_seed = std::sig_atomic_t(seed);
    const Script script = monkeyScript(seed, events);
    std::signal(SIGABRT, onCrash);
    std::signal(SIGSEGV, onCrash);

    runner::ScenarioOptions o;
    o.render = runner::RenderMode::Off;
    std::string broken;
    std::uint64_t scanFrames = 0;
    o.afterFrame = [&](GameManager& host, std::uint64_t frame) {
        g_event = std::sig_atomic_t(script.eventOf(frame));
        if (!broken.empty() || !host.m_DynamicImageLibrary)
            return;
        int copies = 0, cameras = 0;
        for (const auto& [name, copy] : host.m_DynamicImageLibrary->m_PrefabDictionary)
            copies += copy->isShown();
        for (eng::SceneObject* cam : host.markerCameras)
            cameras += cam->isShown();
        scanFrames += host.m_DynamicImageLibrary->object().isVisible();
        if (copies > 1 || cameras > 1)
            broken = fmt::format("frame {} (event {}): {} content copies and {} marker cameras shown", frame, script.eventOf(frame), copies, cameras);
    };
    std::ostringstream out, err;
    const int code = runner::runScenarioText(script.text, "monkey.scn", o, out, err);
    std::signal(SIGABRT, SIG_DFL);
    std::signal(SIGSEGV, SIG_DFL);
    EXPECT_EQ(code, 0) << "seed " << seed << ": " << err.str();
    EXPECT_EQ(broken, "") << "seed " << seed;
    std::printf("[  MONKEY  ] %llu frames, %llu of them on the scan screen\n", (unsigned long long)script.frames, (unsigned long long)scanFrames);
}
