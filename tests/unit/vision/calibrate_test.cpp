// --calibrate on clips of a printed marker made by a known camera: the focal length and the
// principal point come out as that camera's and are stored in the settings file beside what
// was there; too few views is a plain message and no change.
#if MV_HAVE_VISION
#include "glue/vision/VisionSetup.h"
#include "tests/unit/support/MarkerClip.h"

#include <opencv2/calib3d.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p)
{
    std::ifstream in(p);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

testclip::ClipSpec viewsOfTheMarker(int frames, bool varied)
{
    testclip::ClipSpec spec;
    spec.markerPicture = std::string(MV_SOURCE_DIR) + "/scene/assets/markers/Marker07.png";
    spec.verticalFov = 50;
    spec.cxShift = 12;
    spec.cyShift = -8;
    spec.frames = frames;
    spec.pose = [varied](int i, double) {
        testclip::MarkerPose p;
        const double a = varied ? i : 0;
        cv::Mat r;
        cv::Rodrigues(cv::Vec3d(0.6 * std::sin(a * 0.7), 0.6 * std::cos(a * 0.5), 0.2 * std::sin(a)), r);
        p.rotation = cv::Matx33d(r);
        p.centre = {0.05 * std::sin(a * 1.1), 0.04 * std::cos(a * 1.3), 0.45 + 0.15 * std::sin(a * 0.3)};
        return p;
    };
    return spec;
}

TEST(CalibrateTest, TheCamerasFocalLengthAndPrincipalPointAreFoundAndStored)
{
    const fs::path dir = fs::temp_directory_path() / ("mv-calibrate-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ASSERT_TRUE(testclip::makeClip(viewsOfTheMarker(40, true), (dir / "views.avi").string()));
    std::ofstream(dir / "config") << "screen = 720x1560\ncamera-calibration = 1 1 1 1 0 0\n";
    std::ostringstream out, err;
    ASSERT_EQ(runner::runCalibrateCommand("", (dir / "views.avi").string(), 0.15, 60, (dir / "config").string(), out, err), 0) << err.str();
    const std::string config = readAll(dir / "config");
    EXPECT_EQ(config.rfind("screen = 720x1560\ncamera-calibration = 640 480 ", 0), 0u) << config;
    const auto at = config.find("camera-calibration = ");
    std::istringstream line(config.substr(at + 21));
    double w, h, fx, fy, cx, cy;
    ASSERT_TRUE(line >> w >> h >> fx >> fy >> cx >> cy) << config;
    const double f = 240 / std::tan(25 * CV_PI / 180);
    EXPECT_NEAR(fy, f, 0.02 * f);
    EXPECT_NEAR(fx, fy, 0.01);
    EXPECT_NEAR(cx, 320 + 12, 4);
    EXPECT_NEAR(cy, 240 - 8, 4);
    EXPECT_NE(out.str().find("stored in"), std::string::npos);

    // One view held still is not enough: said plainly, the settings left as they were.
    ASSERT_TRUE(testclip::makeClip(viewsOfTheMarker(20, false), (dir / "still.avi").string()));
    std::ostringstream out2, err2;
    EXPECT_EQ(runner::runCalibrateCommand("", (dir / "still.avi").string(), 0.15, 60, (dir / "config").string(), out2, err2), 1);
    EXPECT_NE(err2.str().find("only 1 usable view(s)"), std::string::npos) << err2.str();
    EXPECT_EQ(readAll(dir / "config"), config);
    fs::remove_all(dir);
}

} // namespace
#endif
