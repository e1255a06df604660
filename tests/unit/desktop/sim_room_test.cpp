// The simulated room's sensor: what an AR framework reports of the printed markers and the
// planes as the camera looks around, and the camera rig that the desktop's keys move.
#include "platform/sim/SimRoom.h"
#include "hosts/desktop/DesktopControls.h"

#include <gtest/gtest.h>

namespace {

using eng::TrackingState;

// Angles go in as (pitch, yaw, roll) in degrees: a positive yaw turns the view from +z towards +x,
// a positive pitch tips it down.
sim::CameraView lookingFrom(eng::Vec3 at, float yaw, float pitch = 0)
{
    sim::CameraView v;
    v.pose = {at, eng::Quat::euler({pitch, yaw, 0})};
    return v;
}

TEST(SimRoomTest, AMarkerIsTrackedOnlyWhenWhollyInViewNearAndFacingTheCamera)
{
    // Marker02 hangs on the far wall at (1.2, 1.4, 3.99), facing -z. The view is about 30
    // degrees wide (a phone held upright), the marker 0.3 m across.
    const sim::RoomMarker& m = *sim::SimRoom::standard().marker("Marker02");
    // The 15 and 25 degree cases follow from the marker's size: 0.15 m either side at 1.99 m is
    // about 4.3 degrees. Turned 15 degrees, the marker spans roughly 10.7 to 19.3 degrees off the
    // axis and straddles the view's edge near 15; turned 25, it starts at 20.7 and is wholly
    // outside. The two oblique cases stand under 2 m away, so only the angle to the face tells
    // them apart.
    struct Case {
        const char* what;
        eng::Vec3 at;
        float yaw;
        TrackingState want;
    } cases[] = {
        {"2 m in front of it", {1.2f, 1.4f, 2.0f}, 0, TrackingState::Tracking},
        {"3.5 m away: too far", {1.2f, 1.4f, 0.5f}, 0, TrackingState::Limited},
        {"turned 15 degrees: partly out of view", {1.2f, 1.4f, 2.0f}, 15, TrackingState::Limited},
        {"turned 25 degrees: out of view", {1.2f, 1.4f, 2.0f}, 25, TrackingState::None},
        {"turned away", {1.2f, 1.4f, 2.0f}, 180, TrackingState::None},
        {"65 degrees off its face, looking at it", {2.9f, 1.4f, 3.2f}, -65, TrackingState::Limited},
        {"50 degrees off its face, looking at it", {2.5f, 1.4f, 2.9f}, -50, TrackingState::Tracking},
        {"from behind the wall", {1.2f, 1.4f, 4.5f}, 180, TrackingState::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sim::markerSighting(m, lookingFrom(c.at, c.yaw)), c.want) << c.what;
}

TEST(SimRoomTest, TheSensorReportsAMarkerFirstWhenTrackedThenEveryChange)
{
    sim::SimRoom room;
    // The -90 about x turns the marker's own up axis to -z, towards the cameras below, which all
    // stand at a smaller z.
    room.markers.push_back({"Marker05", "", {0, 1.4f, 3}, {-90, 0, 0}, 0.3f});
    sim::RoomSensor sensor(room);
    const double dt = 1.0 / 60;
    // One sensor serves all the calls and remembers what it reported, so each expectation depends
    // on the calls before it and their order matters.
    auto images = [&](eng::Vec3 at, float yaw) { return sensor.update(lookingFrom(at, yaw), dt).images; };

    EXPECT_TRUE(images({0, 1.4f, -1}, 0).empty()) << "seen from afar only: not found yet";
    auto r = images({0, 1.4f, 1.5f}, 0);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(r[0].first);
    EXPECT_EQ(r[0].state, TrackingState::Tracking);
    EXPECT_TRUE(images({0, 1.4f, 1.4f}, 0).empty()) << "still tracked: nothing new";
    // At 1.5 m the marker spans about 5.7 degrees either side, so a 15 degree turn cuts it at the
    // view's edge.
    r = images({0, 1.4f, 1.5f}, 15);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_FALSE(r[0].first);
    EXPECT_EQ(r[0].state, TrackingState::Limited);
    r = images({0, 1.4f, 1.5f}, 180);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].state, TrackingState::None);
}

TEST(SimRoomTest, APlaneIsDetectedOnceAfterHalfASecondInViewWithoutABreak)
{
    sim::SimRoom room;
    room.planes.push_back({7, {0, 0.75f, 2}, {1, 1}});
    sim::RoomSensor sensor(room);
    // The plane lies 0.75 m below the camera and 2 m ahead, about 20.6 degrees down, so a pitch of
    // 20 nearly centres it.
    const sim::CameraView looking = lookingFrom({0, 1.5f, 0}, 0, 20), away = lookingFrom({0, 1.5f, 0}, 180, 20);
    auto run = [&](const sim::CameraView& v, int frames) {
        std::size_t reported = 0;
        for (int i = 0; i < frames; ++i)
            reported += sensor.update(v, 0.1).planes.size();
        return reported;
    };
    // Four frames of 0.1 s make 0.4 s, just short. Without the reset, the four after the break
    // would bring the total to 0.8 s and report the plane too early.
    EXPECT_EQ(run(looking, 4), 0u);
    EXPECT_EQ(run(away, 1), 0u) << "a break starts the count again";
    EXPECT_EQ(run(looking, 4), 0u);
    EXPECT_EQ(run(looking, 1), 1u) << "0.5 s without a break";
    EXPECT_EQ(run(looking, 10), 0u) << "reported once";
    EXPECT_FALSE(sim::planeInView(room.planes[0], lookingFrom({0, 0.5f, 0}, 0, 20))) << "seen from below";
}

TEST(SimRoomTest, TheCameraRigWalksAlongItsHeadingAndStaysInTheRoom)
{
    runner::CameraRig rig;
    runner::ControlInput walk;
    walk.keysHeld = {"w"};
    rig.update(walk, 1.0);
    EXPECT_NEAR(rig.position().z, 1.2f, 1e-4);

    runner::ControlInput turn;
    // The drag turns 0.2 degrees a unit: 450 gives 90, and -100 gives a pitch of -20.
    turn.turnDrag = {450, -100}; // 90 degrees right, 20 up
    rig.update(turn, 0.0);
    EXPECT_NEAR(rig.euler().y, 90, 1e-3);
    EXPECT_NEAR(rig.euler().x, -20, 1e-3);
    // The rig still looks 20 degrees up, yet covers the full 1.2 m on the level: pitch does not
    // shorten a step.
    rig.update(walk, 1.0);
    EXPECT_NEAR(rig.position().x, 1.2f, 1e-4) << "forward is +x after a right turn";
    EXPECT_NEAR(rig.position().z, 1.2f, 1e-4);

    walk.keysHeld = {"w", "left shift", "e"};
    rig.update(walk, 10.0);
    EXPECT_NEAR(rig.position().x, 3.75f, 1e-4) << "stopped short of the wall";
    EXPECT_NEAR(rig.position().y, 2.55f, 1e-4) << "and of the ceiling";

    // At 0.2 degrees a unit this asks for 2000 degrees down, so the pitch must stop at its limit.
    turn.turnDrag = {0, 10000};
    rig.update(turn, 0.0);
    EXPECT_NEAR(rig.euler().x, runner::CameraRig::kMaxPitch, 1e-3);
    rig.reset();
    EXPECT_EQ(rig.position(), (eng::Vec3{0, 1.4f, 0}));
}

} // namespace
