// Event runners: when each one invokes its scene-authored list (at once, after a delay, after
// an armed countdown), and what the list's calls do.
#include "app/behaviours/C_Event_Runner_k.h"
#include "app/behaviours/Event_Runner_Time_O.h"
#include "app/behaviours/Event_Timer.h"
#include "tests/unit/behaviours/TestScene.h"
#include "engine/ui/Ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using behaviours_test::sameAngles;
using behaviours_test::TestScene;

// Records the scene frame of every run of `events`.
struct RunLog {
    // Scene frame numbers in the order the runs happened. The first frame after launch counts as
    // 1, so at 0.1 s a frame an entry of 8 means 0.8 s.
    std::vector<std::uint64_t> frames;
    void attach(eng::EventList& events, eng::Scene& scene)
    {
        // The listener keeps the addresses of this log and of the scene, so the log must not be
        // copied or moved while the list can still run.
        events.addListener([this, &scene] { frames.push_back(scene.frameCount()); });
    }
};

TEST(EventRunner, AuthoredCallsRunInListOrder)
{
    // The three Lamp calls are ordered so that a lamp left shown proves SetActive ran after hide:
    // the object starts hidden, and hide would leave it so if it came last.
    TestScene s(R"([{"name": "Lamp", "shown": false},
                    {"name": "Model"},
                    {"name": "Pad", "components": [{"type": "RotateObject_O", "TouchTarget": "/Model"}]},
                    {"name": "Later", "components": [{"type": "Event_Runner_Time_O", "time": 0.5}]},
                    {"name": "Runner", "components": [{"type": "C_Event_Runner_k", "events": [
                      {"target": "/Lamp", "op": "show"},
                      {"target": "/Lamp", "op": "hide"},
                      {"target": "/Lamp", "op": "SetActive", "args": [true]},
                      {"target": "/Pad", "op": "RotateObject_O.SetValueEuler", "args": [[0, 90, 0]]},
                      {"target": "/Later", "op": "Event_Runner_Time_O.RunEvents"}]}]}])");
    RunLog later;
    later.attach(s.get<Event_Runner_Time_O>("/Later").events, s.scene());
    s.get<C_Event_Runner_k>("/Runner").OnClick();
    EXPECT_TRUE(s.object("/Lamp").isShown());
    EXPECT_TRUE(sameAngles(s.object("/Model").localEuler(), {0, 90, 0}));
    // The click came before the first frame, so Later's 0.5 s wait fills after five frames of 0.1
    // s; the five frames after that would reveal a second run.
    s.frames(10, 0.1);
    EXPECT_EQ(later.frames, (std::vector<std::uint64_t>{5})) << "a timed operation in a list starts as a sequence";
    // front() is evaluated only when the check fails, and then the log holds a line, so it never
    // reads an empty vector.
    EXPECT_TRUE(s.logLines.empty()) << s.logLines.front();
}

TEST(EventRunner, ImmediateRunnerOnShowingOrOnClick)
{
    // With beStart the two show() calls give two runs and OnClick adds none; without it showing
    // gives none and OnClick gives the first. RunEvent adds one in both modes, hence 3 and 2.
    for (const bool beStart : {true, false}) {
        SCOPED_TRACE(beStart ? "beStart" : "on click");
        TestScene s(std::string(R"([{"name": "Runner", "shown": false, "components": [{"type": "C_Event_Runner_k", "beStart": )") +
                    (beStart ? "true" : "false") + "}]}]");
        auto& runner = s.get<C_Event_Runner_k>("/Runner");
        int runs = 0;
        runner.events.addListener([&runs] { ++runs; });
        eng::SceneObject& o = s.object("/Runner");
        o.show();
        s.frames(1);
        o.hide();
        o.show();
        EXPECT_EQ(runs, beStart ? 2 : 0) << "every showing";
        runner.OnClick();
        EXPECT_EQ(runs, beStart ? 2 : 1) << "OnClick";
        runner.RunEvent();
        EXPECT_EQ(runs, beStart ? 3 : 2) << "RunEvent in either mode";
    }
}

TEST(EventRunner, DelayedRunnerWaitsPerTrigger)
{
    TestScene s(R"([{"name": "Runner", "components": [{"type": "Event_Runner_Time_O", "time": 1.0}]}])");
    auto& runner = s.get<Event_Runner_Time_O>("/Runner");
    RunLog log;
    log.attach(runner.events, s.scene());
    // Three clicks within the delay each run the list once; each wait keeps the delay that
    // was set when it began.
    runner.OnClick(); // at 0 s, waits 1 s
    s.frames(3, 0.1);
    runner.time = 0.5f;
    runner.OnClick(); // at 0.3 s, waits 0.5 s
    s.frames(3, 0.1);
    runner.OnClick(); // at 0.6 s, waits 0.5 s
    s.frames(10, 0.1);
    // The waits end at 0.3 + 0.5 = 0.8 s, 0 + 1 = 1.0 s and 0.6 + 0.5 = 1.1 s, so the second click
    // finishes first. Had the first wait reread time, it would have ended at 0.5 s.
    EXPECT_EQ(log.frames, (std::vector<std::uint64_t>{8, 10, 11}));
}

TEST(EventRunner, DelayedRunnerOnShowingEndsWhenHidden)
{
    TestScene s(R"([{"name": "Runner", "shown": false, "components": [{"type": "Event_Runner_Time_O", "beStart": true, "time": 0.5}]}])");
    auto& runner = s.get<Event_Runner_Time_O>("/Runner");
    RunLog log;
    log.attach(runner.events, s.scene());
    eng::SceneObject& o = s.object("/Runner");
    o.show();
    runner.OnClick(); // ignored with beStart
    s.frames(3, 0.1);
    o.hide(); // at 0.3 s: the wait ends and its list never runs
    s.frames(5, 0.1);
    o.show(); // at 0.8 s: a new wait
    s.frames(10, 0.1);
    // The second showing comes after 3 + 5 = 8 frames and takes the full five more, giving 13. A
    // wait that went on while hidden would show as 5, one that resumed with its last 0.2 s as 10.
    EXPECT_EQ(log.frames, (std::vector<std::uint64_t>{13}));
}

enum class Do { Show, Hide, Click, Frames };

struct TimerStep {
    Do what;
    int frames = 0;
};

struct TimerCase {
    const char* name;
    bool isStart;
    float m_time;
    double dt;
    std::vector<TimerStep> steps;
    // Numbers from the scene's own frame counter, which also advances while the timer is hidden,
    // so the frames of earlier steps are included.
    std::vector<std::uint64_t> ranInFrames;
};

TEST(EventTimer, RunsOncePerShowingWhenTheArmedCountReachesItsLength)
{
    // The list runs in the frame after those whose durations fill the length, hence the extra 1:
    // 100 + 30 + 1 = 131 for the click after frame 100, 5 + 10 + 1 = 16 for the restart, 14 + 5 +
    // 1 = 20 for the second showing. In the last case the click after frame 10 adds no entry at
    // 13.
    const TimerCase cases[] = {
        {"armed with length 0: one frame after showing", true, 0, 1.0 / 60, {{Do::Show}, {Do::Frames, 5}}, {1}},
        {"armed: once sixty frame durations of 1/60 s sum to 1 s", true, 1, 1.0 / 60, {{Do::Show}, {Do::Frames, 70}}, {61}},
        {"not armed: only after a click while shown", false, 0.5f, 1.0 / 60,
         {{Do::Show}, {Do::Frames, 100}, {Do::Click}, {Do::Frames, 40}}, {131}},
        {"a click while counting restarts the count", true, 1, 0.1, {{Do::Show}, {Do::Frames, 5}, {Do::Click}, {Do::Frames, 20}}, {16}},
        {"hidden before the end nothing runs; showing again counts from 0", true, 0.5f, 0.1,
         {{Do::Show}, {Do::Frames, 4}, {Do::Hide}, {Do::Frames, 10}, {Do::Show}, {Do::Frames, 10}}, {20}},
        {"after running, a click only re-arms; the next showing runs again", true, 0.2f, 0.1,
         {{Do::Show}, {Do::Frames, 10}, {Do::Click}, {Do::Frames, 10}, {Do::Hide}, {Do::Show}, {Do::Frames, 10}}, {3, 23}},
    };
    for (const TimerCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestScene s(R"([{"name": "Timer", "shown": false, "components": [{"type": "Event_Timer", "isStart": )" +
                    std::string(c.isStart ? "true" : "false") + R"(, "m_time": )" + std::to_string(c.m_time) + "}]}]");
        auto& timer = s.get<Event_Timer>("/Timer");
        RunLog log;
        log.attach(timer.events, s.scene());
        for (const TimerStep& st : c.steps) {
            switch (st.what) {
            case Do::Show: s.object("/Timer").show(); break;
            case Do::Hide: s.object("/Timer").hide(); break;
            case Do::Click: timer.OnClickEvent(); break;
            case Do::Frames: s.frames(st.frames, c.dt); break;
            }
        }
        EXPECT_EQ(log.frames, c.ranInFrames);
        // This holds for the case that begins with isStart false too, because its click arms the
        // timer.
        EXPECT_TRUE(timer.isStart) << "armed from then on";
    }
}

TEST(EventTimer, CountIsNotSceneSet)
{
    // Needed besides the try block below, which would pass silently if loading did not throw.
    EXPECT_THROW(TestScene(R"([{"name": "Timer", "components": [{"type": "Event_Timer", "time": 1}]}])"), std::runtime_error);
    try {
        TestScene(R"([{"name": "Timer", "components": [{"type": "Event_Timer", "time": 1}]}])");
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/Timer: Event_Timer.time"), std::string::npos) << e.what();
    }
}

} // namespace

TEST(EventList, AListRunningIsNotRunAgainFromInsideItself)
{
    // A button that clicks itself, and two runners that run each other: each list runs once
    // per outside invocation, the inner call is refused, and the refusal is logged at most
    // once a frame.
    TestScene s(R"([{"name": "Self", "components": [{"type": "Button", "onClick": [
                      {"target": "/Self", "op": "Button.click"}]}]},
                    {"name": "A", "components": [{"type": "C_Event_Runner_k", "events": [
                      {"target": "/B", "op": "C_Event_Runner_k.RunEvent"}]}]},
                    {"name": "B", "components": [{"type": "C_Event_Runner_k", "events": [
                      {"target": "/A", "op": "C_Event_Runner_k.RunEvent"}]}]}])");
    int selfRuns = 0, aRuns = 0, bRuns = 0;
    s.get<eng::Button>("/Self").onClick.addListener([&] { ++selfRuns; });
    s.get<C_Event_Runner_k>("/A").events.addListener([&] { ++aRuns; });
    s.get<C_Event_Runner_k>("/B").events.addListener([&] { ++bRuns; });

    s.get<eng::Button>("/Self").click();
    s.get<eng::Button>("/Self").click();
    // A's run starts B's, and B's call back to A is the one refused, so both counts stay at 1.
    s.get<C_Event_Runner_k>("/A").RunEvent();
    EXPECT_EQ(selfRuns, 2);
    EXPECT_EQ(aRuns, 1);
    EXPECT_EQ(bRuns, 1);
    // No frame has run yet, so the refusals share one frame: two for Self and one for A make two
    // lines. ASSERT stops the test on a wrong count, since logLines[0] is read next.
    ASSERT_EQ(s.logLines.size(), 2u) << "once in the frame for each list, though Self was refused twice";
    EXPECT_NE(s.logLines[0].find("refused"), std::string::npos) << s.logLines[0];
    EXPECT_FALSE(s.get<eng::Button>("/Self").onClick.running());

    s.frames(1);
    s.get<eng::Button>("/Self").click();
    EXPECT_EQ(selfRuns, 3) << "the list runs again once its run has ended";
    EXPECT_EQ(s.logLines.size(), 3u) << "and a later frame logs its refusal again";
}
