// A clip as the AR camera: clips of a printed marker made here, played as a scenario's
// camera-file, drive the scan and photo screens as a webcam would.
#if MV_HAVE_VISION
#include "harness/Scenario.h"
#include "tests/unit/support/MarkerClip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The trailing slash matters: picture names are appended directly to this string.
const std::string kMarkers = std::string(MV_SOURCE_DIR) + "/scene/assets/markers/";

// What one scenario run leaves behind: its exit code and what it wrote to its two streams. The
// tests compare the code with 0 for a passing script and 2 for a camera-file that can't be used.
struct Result {
    int code;
    std::string out, err;
};

// Runs the script from memory; t.scn is never written. Its path still counts: a camera-file named
// without a folder is looked up beside it, so clips made in `folder` are found, and error messages
// begin with it.
Result play(const std::string& script, const fs::path& folder)
{
    runner::ScenarioOptions o;
    std::ostringstream out, err;
    const int code = runner::runScenarioText(script, (folder / "t.scn").string(), o, out, err);
    return {code, out.str(), err.str()};
}

// The test's name and the process id keep tests, and runs at the same time, out of each other's
// clips. Each test removes its folder at its end.
fs::path tempFolder(const std::string& name)
{
    const fs::path p = fs::temp_directory_path() / ("mv-camera-" + name + "-" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
}

// Steps shared by the scan tests. The waits add up to 12.4 s, so a clip timed from the app's start
// must hold back until after that whatever the open scan screen should see arrive.
const char* const kToScan = R"(store App_Input 1
store Main_Input 1
camera 0 0 0 0 0 0
launch
wait 11.2
tap mainUI.btn[2]
wait 1.2
expect state Abstract_Scan
hide host.m_EnterAnim
)";

// The expected numbers follow from the clip. The content lies 0.5 * 0.30 / 0.15 = 1 m along the
// line of sight, so from a camera at height 0.5 it lands at y = 0.5 - 1 = -0.5. Once the marker is
// 0.1 m to the right, the camera is at x = -0.1 and the content at -0.1 + 2 * 0.1 = 0.1.
TEST(CameraFileTest, TheScanScreenShowsTheMarkersContentOnItAndFollowsIt)
{
    const fs::path dir = tempFolder("scan");
    testclip::ClipSpec spec;
    spec.markerPicture = kMarkers + "Marker03.png";
    spec.fps = 10;
    spec.frames = 180; // 18 s from the app's start
    // Nothing until the scan screen is up, then the marker held up 0.5 m away, which moves
    // 10 cm to the right between 15 and 16 s.
    spec.pose = [](int, double t) {
        testclip::MarkerPose p;
        p.shown = t >= 13;
        // The clamp gives rest, a steady move, then rest: x is 0 up to 15 s, 0.05 at 15.5 s and
        // 0.1 from 16 s on. The script's waits reach 13.9 s for the first checks and 16.9 s for
        // the second, one on each side of the move.
        p.centre = {0.1 * std::clamp(t - 15.0, 0.0, 1.0), 0, 0.5};
        return p;
    };
    ASSERT_TRUE(testclip::makeClip(spec, (dir / "held.avi").string()));
    const Result r = play(std::string("camera-file held.avi\n") + kToScan + R"(
expect no log * : * - *
mark
wait 1.5
expect log 0 : Marker03 - Tracking
expect shown DynamicImageLibrary.m_PrefabDictionary["Marker03"]
expect shown host.markerCameras[2]
expect hidden host.markerCameras[0]
# The first marker holds the world: where it was first seen (0,0,0.5), its normal the world's up.
# Its content is made for the room's 0.30 m marker and the print is 0.15 m: the content is
# placed twice as far along the line of sight, where a 0.30 m marker would look as the print does.
expect host.mainCam.position ~ 0,0.5,0.5 0.02
expect DynamicImageLibrary.m_PrefabDictionary["Marker03"].position ~ 0,-0.5,0.5 0.04
# The marker moves in the picture: the content stays on it, the camera is what moved.
wait 3
expect shown DynamicImageLibrary.m_PrefabDictionary["Marker03"]
expect host.mainCam.position ~ -0.1,0.5,0.5 0.02
expect DynamicImageLibrary.m_PrefabDictionary["Marker03"].position ~ 0.1,-0.5,0.5 0.04
)", dir);
    EXPECT_EQ(r.code, 0) << r.err;
    fs::remove_all(dir);
}

// Tilting the marker back 40 degrees leaves the camera looking down at 90 - 40 = 50. At 0.5 m that
// puts it 0.5 * sin 50 = 0.383 up and 0.5 * cos 50 = 0.321 back, hence z = 0.5 - 0.321 = 0.179.
// After the move the plane must keep its place while the indicator goes along with the camera.
TEST(CameraFileTest, AMarkerOnTheDeskGivesThePhotoScreenAPlaneThatStaysPutWhileTheCameraMoves)
{
    const fs::path dir = tempFolder("photo");
    testclip::ClipSpec spec;
    spec.markerPicture = kMarkers + "Marker05.png";
    spec.fps = 10;
    spec.frames = 180;
    // The marker lies on the desk 0.5 m ahead of a camera looking down at 50 degrees, which
    // moves 10 cm to its right between 15 and 16 s.
    spec.pose = [](int, double t) {
        testclip::MarkerPose p;
        p.rotation = testclip::tiltedBack(40);
        // The marker going left in the camera's frame is the camera going right in the world, so
        // the script expects +0.1 for the camera.
        p.centre = {-0.1 * std::clamp(t - 15.0, 0.0, 1.0), 0, 0.5};
        return p;
    };
    ASSERT_TRUE(testclip::makeClip(spec, (dir / "desk.avi").string()));
    const Result r = play(R"(camera-file desk.avi
store App_Input 1
store Main_Input 1
camera 0 0 0 0 0 0
launch
wait 11.2
tap mainUI.btn[1]
wait 1.2
hide host.m_EnterAnim
frame
expect state Abstract_Photo
# The marker's plane, level, centred on it; the camera above it looking down at 50 degrees.
expect shown plane:1004
expect plane:1004.position ~ 0,0,0.5 0.02
expect host.mainCam.position ~ 0,0.383,0.179 0.02
expect shown host.m_Indicator
expect host.m_Indicator.position ~ 0,0,0.5 0.02
wait 3.5
expect plane:1004.position ~ 0,0,0.5 0.02
expect host.mainCam.position ~ 0.1,0.383,0.179 0.02
expect host.m_Indicator.position ~ 0.1,0,0.5 0.02
tap 540 1170
expect Abstract_Photo.m_IsPanel = true
expect hidden plane:1004
)", dir);
    EXPECT_EQ(r.code, 0) << r.err;
    fs::remove_all(dir);
}

// The clip is over at 5 s, long before the scan screen opens at about 12.4 s, so the marker can
// only be found in the last picture, which has to remain available.
TEST(CameraFileTest, AClipThatEndedOnAMarkerBeforeTheScanOpenedHasItFoundThere)
{
    const fs::path dir = tempFolder("ended");
    testclip::ClipSpec spec;
    spec.markerPicture = kMarkers + "Marker03.png";
    spec.fps = 10;
    spec.frames = 50; // 5 s of the marker held up 0.5 m away; then its last picture stays
    spec.pose = [](int, double) { return testclip::MarkerPose{}; };
    ASSERT_TRUE(testclip::makeClip(spec, (dir / "short.avi").string()));
    const Result r = play(std::string("camera-file short.avi\n") + kToScan + R"(
frame 2
expect log 0 : Marker03 - Tracking
expect shown DynamicImageLibrary.m_PrefabDictionary["Marker03"]
# (Twice as far along the line of sight: its content is made for a marker twice the print's width.)
expect DynamicImageLibrary.m_PrefabDictionary["Marker03"].position ~ 0,-0.5,0.5 0.04
)", dir);
    EXPECT_EQ(r.code, 0) << r.err;
    fs::remove_all(dir);
}

TEST(CameraFileTest, AMissingOrUnreadableClipIsOneLineAndExitTwo)
{
    const fs::path dir = tempFolder("bad");
    // This file exists but can't be decoded, so the loop covers both a clip that is absent and one
    // that fails to open.
    std::ofstream(dir / "junk.mp4") << "not a video at all";
    for (const std::string clip : {"missing.mp4", "junk.mp4"}) {
        const Result r = play("camera-file " + clip + "\nlaunch\n", dir);
        EXPECT_EQ(r.code, 2) << clip;
        // Counting newlines holds the message to exactly one line, with nothing extra from the
        // video library.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // The message names the script line, 1 here because camera-file comes first, and the
        // clip's full path rather than the name as typed.
        EXPECT_NE(r.err.find("t.scn:1: camera-file: " + (dir / clip).string() + ": "), std::string::npos) << r.err;
    }
    const Result late = play("launch\ncamera-file x.avi\n", dir);
    EXPECT_EQ(late.code, 2);
    fs::remove_all(dir);
}

} // namespace
#endif
