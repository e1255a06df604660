// The date gate against a wall clock that the test holds still: the boundary at the target,
// one tick after it, the phone's own time zone, and target parts that are not a date-time.
#include "../support/TestWorld.h"

#include "app/online/GlobalTImerChecker.h"

#include <gtest/gtest.h>

namespace {

// A phone clock that reads exactly what the test set, however many frames run.
class HeldClock final : public eng::WallClock {
public:
    eng::DateTime utcNow() const override { return now; }
    int localOffsetMinutes() const override { return offsetMinutes; }
    eng::DateTime now;
    int offsetMinutes = 0;
};

eng::DateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    return *eng::DateTime::fromCivil({y, mo, d, h, mi, s, 0});
}

struct GateWorld {
    TestWorld world;
    HeldClock clock;
    GlobalTImerChecker* gate = nullptr;
    eng::SceneObject* badge = nullptr;

    // The starting parts unless `months` says otherwise; the gated object starts hidden.
    explicit GateWorld(int months = 11)
    {
        eng::Services s = world.services();
        s.wallClock = &clock;
        world.scene = std::make_unique<eng::Scene>(s);
        badge = &world.add("Badge");
        badge->hide();
        gate = &world.attach<GlobalTImerChecker>(world.add("Date Gate"));
        gate->hideTimeObj = badge;
        gate->months = months;
    }

    // Runs the first start and the check it starts, one second later.
    void runFirstCheck()
    {
        world.frames(1);
        world.frames(60);
    }
};

} // namespace

TEST(DateGateTest, ShownOnlyStrictlyAfterTheTargetAtUtcPlusNineWhateverThePhonesZone)
{
    // The target with the starting parts is 2020-11-22 18:00:00 at UTC + 9, 09:00:00 UTC.
    const eng::DateTime target = utc(2020, 11, 22, 9, 0, 0);
    struct Case {
        const char* name;
        eng::DateTime now;
        int offsetMinutes;
        bool shown;
    } cases[] = {
        {"exactly the target", target, 0, false},
        {"one 100 ns tick later", target.plusTicks(1), 0, true},
        {"one tick earlier", target.plusTicks(-1), 0, false},
        {"a phone at UTC + 9, at the target", target, 9 * 60, false},
        {"a phone at UTC - 5, just after", target.plusTicks(1), -5 * 60, true},
        {"a phone at UTC - 5, an hour before", target.plusSeconds(-3600), -5 * 60, false},
        {"a phone at UTC + 14, nine hours before the instant", target.plusSeconds(-9 * 3600), 14 * 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GateWorld g;
        g.clock.now = c.now;
        g.clock.offsetMinutes = c.offsetMinutes;
        g.runFirstCheck();
        EXPECT_EQ(g.badge->isShown(), c.shown);
        EXPECT_EQ(g.gate->currDateTime, c.now.plusSeconds(9 * 3600)) << "UTC plus exactly nine hours";
    }
}

TEST(DateGateTest, TheCheckComparesOneSecondAfterItStartsAndOnlyThen)
{
    GateWorld g;
    const eng::DateTime target = utc(2020, 11, 22, 9, 0, 0);
    g.clock.now = target.plusTicks(1);
    g.world.frames(1); // first start: the check waits
    g.world.frames(59);
    EXPECT_FALSE(g.badge->isShown()) << "not before a whole second";
    g.world.frames(1);
    EXPECT_TRUE(g.badge->isShown());

    // The moment passes back (the phone's clock was changed); nothing re-checks by itself.
    g.clock.now = target;
    g.world.frames(600);
    EXPECT_TRUE(g.badge->isShown());
    g.gate->OnClick();
    g.world.frames(60);
    EXPECT_FALSE(g.badge->isShown());
}

TEST(DateGateTest, PartsThatAreNoDateTimeLogOnceAndNeverShowTheObject)
{
    GateWorld g(13);
    g.clock.now = utc(2030, 1, 1, 0, 0, 0);
    g.badge->show();
    g.runFirstCheck();
    EXPECT_FALSE(g.badge->isShown()) << "a check hides it as for a moment not yet reached";
    g.gate->OnClick();
    g.world.frames(61);
    EXPECT_FALSE(g.badge->isShown());
    ASSERT_EQ(g.world.logLines.size(), 1u);
    EXPECT_NE(g.world.logLines[0].find("2020-13-22"), std::string::npos) << g.world.logLines[0];
}
