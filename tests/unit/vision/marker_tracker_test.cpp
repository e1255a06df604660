// The marker tracker on pictures whose truth is known: markers laid into a picture at a
// known pose (drawn four times larger and averaged down, so edges are where the geometry
// says), pictures of the room with their projected corners, pictures without a marker, and
// short sequences for the tracking states.
#include "platform/sim/RoomRaster.h"
#include "platform/sim/SimRoom.h"
#include "platform/vision/MarkerTracker.h"
#include "tests/unit/support/RoomReferences.h"
#include "session/AppSession.h"
#include "glue/vision/VisionSetup.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <random>
#include <sstream>

namespace {

using vision::Intrinsics;
using vision::MarkerTracker;
using vision::Sighting;
using vision::State;

std::vector<vision::Reference> references() { return testrefs::roomReferences(); }

const Intrinsics kCamera = Intrinsics::fromVerticalFov(640, 480, 60);

// A cluttered grey background: soft blobs of every shade, and mild noise.
cv::Mat background(unsigned seed)
{
    std::mt19937 rng(seed);
    cv::Mat bg(480, 640, CV_8U, cv::Scalar(170));
    std::uniform_int_distribution<int> x(0, 639), y(0, 479), r(10, 60), shade(90, 230);
    for (int i = 0; i < 40; ++i)
        cv::circle(bg, {x(rng), y(rng)}, r(rng), cv::Scalar(shade(rng)), cv::FILLED, cv::LINE_AA);
    cv::GaussianBlur(bg, bg, cv::Size(0, 0), 3);
    cv::Mat noise(bg.size(), CV_16S);
    cv::randn(noise, 0, 4);
    cv::Mat out;
    bg.convertTo(out, CV_16S);
    out += noise;
    out.convertTo(out, CV_8U);
    return out;
}

struct View {
    std::array<cv::Point2d, 4> corners; // TL, TR, BR, BL, pixels from the picture's top-left corner
    cv::Vec3d centre;                   // camera frame, metres
};

// `picture` (the marker, width `width` metres) at `distance` in front of the camera, `offset`
// metres aside (x right, y down), turned `yaw` degrees about the vertical and `pitch` about
// the horizontal, laid onto `into`.
View place(cv::Mat& into, const cv::Mat& picture, double width, double distance, double yaw, double pitch, cv::Point2d offset = {})
{
    const double h = width / 2, a = yaw * CV_PI / 180, b = pitch * CV_PI / 180;
    const cv::Matx33d Ry(std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a));
    const cv::Matx33d Rx(1, 0, 0, 0, std::cos(b), -std::sin(b), 0, std::sin(b), std::cos(b));
    const cv::Vec3d centre(offset.x, offset.y, distance);
    const cv::Vec3d local[4] = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
    View v;
    v.centre = centre;
    constexpr int kSuper = 4;
    std::vector<cv::Point2f> to;
    for (int i = 0; i < 4; ++i) {
        const cv::Vec3d p = Ry * (Rx * local[i]) + centre;
        v.corners[i] = {kCamera.fx * p[0] / p[2] + kCamera.cx, kCamera.fy * p[1] / p[2] + kCamera.cy};
        to.emplace_back(static_cast<float>(v.corners[i].x * kSuper), static_cast<float>(v.corners[i].y * kSuper));
    }
    const float n = static_cast<float>(picture.cols);
    const std::vector<cv::Point2f> from{{0, 0}, {n, 0}, {n, n}, {0, n}};
    cv::Mat big;
    cv::resize(into, big, into.size() * kSuper, 0, 0, cv::INTER_NEAREST);
    // Both sides in corner coordinates: shift by half a pixel into OpenCV's centre ones.
    cv::Mat H = cv::getPerspectiveTransform(from, to);
    const cv::Matx33d shift(1, 0, -0.5, 0, 1, -0.5, 0, 0, 1), unshift(1, 0, 0.5, 0, 1, 0.5, 0, 0, 1);
    cv::Mat Hc = cv::Mat(shift) * H * cv::Mat(unshift);
    cv::warpPerspective(picture, big, Hc, big.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    cv::resize(big, into, into.size(), 0, 0, cv::INTER_AREA);
    return v;
}

double cornerError(const Sighting& s, const View& v)
{
    double worst = 0;
    for (int i = 0; i < 4; ++i)
        worst = std::max(worst, cv::norm(s.corners[i] - v.corners[i]));
    return worst;
}

struct Case {
    int marker;
    double distance, yaw, pitch;
    State state;
};

TEST(MarkerTrackerTest, FindsEachMarkerWhereItIsAndTellsHowWellItIsSeen)
{
    MarkerTracker tracker(references());
    const auto refs = references();
    const Case cases[] = {
        {0, 0.6, 0, 0, State::Tracking},   {1, 1.0, 30, 0, State::Tracking},  {2, 1.5, -45, 10, State::Tracking},
        {3, 2.0, 0, 30, State::Tracking},  {4, 2.4, 20, -20, State::Tracking}, {5, 1.2, 55, 0, State::Tracking},
        {7, 0.8, 0, -40, State::Tracking}, {8, 1.8, -35, 0, State::Tracking},
        // Too far, too oblique: seen, but limited.
        {6, 3.0, 0, 0, State::Limited},    {0, 1.0, 68, 0, State::Limited},
    };
    // Seed 1 puts a dark shape of the background against the border of Marker05 at 2.4 m.
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << refs[c.marker].name << " at " << c.distance << " m, yaw " << c.yaw << ", pitch " << c.pitch);
        cv::Mat frame = background(seed++);
        const View v = place(frame, refs[c.marker].picture, refs[c.marker].widthMetres, c.distance, c.yaw, c.pitch, {0.03, -0.02});
        const std::vector<Sighting> found = tracker.detect(frame, kCamera);
        ASSERT_EQ(found.size(), 1u);
        const Sighting& s = found[0];
        EXPECT_EQ(s.name, refs[c.marker].name);
        EXPECT_EQ(s.state, c.state);
        EXPECT_LT(cornerError(s, v), 0.6);
        EXPECT_LT(cv::norm(s.position - v.centre), 0.01 * c.distance + 0.005);
        // The axes: out of the picture towards the camera.
        EXPECT_LT(s.axes(2, 2), -0.3);
    }
}

TEST(MarkerTrackerTest, FindsNothingWhereNoMarkerIs)
{
    MarkerTracker tracker(references());
    const auto refs = references();
    std::mt19937 rng(7);
    for (unsigned seed = 0; seed < 10; ++seed) {
        cv::Mat frame = background(100 + seed);
        // Look-alikes: black-bordered squares around shapes of the markers' kind, and a
        // marker's picture seen in a mirror.
        cv::Mat lookAlike(480, 480, CV_8U, cv::Scalar(240));
        cv::rectangle(lookAlike, {0, 0}, {479, 479}, cv::Scalar(20), 35);
        std::uniform_int_distribution<int> p(40, 440), r(10, 80), shade(0, 200);
        for (int i = 0; i < 25; ++i)
            cv::circle(lookAlike, {p(rng), p(rng)}, r(rng), cv::Scalar(shade(rng)), cv::FILLED);
        place(frame, lookAlike, 0.3, 1.0, 10.0 * seed - 40, 0, {-0.25, 0});
        cv::Mat mirrored;
        cv::flip(refs[seed % 9].picture, mirrored, 1);
        place(frame, mirrored, 0.3, 1.2, 0, 15, {0.25, 0});
        const auto found = tracker.detect(frame, kCamera);
        EXPECT_TRUE(found.empty()) << "picture " << seed;
    }
}

TEST(MarkerTrackerTest, AMarkerLeavingThePictureIsLimitedThenLostOnce)
{
    MarkerTracker tracker(references());
    const auto refs = references();
    const cv::Mat bg = background(3);
    auto at = [&](double x) {
        cv::Mat frame = bg.clone();
        place(frame, refs[2].picture, 0.3, 1.0, 0, 0, {x, 0});
        return frame;
    };
    for (int i = 0; i < 3; ++i) {
        const auto s = tracker.track(at(0.02 * i), kCamera);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].state, State::Tracking);
    }
    // Half out of the picture on the right: the border cannot be seen whole, the flow holds it.
    double x = 0.04;
    State state = State::Tracking;
    for (; x < 0.75 && state == State::Tracking; x += 0.03) {
        const auto s = tracker.track(at(x), kCamera);
        ASSERT_EQ(s.size(), 1u);
        state = s[0].state;
    }
    EXPECT_EQ(state, State::Limited);
    EXPECT_GT(x, 0.45) << "tracked until it touched the edge";
    // Gone: one report of none, then nothing.
    std::vector<Sighting> s;
    for (int i = 0; i < 40 && (s.empty() || s[0].state != State::None); ++i)
        s = tracker.track(bg, kCamera);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].state, State::None);
    EXPECT_TRUE(tracker.track(bg, kCamera).empty());
}

// `picture` 0.3 m wide at 1 m, `x` metres right of the axis (about 416 px a metre), on `bg`,
// smeared along x over `blur` pixels as a pan's exposure smears it.
cv::Mat panned(const cv::Mat& bg, const cv::Mat& picture, double x, double blur, View& v)
{
    cv::Mat frame = bg.clone();
    v = place(frame, picture, 0.3, 1.0, 0, 0, {x, 0});
    if (blur > 0) {
        const int k = static_cast<int>(blur) | 1;
        cv::Mat kernel = cv::Mat::zeros(1, k, CV_32F) + 1.0f / k;
        cv::filter2D(frame, frame, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT);
    }
    return frame;
}

// A fast pan: the marker tracked while it moves, then pictures blurred by the motion in which
// neither its border nor its features can be followed. Every report is where the marker is
// (within a few pixels) or none; once sharp again it is tracked at once.
TEST(MarkerTrackerTest, AMarkerTooFastToFollowIsNeverReportedAwayFromItself)
{
    MarkerTracker tracker(references());
    const auto refs = references();
    const cv::Mat bg = background(9);
    constexpr double kStep = 0.1; // metres a picture at 1 m: about 40 px
    auto at = [&](int i, double blur, View& v) { return panned(bg, refs[2].picture, -0.3 + kStep * i, blur, v); };
    View v;
    for (int i = 0; i < 3; ++i) {
        const auto s = tracker.track(at(i, 0, v), kCamera);
        ASSERT_EQ(s.size(), 1u);
        ASSERT_EQ(s[0].state, State::Tracking);
    }
    for (int i = 3; i < 7; ++i) {
        SCOPED_TRACE(testing::Message() << "blurred picture " << i);
        for (const Sighting& s : tracker.track(at(i, 41, v), kCamera)) {
            if (s.state != State::None) {
                EXPECT_LT(cornerError(s, v), 5.0) << stateWord(s.state);
            }
        }
    }
    const auto s = tracker.track(at(7, 0, v), kCamera);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].state, State::Tracking);
    EXPECT_LT(cornerError(s[0], v), 0.6);
}

// A marker that starts to move faster than it was moving: its place is wherever its border is
// found again (near where the flow puts it), never where it was or where the flow alone says
// on a smeared picture; a marker seen once has no known motion to be held by.
TEST(MarkerTrackerTest, AMarkerThatSpeedsUpIsReportedOnItselfOrNotAtAll)
{
    struct Pan {
        const char* name;
        int still;          // sharp pictures at rest first
        double step, blur;  // then metres a picture and the smear, pixels
        bool followed;      // the moving marker is still reported tracking
    };
    const Pan pans[] = {
        {"seen once, then moving fast and smeared", 1, 0.08, 31, false},
        {"tracked at rest, then jerked away and smeared", 4, 0.06, 25, false},
        {"tracked at rest, then moving faster than predicted, a little smeared", 4, 0.035, 3, true},
    };
    const auto refs = references();
    const cv::Mat bg = background(21);
    for (const Pan& pan : pans) {
        SCOPED_TRACE(pan.name);
        MarkerTracker tracker(references());
        View v;
        double x = -0.25;
        for (int i = 0; i < pan.still; ++i)
            ASSERT_EQ(tracker.track(panned(bg, refs[4].picture, x, 0, v), kCamera).at(0).state, State::Tracking);
        int tracked = 0;
        for (int i = 0; i < 6; ++i) {
            x += pan.step;
            for (const Sighting& s : tracker.track(panned(bg, refs[4].picture, x, pan.blur, v), kCamera))
                if (s.state != State::None) {
                    EXPECT_LT(cornerError(s, v), 3.0) << "picture " << i << ": " << stateWord(s.state) << (s.seen ? "" : ", held");
                    tracked += s.state == State::Tracking;
                }
        }
        if (pan.followed) {
            EXPECT_EQ(tracked, 6);
        }
    }
}

// Pictures of another size in the same sequence (another camera, or one that changed its
// mode): what was followed is not followed into them, and nothing breaks.
TEST(MarkerTrackerTest, APictureOfAnotherSizeAfterATrackedMarkerIsTakenAsItIs)
{
    MarkerTracker tracker(references());
    const auto refs = references();
    cv::Mat frame = background(7);
    place(frame, refs[2].picture, 0.3, 1.0, 0, 0);
    for (const cv::Mat& other : {cv::Mat(40, 40, CV_8U, cv::Scalar(128)), cv::Mat(720, 1280, CV_8U, cv::Scalar(128))}) {
        ASSERT_EQ(tracker.track(frame, kCamera).at(0).state, State::Tracking);
        ASSERT_EQ(tracker.track(frame, kCamera).at(0).state, State::Tracking);
        std::vector<Sighting> s;
        ASSERT_NO_THROW(s = tracker.track(other, Intrinsics::fromVerticalFov(other.cols, other.rows, 60)));
        for (const Sighting& seen : s)
            EXPECT_NE(seen.state, State::Tracking);
    }
}

TEST(MarkerTrackerTest, AStillMarkerDoesNotJitter)
{
    MarkerTracker tracker(references());
    const auto refs = references();
    cv::Mat first = background(5);
    const View v = place(first, refs[4].picture, 0.3, 1.8, 25, 10);
    std::mt19937 rng(11);
    std::array<cv::Point2d, 4> previous{};
    double moved = 0;
    for (int i = 0; i < 20; ++i) {
        // The same view with fresh sensor noise each picture.
        cv::Mat noise(first.size(), CV_16S), frame;
        cv::randn(noise, 0, 3);
        first.convertTo(frame, CV_16S);
        frame += noise;
        frame.convertTo(frame, CV_8U);
        const auto s = tracker.track(frame, kCamera);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_LT(cornerError(s[0], v), 0.6);
        if (i > 0)
            for (int k = 0; k < 4; ++k)
                moved = std::max(moved, cv::norm(s[0].corners[k] - previous[k]));
        previous = s[0].corners;
    }
    EXPECT_LT(moved, 0.3);
}

// A picture made digitally (a marker on a screen, a clip made from the marker's file): no noise,
// no blur, the marker exactly face-on about the picture's centre, where the square solver's two
// answers both turn the marker away from the camera.
TEST(MarkerTrackerTest, AMarkerExactlyFaceOnInANoiseFreePictureIsTracked)
{
    const auto refs = references();
    for (const int background : {128, 255}) {
        MarkerTracker tracker(references());
        cv::Mat picture(480, 640, CV_8U, cv::Scalar(background));
        cv::Mat marker;
        cv::resize(refs[2].picture, marker, {200, 200}, 0, 0, cv::INTER_AREA);
        marker.copyTo(picture(cv::Rect(220, 140, 200, 200)));
        for (int i = 0; i < 3; ++i) {
            const auto s = tracker.track(picture, kCamera);
            ASSERT_EQ(s.size(), 1u) << "background " << background;
            EXPECT_EQ(s[0].state, State::Tracking) << "background " << background << ", picture " << i;
            EXPECT_LT(s[0].axes(2, 2), -0.99) << "its front towards the camera";
            EXPECT_NEAR(s[0].position[2], 0.3 * kCamera.fx / 200, 0.01);
        }
    }
}

// Pictures of the room (committed, made by sim::RoomRaster from these poses) through the
// command people use: `--track`.
TEST(MarkerTrackerTest, TrackCommandReadsPicturesOfTheRoom)
{
    const std::filesystem::path data = std::filesystem::path(MV_SOURCE_DIR) / "tests/data/vision";
    struct Picture {
        const char* file;
        eng::Vec3 position, euler;
        std::vector<std::string> markers;
    };
    const Picture pictures[] = {
        {"bare-wall.png", {-1.0f, 1.4f, 2.5f}, {0, 0, 0}, {}},
        {"wall-marker03.png", {2.8f, 1.4f, 2.5f}, {0, 0, 0}, {"Marker03"}},
        {"wall-marker03-side.png", {2.6f, 1.35f, 2.9f}, {0, 20, 0}, {"Marker03"}},
        {"table-from-standing.png", {0.35f, 1.55f, 1.7f}, {40, 0, 0}, {"Marker08", "Marker09"}},
    };
    std::vector<std::string> files;
    for (const Picture& p : pictures)
        files.push_back((data / p.file).string());
    std::ostringstream out, err;
    ASSERT_EQ(runner::runTrackCommand(files, {}, runner::TrackMode::EachAlone, out, err), 0) << err.str();
    const auto camera = sim::PinholeCamera::fromVerticalFov(runner::kRoomPictureWidth, runner::kRoomPictureHeight, 60);
    std::istringstream lines(out.str());
    for (int index = 0; index < 4; ++index) {
        const Picture& p = pictures[index];
        if (p.markers.empty()) {
            std::string line;
            std::getline(lines, line);
            EXPECT_EQ(line, "0 " + files[0] + " none");
            continue;
        }
        for (const std::string& name : p.markers) {
            std::string line;
            std::getline(lines, line);
            SCOPED_TRACE(line);
            std::istringstream words(line);
            int i = -1;
            std::string file, marker, state;
            words >> i >> file >> marker >> state;
            EXPECT_EQ(i, index);
            EXPECT_EQ(marker, name);
            EXPECT_EQ(state, "tracking");
            // The corners where the room's geometry puts them: top-left, top-right,
            // bottom-right, bottom-left of the picture (the room lists bottom-left first).
            const sim::RoomMarker* m = sim::SimRoom::standard().marker(name);
            const auto c = m->corners();
            const eng::Vec3 order[4] = {c[1], c[2], c[3], c[0]};
            const eng::Pose pose{p.position, eng::Quat::euler(p.euler)};
            for (const eng::Vec3& corner : order) {
                std::string xy;
                words >> xy;
                double x = 0, y = 0;
                ASSERT_EQ(std::sscanf(xy.c_str(), "%lf,%lf", &x, &y), 2);
                const auto want = sim::RoomRaster::project(pose, camera, corner);
                ASSERT_TRUE(want);
                // The room puts pixel centres on whole numbers, the command on halves.
                EXPECT_NEAR(x, want->x + 0.5, 0.5);
                EXPECT_NEAR(y, want->y + 0.5, 0.5);
            }
        }
    }
}

} // namespace

// The command with the printed width and a calibration: the same corners, the marker's
// distance scaled by the width given and by the focal length the calibration gives (a
// calibration at another size of picture is scaled to the picture's).
TEST(MarkerTrackerTest, TrackCommandTakesThePrintedWidthAndTheCalibration)
{
    const std::string file = (std::filesystem::path(MV_SOURCE_DIR) / "tests/data/vision/wall-marker03.png").string();
    const auto distance = [&](const runner::TrackCamera& camera) {
        std::ostringstream out, err;
        EXPECT_EQ(runner::runTrackCommand({file}, camera, runner::TrackMode::EachAlone, out, err), 0) << err.str();
        std::istringstream words(out.str());
        std::string index, name, marker, state, corner, position;
        words >> index >> name >> marker >> state;
        for (int i = 0; i < 4; ++i)
            words >> corner;
        words >> position;
        double x = 0, y = 0, z = 0;
        EXPECT_EQ(std::sscanf(position.c_str(), "%lf,%lf,%lf", &x, &y, &z), 3) << out.str();
        return z;
    };
    const double room = distance({});
    const double roomWidth = sim::SimRoom::standard().marker("Marker03")->size;
    const Intrinsics k = Intrinsics::fromVerticalFov(runner::kRoomPictureWidth, runner::kRoomPictureHeight, 60);
    struct Case {
        runner::TrackCamera camera;
        double times;
    };
    const Case cases[] = {
        {{60, 0.15, ""}, 0.15 / roomWidth},
        {{60, 0, fmt::format("{} {} {} {} {} {}", k.width, k.height, 2 * k.fx, 2 * k.fy, k.cx, k.cy)}, 2.0},
        {{60, 0, fmt::format("{} {} {} {} {} {}", 2 * k.width, 2 * k.height, 2 * k.fx, 2 * k.fy, 2 * k.cx, 2 * k.cy)}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camera.calibration.empty() ? fmt::format("width {}", c.camera.markerWidth) : c.camera.calibration);
        EXPECT_NEAR(distance(c.camera), room * c.times, 0.01 * room * c.times);
    }
    std::ostringstream out, err;
    EXPECT_EQ(runner::runTrackCommand({file}, {60, 0, "1 2 3"}, runner::TrackMode::EachAlone, out, err), 2);
}

// The picture smeared in light along `angle` degrees over `length` pixels, as a camera moving
// during its exposure smears it before its tone curve encodes it.
cv::Mat smearedInLight(const cv::Mat& grey, double length, double angle)
{
    cv::Mat light;
    grey.convertTo(light, CV_32F, 1.0 / 255);
    cv::pow(light, 2.2, light);
    const int k = static_cast<int>(std::ceil(length)) | 1;
    cv::Mat kernel = cv::Mat::zeros(k, k, CV_32F);
    const double a = angle * CV_PI / 180;
    const cv::Point2d c(k / 2.0, k / 2.0), d(std::cos(a) * length / 2, std::sin(a) * length / 2);
    cv::line(kernel, cv::Point(cvRound((c - d).x * 16), cvRound((c - d).y * 16)), cv::Point(cvRound((c + d).x * 16), cvRound((c + d).y * 16)),
             cv::Scalar(1), 1, cv::LINE_AA, 4);
    kernel /= cv::sum(kernel)[0];
    cv::filter2D(light, light, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT);
    cv::pow(light, 1 / 2.2, light);
    cv::Mat out;
    light.convertTo(out, CV_8U, 255);
    return out;
}

// A marker smeared by the phone's motion far wider than its border: its sides are ramps with
// no steep fall anywhere, and its inside no longer looks like the sharp reference. It is
// still found, as itself, its corners within a few pixels of the ramps' middles.
TEST(MarkerTrackerTest, AMarkerSmearedWiderThanItsBorderIsFoundAsItself)
{
    const auto refs = references();
    struct Smeared {
        int marker;
        double length, angle, yaw;
    };
    const Smeared cases[] = {{2, 28, 0, 15}, {7, 20, 90, 0}, {4, 18, 20, 10}};
    unsigned seed = 40;
    for (const Smeared& c : cases) {
        SCOPED_TRACE(testing::Message() << refs[c.marker].name << " smeared " << c.length << " px at " << c.angle << " degrees");
        MarkerTracker tracker(references());
        cv::Mat frame = background(seed++);
        // Printed on a sheet with a white margin, as a marker is.
        const cv::Mat sheet(64, 64, refs[c.marker].picture.type(), cv::Scalar::all(235));
        place(frame, sheet, refs[c.marker].widthMetres * 1.4, 0.6, c.yaw, 0, {0.02, 0.01});
        const View v = place(frame, refs[c.marker].picture, refs[c.marker].widthMetres, 0.6, c.yaw, 0, {0.02, 0.01});
        const std::vector<Sighting> found = tracker.detect(smearedInLight(frame, c.length, c.angle), kCamera);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].name, refs[c.marker].name);
        EXPECT_LT(cornerError(found[0], v), 6.0);
    }
}
