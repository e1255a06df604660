// The simulated room, drawn by the room's rasterizer as the phone held upright sees it: views
// from many poses each detected on its own, the table markers from standing height, and camera
// paths through track(), judged against the room's own rule of what is in view.
#include "bench/vision/Suites.h"

#if __has_include("platform/sim/RoomRaster.h")
#include "platform/png/PngCodec.h"
#include "platform/sim/RoomRaster.h"
#include "platform/sim/SimRoom.h"
// Which body of room() is built depends on whether the rasterizer's header can be found, so the
// callers need no switch of their own and the bench still builds without the rasterizer.
#define MV_BENCH_HAS_RASTER 1
#else
#define MV_BENCH_HAS_RASTER 0
#endif

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace visionbench {

#if MV_BENCH_HAS_RASTER

namespace {

// The room's picture as the tracker is given it: portrait, as the phone is held.
constexpr int kRoomW = 480, kRoomH = 640;
// Vertical, in degrees. The rasterizer's camera, the tracker's intrinsics and the visibility rule
// all take this value, so they describe one camera. The report's heading spells out the size and
// angle as text and must be changed along with these constants.
constexpr double kRoomFov = 60;

// The room's y axis points up and the tracker's points down, so y changes sign: a point 0.2 m
// above the view axis and 1 m ahead, (0, 0.2, 1), becomes (0, -0.2, 1). This mirrors the space,
// which roomTruth makes up for in the order of its axes.
Vec3 toVision(eng::Vec3 local) { return {local.x, -local.y, local.z}; }

// Where a marker of the room is, seen from `cam`: its corners in the picture (corner origin)
// and its pose in the tracker's camera frame; false when a corner is behind the camera.
bool roomTruth(const sim::RoomMarker& m, const eng::Pose& cam, const sim::PinholeCamera& pin, Truth& out)
{
    out.name = m.name;
    const auto c = m.corners(); // bottom-left, top-left, top-right, bottom-right
    // Starts the corners at top-left and goes on through top-right and bottom-right to
    // bottom-left. The corner errors are taken index by index against the tracker's corners, and
    // cornerName in roomPaths relies on the same order.
    const int order[4] = {1, 2, 3, 0};
    for (int i = 0; i < 4; ++i) {
        const auto p = sim::RoomRaster::project(cam, pin, c[order[i]]);
        // Leaving here means the name is set but the pose is not yet written, and the corners only
        // in part.
        if (!p)
            return false;
        out.corners[i] = {p->x + 0.5, p->y + 0.5}; // the raster's pixel centres are at whole numbers
    }
    // The inverse rotation turns directions of the room into directions as the camera sees them.
    // Directions need only this; the position below also has the camera's place subtracted first.
    const eng::Quat inv = cam.rotation.inverse();
    const eng::Quat r = m.rotation();
    // In its own frame a marker lies flat: x runs to the right of the picture, z to its top and y
    // out of its face.
    const Vec3 right = toVision(inv * (r * eng::Vec3{1, 0, 0})), up = toVision(inv * (r * eng::Vec3{0, 0, 1})),
               outN = toVision(inv * (r * eng::Vec3{0, 1, 0}));
    // The three directions become the columns. Taking up (z) before the normal (y) swaps two axes,
    // and that swap cancels the mirroring in toVision: for an unturned marker and camera the
    // columns are (1,0,0), (0,0,1) and (0,-1,0), with determinant +1. Another order would give -1,
    // which room() warns about.
    out.pose.axes = Mat3(right[0], up[0], outN[0], right[1], up[1], outN[1], right[2], up[2], outN[2]);
    out.pose.position = toVision(inv * (m.position - cam.position));
    return true;
}

sim::CameraView roomView(const eng::Pose& cam)
{
    sim::CameraView v;
    v.pose = cam;
    v.verticalFov = static_cast<float>(kRoomFov);
    v.aspect = float(kRoomW) / float(kRoomH);
    return v;
}

// The roll is the right-hand factor, so it turns the camera about its own forward axis before it
// is aimed; the point looked at stays in the middle of the picture. The two points must differ,
// and a view straight up or down leaves the upright direction undefined.
eng::Pose lookFrom(eng::Vec3 from, eng::Vec3 at, float rollDegrees = 0)
{
    eng::Pose p;
    p.position = from;
    const eng::Vec3 f = at - from;
    p.rotation = eng::Quat::lookRotation(f, {0, 1, 0}) * eng::Quat::angleAxis(rollDegrees, {0, 0, 1});
    return p;
}

// Every marker the room's rule does not call out of view, with its ground truth.
struct Seen {
    // The three lists run in step: entry i of each concerns the same marker. Markers the rule
    // calls limited are kept too, so code that counts only tracked ones has to check states.
    std::vector<Truth> truths;
    std::vector<eng::TrackingState> states;
    std::vector<int> index; // into the room's markers
};

// The room as the suite draws and judges it: its rasterizer with the markers' pictures, the
// camera (the rasterizer's and the tracker's view of the same one) and the picture drawn last.
struct RoomScene {
    // Must stay above raster, which is constructed from it; members are initialised in the order
    // they are declared.
    const sim::SimRoom& def = sim::SimRoom::standard();
    sim::RoomRaster raster{def};
    // Must match k below in size and angle: the true corners are projected through pin, while the
    // tracker works out its poses with k.
    const sim::PinholeCamera pin = sim::PinholeCamera::fromVerticalFov(kRoomW, kRoomH, kRoomFov);
    const vision::Intrinsics k = vision::Intrinsics::fromVerticalFov(kRoomW, kRoomH, kRoomFov);
    // One grey picture of a byte per pixel, allocated once and overwritten by each draw.
    cv::Mat img = cv::Mat(kRoomH, kRoomW, CV_8U);

    // The markers' pictures handed to the rasterizer; false with the reason when one is not read.
    bool loadPictures(std::string& err)
    {
        const std::string root = std::string(MV_SOURCE_DIR) + "/scene/";
        for (const sim::RoomMarker& m : def.markers) {
            // Stops at the first picture that cannot be read, leaving the reader's reason in err
            // for room() to report.
            auto png = eng::png::readPngFile(root + m.picture, err);
            if (!png)
                return false;
            raster.setPicture(m.picture, *png);
        }
        return true;
    }

    // The row step is passed in bytes, so the rasterizer can follow the matrix's own row layout.
    void draw(const eng::Pose& cam) { raster.drawGrey(cam, pin, img.data, static_cast<int>(img.step[0])); }

    // Judges visibility by the room's rule alone, never by what the tracker found, so a marker the
    // tracker misses still counts against it.
    Seen truthsFor(const eng::Pose& cam) const
    {
        Seen s;
        const sim::CameraView view = roomView(cam);
        for (std::size_t i = 0; i < def.markers.size(); ++i) {
            const eng::TrackingState st = sim::markerSighting(def.markers[i], view);
            if (st == eng::TrackingState::None)
                continue;
            Truth t;
            // A marker the rule keeps may still have a corner behind the camera. It stays in the
            // list, with all its corners put a million pixels away, where nothing found in a 480
            // by 640 picture can come near them.
            if (!roomTruth(def.markers[i], cam, pin, t))
                for (auto& c : t.corners)
                    c = {1e6, 1e6};
            s.truths.push_back(t);
            s.states.push_back(st);
            s.index.push_back(int(i));
        }
        return s;
    }
};

// Views from many poses, each detected on its own.
void roomViews(Bench& b, RoomScene& room, vision::MarkerTracker& tracker)
{
    Series roomMs, roomCorner, roomPosCm, roomRotDeg;
    long wrong = 0, misplaced = 0;
    // The order of the draws below fixes the views: adding, removing or moving one changes every
    // later pose and makes the figures hard to compare with earlier runs.
    cv::RNG rng = b.generator(5);
    const int frames = b.options.quick ? 200 : 3000;
    std::map<int, Rate> byDistance; // half-metre bins
    Rate all, walls, table;
    for (int f = 0; f < frames; ++f) {
        // Mostly in front of a marker, within reach of the rule; a quarter anywhere in the room.
        const sim::RoomMarker& aim = room.def.markers[rng.uniform(0, int(room.def.markers.size()))];
        // Drawn for every view, even when the block below replaces it. Values in braces are
        // evaluated from left to right, so x, height and z come from the generator in that order
        // with every compiler; arguments in parentheses have no such promise.
        eng::Vec3 from{float(rng.uniform(-3.6, 3.6)), float(rng.uniform(1.0, 1.9)), float(rng.uniform(-3.6, 3.6))};
        if (f % 4 != 0) {
            const eng::Vec3 n = aim.normal();
            // The side direction comes from crossing the upright with the marker's normal, which
            // fails when the two are parallel. A marker lying flat therefore takes the x axis. For
            // a wall normal of (0,0,1) this gives side (1,0,0) and other (0,1,0).
            const eng::Vec3 side = std::fabs(n.y) > 0.9f ? eng::Vec3{1, 0, 0} : eng::normalize(eng::cross({0, 1, 0}, n));
            const eng::Vec3 other = eng::cross(n, side);
            const double tilt = rng.uniform(0.0, 70.0) * kDeg, turn = rng.uniform(0.0, 2 * kPi), dist = rng.uniform(0.4, 2.7);
            // Leans away from the normal by tilt, towards the side that turn picks. With tilt 0
            // the camera is straight in front; with 60 degrees the direction is half normal and
            // 0.87 sideways. The length stays 1, so dist below is in metres.
            const eng::Vec3 dir = n * float(std::cos(tilt)) + (side * float(std::cos(turn)) + other * float(std::sin(turn))) * float(std::sin(tilt));
            // Keeping the camera within the walls and then within 0.9 to 1.9 m of height can
            // change the drawn distance and tilt. The report therefore sorts by the distance in
            // the ground truth, not by dist.
            from = room.def.keepInside(aim.position + dir * float(dist), 0.2f);
            from.y = std::clamp(from.y, 0.9f, 1.9f);
        }
        // Aims up to 0.4 m off the marker's centre on each axis, so markers also turn up away from
        // the middle of the picture.
        const eng::Vec3 at = aim.position + eng::Vec3{float(rng.uniform(-0.4, 0.4)), float(rng.uniform(-0.4, 0.4)), float(rng.uniform(-0.4, 0.4))};
        const eng::Pose cam = lookFrom(from, at, float(rng.uniform(-20.0, 20.0)));
        room.draw(cam);
        const Seen s = room.truthsFor(cam);
        b.seedTracker();
        // Only the detection stands between the two clock readings; drawing, ground truth and
        // seeding stay out of the figure.
        const double t0 = threadMs();
        const auto seen = tracker.detect(room.img, room.k);
        const double ms = threadMs() - t0;
        std::vector<Verdict> v;
        // Gives one verdict per truth, in the order of s.truths, and returns the number of wrong
        // markers. The loop below depends on that shared order.
        const int w = b.judge(seen, s.truths, v);
        wrong += w;
        bool any = false;
        for (std::size_t i = 0; i < s.truths.size(); ++i) {
            // Counted before the state is checked, so a misplaced marker counts even where the
            // rule calls it limited. The found rates below take tracked ones only.
            misplaced += v[i].misplaced;
            if (s.states[i] != eng::TrackingState::Tracking)
                continue;
            any = true;
            // The pose is in the camera's frame, so the length of its position is the distance to
            // the camera.
            const double dist = cv::norm(s.truths[i].pose.position);
            // The table markers are told apart by their printed size, under 0.29 m; tableViews
            // uses the same limit. A wall marker made smaller than this would be counted with the
            // table.
            const bool onTable = room.def.markers[s.index[i]].size < 0.29f;
            all.add(v[i].found);
            (onTable ? table : walls).add(v[i].found);
            // The division is cut to a whole number: 1.3 m gives bin 2, printed as 1.0-1.5 m.
            byDistance[static_cast<int>(dist / 0.5)].add(v[i].found);
            // Pose and corner errors come from found markers only, so those figures say how exact
            // a find is, not how often one happens. Each find adds four corner errors.
            if (v[i].found) {
                roomPosCm.add(v[i].positionCm);
                roomRotDeg.add(v[i].rotationDeg);
                for (const auto& sg : seen)
                    if (sg.name == s.truths[i].name)
                        for (int c = 0; c < 4; ++c)
                            roomCorner.add(cv::norm(sg.corners[c] - s.truths[i].corners[c]));
            } else {
                b.misses.add(onTable ? "room-missed-table-marker" : "room-missed-wall-marker", room.img,
                             fmt("%s at %.2f m, %.0f deg, %.0f-%.0f px a side; camera at (%.2f, %.2f, %.2f); tracker: %s",
                                 s.truths[i].name.c_str(), dist, facingDegrees(s.truths[i].pose), minSide(s.truths[i].corners),
                                 maxSide(s.truths[i].corners), from.x, from.y, from.z, v[i].got.c_str()),
                             {s.truths[i]}, seen);
            }
        }
        // Pictures with nothing to track would pull the time down, so they are left out; a picture
        // whose markers were all missed still counts.
        if (any)
            roomMs.add(ms);
        if (w > 0)
            b.misses.add("room-wrong-marker", room.img, fmt("camera at (%.2f, %.2f, %.2f); tracker: %s", from.x, from.y, from.z, describe(seen).c_str()),
                         s.truths, seen);
    }
    b.line("## The simulated room (480 x 640 portrait, 60 degrees vertical field of view, drawn by the room rasterizer)");
    b.line("");
    b.line(fmt("Views from %d random poses in the room (0.9-1.9 m high; three in four within 2.7 m and 70 deg of a marker's front; aimed near it), each detected on its own:", frames));
    b.line("");
    b.line("| markers the room's rule calls tracked | views | found |");
    b.line("|---|---|---|");
    // The map keeps its bins sorted, so the rows run from near to far, and a distance no marker
    // was seen at has no row.
    for (const auto& [bin, r] : byDistance)
        b.line(fmt("| %.1f-%.1f m | %ld | %s |", bin * 0.5, bin * 0.5 + 0.5, r.total, pct(r).c_str()));
    b.line(fmt("| wall markers | %ld | %s |", walls.total, pct(walls).c_str()));
    b.line(fmt("| table markers | %ld | %s |", table.total, pct(table).c_str()));
    b.line(fmt("| all | %ld | %s |", all.total, pct(all).c_str()));
    b.line("");
    b.line(fmt("Wrong markers %ld, misplaced %ld; corners median %.3f px, p95 %.3f px; pose p95 %.2f cm, %.2f deg; ms per detection "
               "with a marker tracked: median %.2f, p95 %.2f.",
               wrong, misplaced, roomCorner.median(), roomCorner.p95(), roomPosCm.p95(), roomRotDeg.p95(), roomMs.median(), roomMs.p95()));
    b.line("");
    b.totals.wrong += wrong;
}

// The table markers from standing height.
void tableViews(Bench& b, RoomScene& room, vision::MarkerTracker& tracker)
{
    cv::RNG rng = b.generator(6);
    const int frames = b.options.quick ? 100 : 1500;
    // The first piece of furniture has to be the table, here and in roomPaths; reordering the
    // room's list would move these cameras elsewhere.
    const sim::RoomBox& top = room.def.furniture[0];
    Rate table;
    std::map<int, Rate> byAngle; // 10-degree bins
    long tw = 0;
    for (int f = 0; f < frames; ++f) {
        const double az = rng.uniform(0.0, 2 * kPi), r = rng.uniform(0.6, 2.2);
        // A ring around the table's centre: az chooses the side and r the distance along the
        // floor, before keepInside draws the point in from the walls.
        eng::Vec3 from{top.center.x + float(r * std::sin(az)), float(rng.uniform(1.45, 1.75)), top.center.z + float(r * std::cos(az))};
        from = room.def.keepInside(from, 0.15f);
        // The upper bound is excluded, so the draw is 0 or 1 and each of the two markers is aimed
        // at about half the time. Their places in the list, 7 and 8, are fixed here.
        const sim::RoomMarker& aim = room.def.markers[rng.uniform(0, 2) ? 7 : 8];
        // Shifts the aim only sideways, so it stays at the height of the marker.
        const eng::Vec3 at = aim.position + eng::Vec3{float(rng.uniform(-0.15, 0.15)), 0, float(rng.uniform(-0.15, 0.15))};
        const eng::Pose cam = lookFrom(from, at, float(rng.uniform(-10.0, 10.0)));
        room.draw(cam);
        const Seen s = room.truthsFor(cam);
        const auto seen = tracker.detect(room.img, room.k);
        std::vector<Verdict> v;
        const int w = b.judge(seen, s.truths, v);
        tw += w;
        for (std::size_t i = 0; i < s.truths.size(); ++i) {
            // Wall markers often show behind the table; they are judged for wrong finds but kept
            // out of these rates.
            if (s.states[i] != eng::TrackingState::Tracking || room.def.markers[s.index[i]].size > 0.29f)
                continue;
            const double ang = facingDegrees(s.truths[i].pose);
            table.add(v[i].found);
            // An angle of 47 degrees falls in bin 4 and is printed as 40-50 deg.
            byAngle[static_cast<int>(ang / 10)].add(v[i].found);
            if (!v[i].found)
                b.misses.add("table-missed-from-standing-height", room.img,
                             fmt("%s at %.2f m, %.0f deg, %.0f-%.0f px a side; camera at (%.2f, %.2f, %.2f); tracker: %s",
                                 s.truths[i].name.c_str(), cv::norm(s.truths[i].pose.position), ang, minSide(s.truths[i].corners),
                                 maxSide(s.truths[i].corners), from.x, from.y, from.z, v[i].got.c_str()),
                             {s.truths[i]}, seen);
        }
        if (w > 0)
            b.misses.add("room-wrong-marker", room.img, fmt("table view, camera at (%.2f, %.2f, %.2f); tracker: %s", from.x, from.y, from.z,
                                                       describe(seen).c_str()),
                         s.truths, seen);
    }
    b.totals.wrong += tw;
    b.line(fmt("The table markers from standing height (camera 1.45-1.75 m high, 0.6-2.2 m from the table, %d views): found in %s of "
               "the views where the rule calls them tracked (%ld); wrong markers %ld.",
               frames, pct(table).c_str(), table.total, tw));
    std::string byA = "By angle from the marker's normal: ";
    for (const auto& [bin, r] : byAngle)
        byA += fmt("%d-%d deg %s (%ld); ", bin * 10, bin * 10 + 10, pct(r).c_str(), r.total);
    b.line(byA);
    b.line("");
    b.target("table markers from standing height (views the rule calls tracked)", pct(table), ">= 80 %", table.percent() >= 80);
}

// Camera paths through track().
void roomPaths(Bench& b, RoomScene& room, vision::MarkerTracker& tracker)
{
    cv::RNG rng = b.generator(7);
    const Tremor tremor(rng);
    // About 0.2 degrees and 2 mm.
    auto shake = [&](eng::Pose p, double seconds) {
        const auto v = tremor.at(seconds);
        const eng::Vec3 axis{float(v[0]), float(v[1]), float(v[2])};
        // With each of the three values around 1, their length is about 1.7, which gives roughly
        // 0.2 degrees; the shift below comes to about 2 mm in the same way.
        const float deg = float(0.12 * std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
        // An axis of nearly no length has no direction to turn about, so the turn is skipped.
        // Otherwise it multiplies from the left, about the room's axes, and leaves the camera's
        // position alone.
        if (deg > 1e-6f)
            p.rotation = eng::Quat::angleAxis(deg, axis) * p.rotation;
        p.position += eng::Vec3{float(v[3]), float(v[4]), float(v[5])} * 0.0012f;
        return p;
    };
    // The paths are built around these two markers by name, so the room must go on holding both.
    const sim::RoomMarker& m3 = *room.def.marker("Marker03");
    const sim::RoomMarker& m6 = *room.def.marker("Marker06");
    const sim::RoomBox& top = room.def.furniture[0];
    struct Path {
        std::string name;
        // At 30 pictures a second this sets the pace: the first path covers 5 m in 300 pictures,
        // about 10 seconds, hence 0.5 m/s. Changing a count changes the speed given in the name.
        int frames;
        // Takes the share of the path walked, from 0 to 1, and returns the steady camera; the
        // shake is added afterwards. The functions refer to locals of roomPaths and must not
        // outlive it.
        std::function<eng::Pose(double t)> at;
    };
    const std::vector<Path> paths{
        {"walking up to Marker03 (0.5 m/s)", 300,
         [&](double t) {
             const float z = float(-1.5 + 5.0 * t);
             // Walks along z from -1.5 to 3.5 m while the aim sways up to 0.2 m to either side of
             // the marker.
             return lookFrom({m3.position.x - 0.1f, 1.5f, z}, m3.position + eng::Vec3{0.2f * float(std::sin(5 * t)), 0, 0});
         }},
        {"panning across Marker04 and Marker05 (20 deg/s)", 150,
         [&](double t) {
             const double yaw = (-55 + 110 * t) * kDeg;
             const eng::Vec3 from{2.0f, 1.45f, 0.25f};
             return lookFrom(from, from + eng::Vec3{float(std::cos(yaw)), -0.05f, float(std::sin(yaw))});
         }},
        {"orbiting Marker06 at 1.3 m (0.4 m/s)", 240,
         [&](double t) {
             // 140 degrees at a radius of 1.3 m is about 3.2 m, walked in 8 seconds.
             const double az = (-70 + 140 * t) * kDeg;
             return lookFrom({m6.position.x + float(1.3 * std::cos(az)), 1.5f, m6.position.z + float(1.3 * std::sin(az))}, m6.position);
         }},
        {"walking round the table at 1.55 m high (0.5 m/s)", 377,
         [&](double t) {
             const double az = 2 * kPi * t;
             const eng::Vec3 c{top.center.x, 0.745f, top.center.z};
             // Sine and cosine are used unscaled, so the circle has a radius of 1 m: 6.28 m round
             // in about 12.6 seconds.
             return lookFrom({c.x + float(std::sin(az)), 1.55f, c.z + float(std::cos(az))}, c);
         }},
    };
    b.line("Camera paths through track() (30 pictures a second, a smooth hand shake of about 0.2 deg and 2 mm):");
    b.line("");
    b.line("| path | frames | marker-frames the rule calls tracked | tracker tracking | wrong | misplaced | jitter px RMS | track ms median |");
    b.line("|---|---|---|---|---|---|---|---|");
    PathFigures all;
    Series allMs;
    for (const Path& path : paths) {
        // Each path starts with no tracks from the one before, so its figures do not depend on the
        // order of the list.
        tracker.reset();
        b.seedTracker();
        PathFigures f;
        Series ms;
        // For each marker, the found corners minus the true ones in the previous picture.
        // Comparing these errors instead of the corners takes the camera's own movement out of the
        // jitter.
        std::map<std::string, std::array<cv::Point2d, 4>> lastResidual;
        bool hadTrack = false;
        int savedLost = 0, jumps = 0;
        // The quick run walks the first half of each path, at the same pace.
        for (int i = 0; i < (b.options.quick ? path.frames / 2 : path.frames); ++i) {
            // The path goes by its share and the shake by real seconds. Dividing by frames - 1
            // makes the last picture land exactly on 1.
            const eng::Pose cam = shake(path.at(double(i) / (path.frames - 1)), i / 30.0);
            room.draw(cam);
            const Seen s = room.truthsFor(cam);
            const double t0 = threadMs();
            const auto seen = tracker.track(room.img, room.k);
            const double t = threadMs() - t0;
            // Times only the pictures that follow one with a marker in hand, limited ones
            // included. The first picture of a path, where the tracker has nothing to follow, is
            // left out.
            if (hadTrack) {
                ms.add(t);
                b.totals.trackMs.add(t);
            }
            hadTrack = false;
            for (const auto& sg : seen)
                hadTrack = hadTrack || sg.state != vision::State::None;
            ++f.frames;
            std::vector<Verdict> v;
            const int w = b.judge(seen, s.truths, v);
            f.wrong += w;
            std::map<std::string, std::array<cv::Point2d, 4>> residual;
            for (std::size_t m = 0; m < s.truths.size(); ++m) {
                f.misplaced += v[m].misplaced;
                if (v[m].misplaced)
                    b.misses.add("room-misplaced-in-paths", room.img,
                                 fmt("%s frame %d: %s (%s) at %.2f m, %.0f deg, mean corner error %.1f px; tracker: %s", path.name.c_str(), i,
                                     s.truths[m].name.c_str(), s.states[m] == eng::TrackingState::Tracking ? "rule: tracked" : "rule: limited",
                                     cv::norm(s.truths[m].pose.position), facingDegrees(s.truths[m].pose), v[m].meanCorner, v[m].got.c_str()),
                                 {s.truths[m]}, seen);
                if (s.states[m] != eng::TrackingState::Tracking)
                    continue;
                ++f.ruleTracked;
                const vision::Sighting* mine = nullptr;
                for (const auto& sg : seen)
                    if (sg.name == s.truths[m].name && sg.state == vision::State::Tracking)
                        mine = &sg;
                // Both are needed: the tracker must itself report the marker as tracking, and the
                // verdict must accept it. A correct sighting reported as limited counts as not
                // tracked.
                const bool ok = mine && v[m].found;
                f.tracked += ok;
                // The count goes up only on a miss, and the first, fifth, ninth and so on are
                // saved, so a long loss does not fill the output with near-identical pictures.
                if (!ok && savedLost++ % 4 == 0)
                    b.misses.add("room-path-not-tracked", room.img,
                                 fmt("%s frame %d: %s at %.2f m, %.0f deg, %.0f-%.0f px; tracker: %s", path.name.c_str(), i,
                                     s.truths[m].name.c_str(), cv::norm(s.truths[m].pose.position), facingDegrees(s.truths[m].pose),
                                     minSide(s.truths[m].corners), maxSide(s.truths[m].corners), v[m].got.c_str()),
                                 {s.truths[m]}, seen);
                if (ok) {
                    std::array<cv::Point2d, 4> r;
                    for (int c = 0; c < 4; ++c)
                        r[c] = mine->corners[c] - s.truths[m].corners[c];
                    auto it = lastResidual.find(s.truths[m].name);
                    double worstStep = 0;
                    int worstCorner = 0;
                    // A marker without an entry from the previous picture adds no jitter.
                    // worstStep then stays 0, which also keeps the report below from reading
                    // through an iterator at the end.
                    if (it != lastResidual.end())
                        for (int c = 0; c < 4; ++c) {
                            // An error going from (0.2, 0.1) to (0.5, 0.5) changes by (0.3, 0.4):
                            // 0.25 is added to the sum of squares, and the step is 0.5 px. A
                            // steady offset adds nothing.
                            const cv::Point2d d = r[c] - it->second[c];
                            f.jitterSq += d.dot(d);
                            ++f.jitterN;
                            if (cv::norm(d) > worstStep) {
                                worstStep = cv::norm(d);
                                worstCorner = c;
                            }
                        }
                    const char* cornerName[] = {"top-left", "top-right", "bottom-right", "bottom-left"};
                    // Saves the first of every three jumps. The limit applies to the worst single
                    // corner, not to the mean of the four.
                    if (worstStep > 1.0 && jumps++ % 3 == 0)
                        b.misses.add("room-path-jump-over-1px", room.img,
                                     fmt("%s frame %d: %s at %.2f m, %.0f deg, %.0f-%.0f px: its %s corner's error went from (%.2f, %.2f) to "
                                         "(%.2f, %.2f) px since the last picture; tracker: %s",
                                         path.name.c_str(), i, s.truths[m].name.c_str(), cv::norm(s.truths[m].pose.position),
                                         facingDegrees(s.truths[m].pose), minSide(s.truths[m].corners), maxSide(s.truths[m].corners),
                                         cornerName[worstCorner], it->second[worstCorner].x, it->second[worstCorner].y, r[worstCorner].x,
                                         r[worstCorner].y, v[m].got.c_str()),
                                     {s.truths[m]}, seen);
                    residual[s.truths[m].name] = r;
                }
            }
            // Replaced as a whole, not merged: a marker lost in this picture drops out, so jitter
            // is measured only between neighbouring pictures, never across a gap.
            lastResidual = residual;
            if (w > 0)
                b.misses.add("room-wrong-marker", room.img, fmt("%s frame %d; tracker: %s", path.name.c_str(), i, describe(seen).c_str()), s.truths,
                             seen);
        }
        b.line(fmt("| %s | %ld | %ld | %s | %ld | %ld | %.3f | %.2f |", path.name.c_str(), f.frames, f.ruleTracked,
                   pct(f.trackedRate()).c_str(), f.wrong, f.misplaced, f.jitterRms(),
                   ms.median()));
        all.add(f);
        // The single times are pooled, so the last row's median is that of all timed pictures and
        // not a median of the paths' medians.
        for (double x : ms.v)
            allMs.add(x);
    }
    const Rate tr = all.trackedRate();
    const double jitter = all.jitterRms();
    b.line(fmt("| all | %ld | %ld | %s | %ld | %ld | %.3f | %.2f |", all.frames, all.ruleTracked, pct(tr).c_str(), all.wrong, all.misplaced,
               jitter, allMs.median()));
    b.line("");
    b.totals.wrong += all.wrong;
    b.target("room paths: marker-frames the rule calls tracked that are tracked", pct(tr), ">= 95 %", tr.percent() >= 95);
    b.target("room paths: jitter (frame-to-frame change of the corner error)", fmt("%.3f px RMS", jitter), "<= 0.3 px", jitter <= 0.3);
}

} // namespace

// Loads the pictures, checks the axes, then runs the three measurements one after another on a
// single tracker. If a picture cannot be read, one line gives the reason and nothing is measured.
void room(Bench& b)
{
    RoomScene scene;
    std::string err;
    if (!scene.loadPictures(err)) {
        b.line("Room not measured: " + err);
        return;
    }
    // A sanity check of the conventions: the truth's axes must be a rotation.
    {
        Truth t;
        roomTruth(scene.def.markers[2], lookFrom({2.8f, 1.4f, 2.5f}, scene.def.markers[2].position), scene.pin, t);
        // A rotation has determinant 1 and a mirrored set of axes -1; 0.99 leaves room for
        // rounding. The run goes on after the warning, since the corner figures do not use the
        // axes.
        if (cv::determinant(t.pose.axes) < 0.99)
            b.line("WARNING: the room's ground-truth axes are not a rotation; the pose figures below are wrong.");
    }
    vision::MarkerTracker tracker(b.refs);
    roomViews(b, scene, tracker);
    tableViews(b, scene, tracker);
    roomPaths(b, scene, tracker);
}

#else

// Stands in for the measurements so that room() exists in either build.
void room(Bench& b)
{
    b.line("## The simulated room");
    b.line("");
    b.line("Not measured: this build has no room rasterizer (platform/sim/RoomRaster).");
    b.line("");
    // The target is still entered, marked as not measured, so its absence shows in the report.
    b.target("table markers from standing height", "not measured", ">= 80 %", false, false);
}

#endif

} // namespace visionbench
