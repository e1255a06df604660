// Where a placing tap puts the frame: 4 units beyond the plane hit, on the line from the camera
// through the screen's centre, upright and turned to the camera's heading only.
#include "engine/math/Math.h"
#include "harness/Scenario.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sstream>

TEST(PhotoPlacementTest, FourUnitsBeyondTheHitWithTheCamerasYawOnly)
{
    struct Case {
        float pitch, yaw, roll, height;
    };
    const Case cases[] = {{45, 30, 10, 1.0f}, {30, 0, 0, 1.4f}, {60, 200, -5, 1.2f}, {80, 315, 0, 1.5f}, {20, 90, 3, 1.0f}};
    for (const Case& c : cases) {
        const eng::Quat r = eng::Quat::euler({c.pitch, c.yaw, c.roll});
        const eng::Vec3 cam{0.3f, c.height, -0.2f};
        const eng::Vec3 f = r * eng::Vec3{0, 0, 1};
        const eng::Vec3 hit = cam + f * (-cam.y / f.y);
        const eng::Vec3 at = hit + eng::normalize(hit - cam) * 4.0f;
        const std::string script = fmt::format(R"(store App_Input 1
store Main_Input 1
launch
wait 11.2
camera {} {} {} {} {} {}
plane 7 0 0 0 200 200
tap mainUI.btn[1]
wait 1.2
hide host.m_EnterAnim
frame
expect host.m_Indicator.position ~ {},{},{}
expect host.m_Indicator.euler ~ 0,{},0 0.01
tap 540 1170
expect Abstract_Photo.m_IsPanel = true
expect host.m_PlanePrefab.position ~ {},{},{}
expect host.m_PlanePrefab.euler ~ 0,{},0 0.01
)",
                                               cam.x, cam.y, cam.z, c.pitch, c.yaw, c.roll, hit.x, hit.y, hit.z, c.yaw, at.x, at.y, at.z, c.yaw);
        std::ostringstream out, err;
        EXPECT_EQ(runner::runScenarioText(script, "placement.scn", {}, out, err), 0) << "pitch " << c.pitch << " yaw " << c.yaw << ": " << err.str();
    }
}
