// Timed sequences and the life cycle of behaviours: hook order, waits to the frame, and the
// stop rules (hiding, stopping, a sequence that hides its own object).
#include "support/TestWorld.h"

#include "engine/scene/Component.h"
#include "engine/scene/Sequence.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// Drives a TestWorld frame by frame and checks the order in which behaviour hooks and coroutine
// steps ran. Recorders append to the vector behind g_trace, which the fixture points at its own
// trace for the length of one test. A test attaches recorders, launches the scene, advances it
// with frames(n), then compares the trace whole or searches it for a label. Resumed steps usually
// add the scene's frame count to their entry, so one string shows both that a wait ended and in
// which frame.
std::vector<std::string>* g_trace = nullptr;

void note(const std::string& s)
{
    if (g_trace)
        g_trace->push_back(s);
}

class Recorder final : public eng::Behaviour {
    MV_OBJECT(Recorder)
public:
    std::string tag = "r";
    int updates = 0;
    std::function<void()> onUpdateAlso; // run in its update, after noting it

    // The label is taken by value because the coroutine keeps its parameters across the wait; a
    // reference to a caller's temporary string would dangle by the time the step resumes.
    eng::Sequence waitThen(double s, std::string label)
    {
        co_await eng::seconds(s);
        note(label + "@" + std::to_string(scene().frameCount()));
    }
    eng::Sequence steps()
    {
        note("step1");
        co_await eng::nextFrame();
        note("step2@" + std::to_string(scene().frameCount()));
        co_await eng::nextFrame();
        note("step3@" + std::to_string(scene().frameCount()));
    }
    eng::Sequence hidesItself()
    {
        co_await eng::nextFrame();
        object().hide();
        note("after hide");
        co_await eng::nextFrame();
        note("never");
    }
    // Reads updates when it resumes, not when it starts, so the entry tells whether the frame's
    // update had already run.
    eng::Sequence endOfFrame()
    {
        co_await eng::endOfFrame();
        note("end@" + std::to_string(scene().frameCount()) + " updates=" + std::to_string(updates));
    }

protected:
    void onCreated() override { note(tag + ":created"); }
    void onShown() override { note(tag + ":shown"); }
    void onStart() override { note(tag + ":start"); }
    void onUpdate() override
    {
        ++updates;
        note(tag + ":update");
        if (onUpdateAlso)
            onUpdateAlso();
    }
    void onHidden() override { note(tag + ":hidden"); }
};

} // namespace

const eng::ClassInfo& Recorder::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<Recorder>("Recorder", &eng::Behaviour::staticClass()).creatable().build();
    return info;
}

class SequenceTest : public ::testing::Test {
protected:
    void SetUp() override { g_trace = &trace; }
    // The world is destroyed after TearDown, with the fixture's members; from here on note() drops
    // whatever a late hook would record.
    void TearDown() override { g_trace = nullptr; }

    // A null parent puts the object at the top of the scene, where find("/b") reaches it. The tag
    // is set after attaching, so a hook that ran inside attach() would be noted under the default
    // "r".
    Recorder& recorder(const std::string& tag, eng::SceneObject* parent = nullptr, bool shown = true)
    {
        eng::SceneObject& o = world.add(tag, parent);
        o.setShown(shown);
        Recorder& r = world.attach<Recorder>(o);
        r.tag = tag;
        return r;
    }

    std::vector<std::string> trace;
    TestWorld world;
};

TEST_F(SequenceTest, HooksRunInLifeCycleOrder)
{
    Recorder& a = recorder("a");
    // Hidden at launch, b gets not even its created hook until it is first shown, after frame 2.
    recorder("b", nullptr, false);
    world.scene->launch();
    world.frames(1);
    a.object().hide();
    a.object().show();
    world.frames(1);
    world.scene->find("/b")->show();
    world.frames(1);
    const std::vector<std::string> expected = {
        "a:created", "a:shown",                        // launch
        "a:start", "a:update",                         // frame 1
        "a:hidden", "a:shown",                         // hiding and showing run the hooks at once
        "a:update",                                    // frame 2: no second start
        "b:created", "b:shown",                        // b shown between frames
        "b:start", "a:update", "b:update",             // frame 3: starts (step 4) before updates (step 6)
    };
    EXPECT_EQ(trace, expected);
}

TEST_F(SequenceTest, SecondsWaitsEndInTheFirstFrameThatReachesThem)
{
    struct Case {
        double seconds;
        std::uint64_t frame; // started in frame 1, at 1/60 s
    };
    // Frame n runs at n/60 s, so a wait begun in frame 1 is due at 1/60 + seconds. For 0.02 that
    // is 0.0367 s: frame 2 (0.0333) is too early and frame 3 (0.05) ends it. 1.0 is 60 frames,
    // giving 61, and 7.0 is 420, giving 421; these fall right on a frame, so rounding in the clock
    // would show as one frame late. Even 0.0 waits for frame 2.
    const Case cases[] = {{0.0, 2}, {0.01, 2}, {1.0 / 60.0, 2}, {0.02, 3}, {1.0, 61}, {1.1, 67}, {7.0, 421}};
    Recorder& r = recorder("r");
    world.scene->launch();
    world.frames(1);
    for (const Case& c : cases)
        r.startSequence(r.waitThen(c.seconds, std::to_string(c.seconds)));
    // Reaches frame 431, past the longest case, which ends in 421.
    world.frames(430);
    for (const Case& c : cases)
        EXPECT_NE(std::find(trace.begin(), trace.end(), std::to_string(c.seconds) + "@" + std::to_string(c.frame)), trace.end())
            << c.seconds << " s should end in frame " << c.frame;
}

TEST_F(SequenceTest, StartingRunsToTheFirstWaitAndNextFrameResumesOnceAFrame)
{
    Recorder& r = recorder("r");
    world.scene->launch();
    world.frames(1);
    trace.clear();
    r.startSequence(r.steps());
    // The first step is noted before startSequence() returns, with no frame in between.
    ASSERT_EQ(trace, std::vector<std::string>{"step1"});
    world.frames(2);
    std::erase(trace, std::string("r:update"));
    EXPECT_EQ(trace, (std::vector<std::string>{"step1", "step2@2", "step3@3"}));
}

TEST_F(SequenceTest, EndOfFrameWaitsResumeAfterThePerFrameSteps)
{
    Recorder& r = recorder("r");
    world.scene->launch();
    world.frames(1);
    trace.clear();
    r.startSequence(r.endOfFrame());
    // Frame 1 already counted one update, so a resume ahead of frame 2's update would read
    // updates=1.
    world.frames(1);
    // It was started between frames: the end of the next frame, after its update.
    EXPECT_EQ(trace.back(), "end@2 updates=2");
}

TEST_F(SequenceTest, HidingTheObjectOrStoppingEndsItsSequences)
{
    Recorder& r = recorder("r");
    world.scene->launch();
    world.frames(1);
    r.startSequence(r.waitThen(0.1, "hidden-one"));
    r.object().hide();
    r.object().show();
    r.startSequence(r.waitThen(0.1, "stopped-one"));
    r.stopAllSequences();
    // Stopping ends the sequences running at that moment; one started afterwards is not affected.
    r.startSequence(r.waitThen(0.1, "survivor"));
    // 0.1 s is six frames, so 20 frames would show any of the three waits that was still alive.
    world.frames(20);
    const auto ended = [&](const std::string& label) {
        return std::any_of(trace.begin(), trace.end(), [&](const std::string& t) { return t.rfind(label + "@", 0) == 0; });
    };
    EXPECT_FALSE(ended("hidden-one"));
    EXPECT_FALSE(ended("stopped-one"));
    EXPECT_TRUE(ended("survivor"));
}

TEST_F(SequenceTest, HidingAParentEndsTheSequencesOfItsChildren)
{
    Recorder& parent = recorder("p");
    Recorder& child = recorder("c", &parent.object());
    world.scene->launch();
    world.frames(1);
    child.startSequence(child.waitThen(0.05, "child"));
    // The calls go to the parent alone; the child's sequence must end because its object is no
    // longer active beneath it, and showing the parent again must not revive it.
    parent.object().hide();
    parent.object().show();
    world.frames(10);
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [](const std::string& t) { return t.rfind("child@", 0) == 0; }), 0);
}

TEST_F(SequenceTest, ASequenceThatHidesItsObjectFinishesTheStepAndEndsAtTheNextWait)
{
    Recorder& r = recorder("r");
    world.scene->launch();
    world.frames(1);
    r.startSequence(r.hidesItself());
    // Frame 2 resumes the sequence and hides the object; two more frames give the last note a
    // chance to appear if the wait were still resumed.
    world.frames(3);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "after hide"), trace.end());
    EXPECT_EQ(std::find(trace.begin(), trace.end(), "never"), trace.end());
    EXPECT_FALSE(r.object().isShown());
}

TEST_F(SequenceTest, AnInactiveBehaviourStartsNoSequence)
{
    Recorder& r = recorder("r", nullptr, false);
    world.scene->launch();
    r.startSequence(r.steps());
    // Not even "step1" is there: the sequence is refused before its first step runs.
    EXPECT_TRUE(trace.empty());
    ASSERT_EQ(world.logLines.size(), 1u);
    EXPECT_NE(world.logLines[0].find("not active"), std::string::npos);
}

// Per-frame steps see what earlier steps of the same frame showed, hid, enabled or added,
// as on a still frame after many unchanged ones.
TEST_F(SequenceTest, AnUpdateThatChangesWhatIsActiveTakesEffectInTheSameFrame)
{
    Recorder& a = recorder("a");
    recorder("b");
    Recorder& c = recorder("c");
    Recorder& d = recorder("d");
    world.scene->launch();
    world.frames(1);
    d.object().hide();
    world.frames(3); // unchanged frames
    trace.clear();
    a.onUpdateAlso = [&] {
        c.object().hide();
        d.object().show();
        a.onUpdateAlso = nullptr;
    };
    world.frames(2);
    // Updates go in the order the objects were added. c is hidden before its turn and gets none; d
    // is shown before its turn and gets one, without a second start.
    EXPECT_EQ(trace, (std::vector<std::string>{"a:update", "c:hidden", "d:shown", "b:update", "d:update", // same frame
                                               "a:update", "b:update", "d:update"}));
    trace.clear();
    // A later one turns an earlier one on (its update is the next frame's) and disables
    // itself; a new object added is started in the next frame.
    d.onUpdateAlso = [&] {
        c.object().show();
        // Disabling the behaviour runs its hidden hook although its object stays shown.
        d.setEnabled(false);
        recorder("e");
        d.onUpdateAlso = nullptr;
    };
    world.frames(3);
    EXPECT_EQ(trace, (std::vector<std::string>{"a:update", "b:update", "d:update", "c:shown", "d:hidden", "e:start", "a:update", "b:update", "c:update", "e:update",
                                               "a:update", "b:update", "c:update", "e:update"}));
}

// What a host that may skip frames is told: the earliest end of a wait for seconds, now while
// any sequence waits for a frame, and nothing once all have ended.
TEST_F(SequenceTest, NextDueIsTheEarliestSecondsWaitOrNowWhileOneWaitsForAFrame)
{
    Recorder& r = recorder("r");
    world.scene->launch();
    world.frames(1);
    eng::Scheduler& s = world.scene->scheduler();
    EXPECT_EQ(s.nextDue(), std::numeric_limits<double>::infinity()) << "nothing waits";
    const double started = s.now();
    r.startSequence(r.waitThen(2.0, "late"));
    r.startSequence(r.waitThen(0.5, "early"));
    EXPECT_NEAR(s.nextDue(), started + 0.5, 1e-5);
    r.startSequence(r.steps());
    EXPECT_EQ(s.nextDue(), s.now()) << "a sequence waits for the next frame";
    // steps() needs two resumes, and three frames are only 0.05 s, so both timed waits are still
    // pending.
    world.frames(3);
    EXPECT_NEAR(s.nextDue(), started + 0.5, 1e-5) << "its steps are over";
    // 43 frames since the start make about 0.72 s, past 0.5 but short of 2.0; the 100 after them
    // pass 2.0 as well.
    world.frames(40);
    EXPECT_NEAR(s.nextDue(), started + 2.0, 1e-5) << "the early wait is over";
    world.frames(100);
    EXPECT_EQ(s.nextDue(), std::numeric_limits<double>::infinity());
}
