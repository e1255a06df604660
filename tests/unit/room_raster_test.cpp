// The software picture of the simulated room: every visible surface where a ray cast through
// the pixel says it is (near the floor, the walls and the ceiling, and with the near plane
// cutting through the floor and the table), edges where the projected geometry is, the
// marker pictures the right way round, and PNG pictures of every colour type decoded.
#include "engine/assets/MemoryAssets.h"
#include "glue/room/RoomPicture.h"
#include "platform/png/PngCodec.h"
#include "platform/sim/RoomRaster.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using eng::Vec3;

// Plain ints rather than bytes, so that differences between channels can go negative in the
// comparisons.
struct Rgb {
    int r = 0, g = 0, b = 0;
};

// The parser yields channels from 0 to 1, and rounding after the multiplication by 255 gives back
// the byte that was written, for example 0x80 as 128.
Rgb hexRgb(const char* text)
{
    eng::Color c;
    eng::parseHtmlColor(text, c);
    return {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255))};
}

// One flat surface of the room as the reference ray caster sees it.
struct RefSurface {
    std::vector<Vec3> corners;
    Vec3 normal; // front
    Rgb colour;
    bool shaded = false; // a table face: some shade of its colour
};

// Flattens the room into one list of polygons, independent of the rasteriser under test. A
// surface's index in this list is the number printed when a pixel is wrong.
std::vector<RefSurface> referenceSurfaces(const sim::SimRoom& room)
{
    std::vector<RefSurface> out;
    auto quad = [&](const std::array<Vec3, 4>& c, const char* colour) {
        // The front side follows from the order of the corners through the cross product of two
        // edges, so the room's quads must list them consistently.
        out.push_back({{c.begin(), c.end()}, eng::normalize(eng::cross(c[1] - c[0], c[2] - c[0])), hexRgb(colour)});
    };
    for (const auto& q : room.floorAndCeiling)
        quad(q.corners, q.color);
    for (const auto& q : room.walls)
        quad(q.corners, q.color);
    for (const auto& q : room.wallDecor)
        quad(q.corners, q.color);
    for (const auto& b : room.furniture) {
        // A box is stored as centre and size; the six faces are built from its two opposite
        // corners.
        const Vec3 lo = b.center - b.size * 0.5f, hi = b.center + b.size * 0.5f;
        for (int axis = 0; axis < 3; ++axis)
            for (int side = 0; side < 2; ++side) {
                // The face at lo or hi along `axis`, its four corners in any order around it.
                auto at = [&](float u, float v) {
                    // Fixes the coordinate along the axis and picks lo or hi for the other two,
                    // with u and v used as flags. For axis 1 the others are z and x, because the
                    // indices wrap modulo 3.
                    float p[3];
                    const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
                    p[axis] = side ? h[axis] : l[axis];
                    const int a = (axis + 1) % 3, c = (axis + 2) % 3;
                    p[a] = u ? h[a] : l[a];
                    p[c] = v ? h[c] : l[c];
                    return Vec3{p[0], p[1], p[2]};
                };
                // The conditional expression names the component itself, so the assignment sets
                // one coordinate and the normal points out of the box.
                Vec3 n{};
                (axis == 0 ? n.x : axis == 1 ? n.y : n.z) = side ? 1.0f : -1.0f;
                // The corners go round the face: (0,0), (1,0), (1,1), (0,1). Their direction may
                // disagree with the normal on some faces, so the normal is given separately and
                // the inside test accepts either direction.
                out.push_back({{at(0, 0), at(1, 0), at(1, 1), at(0, 1)}, n, hexRgb(b.color), true});
            }
    }
    for (const auto& m : room.markers) {
        // Markers are mid grey here because the raster in the first test is given no pictures for
        // them.
        const auto c = m.corners();
        out.push_back({{c.begin(), c.end()}, m.normal(), hexRgb("#808080")});
    }
    return out;
}

// The surface a ray from the eye meets first (nearer than the near plane does not count), or -1.
int castRay(const std::vector<RefSurface>& surfaces, Vec3 eye, Vec3 dir, Vec3 forward, float nearClip)
{
    int best = -1;
    float bestT = 1e30f;
    for (std::size_t i = 0; i < surfaces.size(); ++i) {
        const RefSurface& s = surfaces[i];
        // Negative when the ray runs against the front of the surface. Rejecting zero as well
        // removes rays parallel to the plane, so the division below never has a zero divisor.
        const float facing = eng::dot(s.normal, dir);
        if (facing >= 0)
            continue; // from behind
        const float t = eng::dot(s.normal, s.corners[0] - eye) / facing;
        // The near limit is compared with depth along the view direction, not with the distance
        // from the eye, just as a flat near plane cuts. On an equal t the surface earlier in the
        // list is kept.
        if (t <= 0 || t >= bestT || eng::dot(dir * t, forward) < nearClip)
            continue;
        const Vec3 p = eye + dir * t;
        bool inside = true, anyPositive = false, anyNegative = false;
        for (std::size_t k = 0; k < s.corners.size(); ++k) {
            const Vec3 a = s.corners[k], b = s.corners[(k + 1) % s.corners.size()];
            // Tells on which side of the edge from a to b the point lies, measured along the
            // normal.
            const float side = eng::dot(eng::cross(b - a, p - a), s.normal);
            anyPositive = anyPositive || side > 0;
            anyNegative = anyNegative || side < 0;
        }
        // For a convex polygon the point is outside exactly when some edges have it on one side
        // and others on the opposite one. Points on an edge give zero and count as inside.
        inside = !(anyPositive && anyNegative);
        if (inside) {
            best = int(i);
            bestT = t;
        }
    }
    return best;
}

// Turns picture coordinates into a direction in the world. v grows downwards while y grows
// upwards, hence the minus. The local z is 1, so t in the ray caster equals the depth. A point fx
// pixels right of cx gives x = 1, which is 45 degrees.
Vec3 pixelRay(const eng::Pose& pose, const sim::PinholeCamera& cam, double u, double v)
{
    const Vec3 local{float((u - cam.cx) / cam.fx), float(-(v - cam.cy) / cam.fy), 1.0f};
    return pose.rotation * local;
}

// The angles are in degrees, and a positive pitch looks down.
eng::Pose lookPose(Vec3 eye, float pitch, float yaw, float roll = 0) { return {eye, eng::Quat::euler({pitch, yaw, roll})}; }

TEST(RoomRaster, EveryPixelShowsTheNearestSurfaceAtPosesNearFloorWallsCeilingAndTable)
{
    const sim::SimRoom& room = sim::SimRoom::standard();
    const auto surfaces = referenceSurfaces(room);
    sim::RoomRaster raster(room);
    raster.setFloorGrid(false);
    const auto cam = sim::PinholeCamera::fromVerticalFov(320, 240, 70);
    struct Case {
        const char* what;
        eng::Pose pose;
    };
    const Case cases[] = {
        {"just above the floor, looking down ahead", lookPose({0.5f, 0.03f, -1}, 40, 20)},
        {"just above the floor, looking up at the ceiling", lookPose({-1, 0.02f, 0}, -70, 200)},
        {"near plane through the floor", lookPose({1, 0.005f, 1}, 30, -30, 10)},
        {"just below the ceiling, looking along it", lookPose({0, 2.78f, 0}, -5, 45)},
        {"in a corner, facing out", lookPose({3.95f, 1.5f, 3.95f}, 10, 225)},
        {"against the far wall, looking along it", lookPose({-3, 1.4f, 3.97f}, 0, 88)},
        {"at the table's edge, near plane through its top", lookPose({0.35f, 0.745f, 2.449f}, 30, 0)},
        {"under the table, near plane through a leg", lookPose({0.85f, 0.3f, 2.468f}, 0, 40)},
        {"looking at the door and the picture", lookPose({1, 1.2f, 0}, 0, -50)},
    };
    std::vector<std::uint8_t> rgb(std::size_t(cam.width) * std::size_t(cam.height) * 3);
    const Rgb background{0xE4, 0xE0, 0xD8};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::fill(rgb.begin(), rgb.end(), 0);
        raster.drawRgb(c.pose, cam, rgb.data(), cam.width * 3);
        const Vec3 forward = c.pose.rotation * Vec3{0, 0, 1};
        int checked = 0, wrong = 0, gaps = 0;
        auto cast = [&](double x, double y) {
            return castRay(surfaces, c.pose.position, pixelRay(c.pose, cam, x, y), forward, float(cam.nearClip));
        };
        for (int y = 0; y < cam.height; ++y)
            for (int x = 0; x < cam.width; ++x) {
                const std::uint8_t* px = &rgb[(std::size_t(y) * std::size_t(cam.width) + std::size_t(x)) * 3];
                const bool empty = px[0] == background.r && px[1] == background.g && px[2] == background.b;
                if (empty) {
                    // Nothing drawn: then at least a ray near the pixel must meet nothing.
                    bool none = false;
                    for (double du : {-1.0, 0.0, 1.0})
                        for (double dv : {-1.0, 0.0, 1.0})
                            none = none || cast(x + du, y + dv) < 0;
                    gaps += !none;
                }
                if (x % 3 || y % 3)
                    continue;
                // Only where the pixel and a margin around it see one surface (or nothing).
                const int hit = cast(x, y);
                bool clear = true;
                for (double du : {-1.0, 1.0})
                    for (double dv : {-1.0, 1.0})
                        clear = clear && cast(x + du, y + dv) == hit;
                if (!clear)
                    continue;
                ++checked;
                bool ok;
                const RefSurface& s = surfaces[std::size_t(std::max(hit, 0))];
                if (hit < 0) {
                    ok = empty;
                } else if (s.shaded) {
                    const double f = double(px[0]) / s.colour.r;
                    ok = f >= 0.6 && f <= 1.0 && std::abs(px[1] - s.colour.g * f) <= 2 && std::abs(px[2] - s.colour.b * f) <= 2;
                } else {
                    ok = std::abs(px[0] - s.colour.r) <= 1 && std::abs(px[1] - s.colour.g) <= 1 && std::abs(px[2] - s.colour.b) <= 1;
                }
                if (!ok && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(px[0]) << "," << int(px[1]) << "," << int(px[2])
                                  << ", the ray meets surface " << hit << " (" << s.colour.r << "," << s.colour.g << ","
                                  << s.colour.b << ")";
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(checked, 4000);
        EXPECT_EQ(gaps, 0) << "pixels where no surface was drawn though one is there";
    }

    // The same pose gives the same bytes, from another object too, and drawn by four threads.
    std::vector<std::uint8_t> again(rgb.size());
    sim::RoomRaster other(room);
    other.setFloorGrid(false);
    other.drawRgb(cases[std::size(cases) - 1].pose, cam, again.data(), cam.width * 3);
    EXPECT_EQ(again, rgb);
    other.setThreads(4);
    for (int i = 0; i < 3; ++i) {
        std::fill(again.begin(), again.end(), 0);
        other.drawRgb(cases[std::size(cases) - 1].pose, cam, again.data(), cam.width * 3);
        EXPECT_EQ(again, rgb);
    }
    // Helpers started again after draws that used helpers take part in the next draw only (a
    // helper that took itself for late to a past draw made a draw wait for ever).
    for (int round = 0; round < 24; ++round) {
        other.setThreads(2 + round % 3);
        std::fill(again.begin(), again.end(), 0);
        other.drawRgb(cases[std::size(cases) - 1].pose, cam, again.data(), cam.width * 3);
        ASSERT_EQ(again, rgb) << "round " << round;
    }
    // As words, into a wider picture: the same colours, the words beyond each row untouched.
    std::vector<std::uint32_t> words(std::size_t(cam.width + 3) * std::size_t(cam.height), 7u);
    other.drawXrgb(cases[std::size(cases) - 1].pose, cam, words.data(), cam.width + 3);
    int differ = 0;
    for (int y = 0; y < cam.height; ++y)
        for (int x = 0; x < cam.width + 3; ++x) {
            const std::uint32_t w = words[std::size_t(y) * std::size_t(cam.width + 3) + std::size_t(x)];
            const std::uint8_t* px = &rgb[(std::size_t(y) * std::size_t(cam.width) + std::size_t(x)) * 3];
            differ += x < cam.width ? w != (0xFF000000u | std::uint32_t(px[0]) << 16 | std::uint32_t(px[1]) << 8 | px[2]) : w != 7u;
        }
    EXPECT_EQ(differ, 0);
}

// The exact share of the pixel centred on (x, y) inside the convex polygon.
double pixelCoverage(const std::vector<eng::Vec2>& poly, int x, int y)
{
    // Cuts the polygon with the four sides of the pixel in turn and measures what is left. The
    // polygon must be convex.
    std::vector<std::array<double, 2>> p;
    for (const auto& v : poly)
        p.push_back({v.x, v.y});
    // Pixel centres are at whole coordinates, so pixel 10 reaches from 9.5 to 10.5.
    const double lo[2] = {x - 0.5, y - 0.5}, hi[2] = {x + 0.5, y + 0.5};
    for (int axis = 0; axis < 2; ++axis)
        for (int side = 0; side < 2; ++side) {
            std::vector<std::array<double, 2>> next;
            auto in = [&](const std::array<double, 2>& q) { return side ? q[axis] <= hi[axis] : q[axis] >= lo[axis]; };
            const double bound = side ? hi[axis] : lo[axis];
            for (std::size_t i = 0; i < p.size(); ++i) {
                const auto a = p[i], b = p[(i + 1) % p.size()];
                if (in(a))
                    next.push_back(a);
                // The edge crosses the bound when one end is inside and the other outside. The
                // ends then differ along this axis, so the division is never by zero. From 0.2 to
                // 0.8 with a bound of 0.5, t is 0.5.
                if (in(a) != in(b)) {
                    const double t = (bound - a[axis]) / (b[axis] - a[axis]);
                    next.push_back({a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t});
                }
            }
            // The next side cuts what this one left. A polygon outside the pixel ends up empty,
            // and the remaining loops then do nothing and give an area of 0.
            p = next;
        }
    double area = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const auto a = p[i], b = p[(i + 1) % p.size()];
        // The shoelace sum: twice the area, with a sign that depends on the direction of the
        // corners. The absolute value at the end removes the sign.
        area += a[0] * b[1] - b[0] * a[1];
    }
    return std::fabs(area) / 2;
}

// A white marker on a darker wall turns brightness into a measure of coverage, which is compared
// with the exact area computed from the projected corners.
TEST(RoomRaster, MarkerEdgesLieWhereProjectedCornersSay)
{
    const sim::SimRoom& room = sim::SimRoom::standard();
    const sim::RoomMarker& marker = *room.marker("Marker02"); // on the far wall, nothing near it
    sim::RoomRaster raster(room);
    // A uniform picture, so that grey levels between wall and white come from the marker's outline
    // and not from its content.
    eng::RgbImage white{8, 8, std::vector<std::uint8_t>(8 * 8 * 3, 255)};
    raster.setPicture(marker.picture, white);
    const auto cam = sim::PinholeCamera::fromVerticalFov(640, 480, 60);
    const eng::Pose poses[] = {
        lookPose(marker.position + Vec3{0.3f, 0.2f, -1.1f}, 8, -14, 23),
        lookPose(marker.position + Vec3{-0.9f, -0.3f, -0.8f}, -12, 45, -7),
    };
    std::vector<std::uint8_t> grey(std::size_t(cam.width) * std::size_t(cam.height));
    for (const eng::Pose& pose : poses) {
        raster.drawGrey(pose, cam, grey.data(), cam.width);
        std::vector<eng::Vec2> poly;
        // Projecting yields nothing for a point behind the camera; both poses have the whole
        // marker in front, so the result is used directly.
        for (const Vec3& c : marker.corners())
            poly.push_back(*sim::RoomRaster::project(pose, cam, c));
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (const auto& v : poly) {
            minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
            minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
        }
        // The scan below goes two pixels beyond the outline, and these margins keep it inside the
        // buffer.
        ASSERT_GT(minX, 2);
        ASSERT_LT(maxX, cam.width - 3);
        ASSERT_GT(minY, 2);
        ASSERT_LT(maxY, cam.height - 3);
        // The wall's grey next to the marker, and the marker's white.
        const double wall = grey[std::size_t(int(minY) - 2) * std::size_t(cam.width) + std::size_t(int(minX) - 2)];
        // The next step divides by 255 - wall, so the wall must be clearly darker than white for
        // the result to mean anything.
        ASSERT_LT(wall, 230);
        // Rendered against exact coverage, pixel by pixel over the marker's outline: the mean
        // signed difference summed along the outline is how far the drawn edge is off.
        double signedSum = 0, absSum = 0, exactSum = 0;
        int edgePixels = 0;
        for (int y = int(minY) - 2; y <= int(maxY) + 2; ++y)
            for (int x = int(minX) - 2; x <= int(maxX) + 2; ++x) {
                const double exact = pixelCoverage(poly, x, y);
                // Maps the wall to 0 and white to 1. With a wall of 205, a pixel of 230 counts as
                // half covered.
                const double drawn = (grey[std::size_t(y) * std::size_t(cam.width) + std::size_t(x)] - wall) / (255 - wall);
                exactSum += exact;
                // Partly covered pixels are judged by averages, since one pixel may be off by
                // rounding or sampling. Those fully inside or outside must each be right within
                // 0.03.
                if (exact > 0 && exact < 1) {
                    ++edgePixels;
                    signedSum += drawn - exact;
                    absSum += std::fabs(drawn - exact);
                } else {
                    EXPECT_NEAR(drawn, exact, 0.03) << x << "," << y;
                }
            }
        ASSERT_GT(edgePixels, 200);
        // Errors of opposite sign cancel in this sum, so what remains shows an outline that is too
        // large or too small. The absolute sum below catches errors that cancel.
        EXPECT_LT(std::fabs(signedSum) / edgePixels, 0.02) << "the drawn outline is shifted";
        EXPECT_LT(absSum / edgePixels, 0.13) << "edge pixels far from their exact coverage";
        std::printf("outline off by %.4f px, edge pixels off by %.3f on average\n", signedSum / edgePixels, absSum / edgePixels);
        // The sum of coverages is the marker's area in pixels, so this ensures it was seen large
        // enough.
        EXPECT_GT(exactSum, 2000);
    }
    // A point half a metre behind the eye has no place in the picture, and the result must be
    // empty.
    EXPECT_FALSE(sim::RoomRaster::project(poses[0], cam, poses[0].position + poses[0].rotation * Vec3{0, 0, -0.5f}));
}

// A picture of four coloured quarters, rows bottom-up.
eng::RgbImage quarters(int size)
{
    eng::RgbImage img{size, size, std::vector<std::uint8_t>(std::size_t(size * size * 3))};
    const Rgb topLeft{220, 30, 30}, topRight{30, 200, 40}, bottomLeft{40, 40, 210}, bottomRight{250, 250, 250};
    for (int row = 0; row < size; ++row) // row 0 is the bottom
        for (int x = 0; x < size; ++x) {
            // Rows count from the bottom, so the upper half of the picture is the second half of
            // the buffer.
            const bool top = row >= size / 2, left = x < size / 2;
            const Rgb c = top ? (left ? topLeft : topRight) : (left ? bottomLeft : bottomRight);
            std::uint8_t* p = &img.pixels[(std::size_t(row) * std::size_t(size) + std::size_t(x)) * 3];
            p[0] = std::uint8_t(c.r), p[1] = std::uint8_t(c.g), p[2] = std::uint8_t(c.b);
        }
    return img;
}

// Four different colours reveal a mirrored or turned picture that a symmetrical one would hide.
// The cases cover three walls and the table, some with a rolled camera.
TEST(RoomRaster, MarkerPicturesAreTheRightWayRoundOnWallsAndTable)
{
    const sim::SimRoom& room = sim::SimRoom::standard();
    sim::RoomRaster raster(room);
    // Before a picture is set, every marker is reported as missing one.
    EXPECT_EQ(raster.missingPictures().size(), room.markers.size());
    const auto cam = sim::PinholeCamera::fromVerticalFov(400, 300, 60);
    std::vector<std::uint8_t> rgb(std::size_t(cam.width) * std::size_t(cam.height) * 3);
    // Reads the pixel nearest to a projected point. Rows in this buffer run from the top, as the
    // projection's y does.
    auto at = [&](eng::Vec2 p) {
        const std::uint8_t* q = &rgb[(std::size_t(std::lround(p.y)) * std::size_t(cam.width) + std::size_t(std::lround(p.x))) * 3];
        return Rgb{q[0], q[1], q[2]};
    };
    struct Case {
        const char* marker;
        Vec3 offset; // camera from the marker
        float pitch, yaw, roll;
    };
    const Case cases[] = {
        {"Marker01", {0.2f, 0.1f, -0.9f}, 5, -12, 0},  // far wall
        {"Marker04", {-0.8f, -0.1f, 0.2f}, 0, 80, 15}, // right wall, rolled
        {"Marker06", {0.7f, 0.0f, -0.3f}, 0, -70, 0},  // left wall
        {"Marker08", {0.0f, 0.5f, -0.4f}, 50, 0, 0},   // table, from its near side
        {"Marker09", {0.3f, 0.45f, 0.3f}, 50, 225, 0}, // table, from across it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        const sim::RoomMarker& m = *room.marker(c.marker);
        raster.setPicture(m.picture, quarters(64));
        const eng::Pose pose = lookPose(m.position + c.offset, c.pitch, c.yaw, c.roll);
        raster.drawRgb(pose, cam, rgb.data(), cam.width * 3);
        const auto corners = m.corners(); // bottom-left, top-left, top-right, bottom-right
        auto onPicture = [&](float across, float down) { // from the top-left corner
            // Starts at the top-left corner and moves along the top and left edges. Doing this in
            // space before projecting keeps perspective right, so (0.25, 0.25) is the true middle
            // of the top-left quarter.
            const Vec3 p = corners[1] + (corners[2] - corners[1]) * across + (corners[0] - corners[1]) * down;
            return *sim::RoomRaster::project(pose, cam, p);
        };
        const Rgb tl = at(onPicture(0.25f, 0.25f)), tr = at(onPicture(0.75f, 0.25f));
        const Rgb bl = at(onPicture(0.25f, 0.75f)), br = at(onPicture(0.75f, 0.75f));
        // The limits are loose to allow for filtering, yet far enough apart that no two quarters
        // could be mistaken for each other.
        EXPECT_TRUE(tl.r > 150 && tl.g < 80 && tl.b < 80) << tl.r << "," << tl.g << "," << tl.b;
        EXPECT_TRUE(tr.g > 150 && tr.r < 80 && tr.b < 80) << tr.r << "," << tr.g << "," << tr.b;
        EXPECT_TRUE(bl.b > 150 && bl.r < 80 && bl.g < 80) << bl.r << "," << bl.g << "," << bl.b;
        EXPECT_TRUE(br.r > 200 && br.g > 200 && br.b > 200) << br.r << "," << br.g << "," << br.b;
    }
    // Removing a picture leaves the plain grey square.
    const sim::RoomMarker& m = *room.marker("Marker01");
    // An empty image stands for no picture.
    raster.setPicture(m.picture, {});
    const eng::Pose pose = lookPose(m.position + Vec3{0, 0, -1}, 0, 0);
    raster.drawRgb(pose, cam, rgb.data(), cam.width * 3);
    const Rgb centre = at(*sim::RoomRaster::project(pose, cam, m.position));
    EXPECT_EQ(centre.r, 0x80);
    EXPECT_EQ(centre.g, 0x80);
    EXPECT_EQ(centre.b, 0x80);
    const auto missing = raster.missingPictures();
    // Five pictures were set by the cases and one was removed again, which leaves four markers
    // with a picture.
    EXPECT_EQ(missing.size(), room.markers.size() - 4);
    EXPECT_NE(std::find(missing.begin(), missing.end(), m.picture), missing.end());
}

// A pattern finer than the pixels must melt into even grey. Taking single texels would return
// black or white at random, or a visible moiré.
TEST(RoomRaster, FineDetailFarAwayOrSeenSteeplyIsFilteredNotAliased)
{
    const sim::SimRoom& room = sim::SimRoom::standard();
    const sim::RoomMarker& m = *room.marker("Marker02");
    sim::RoomRaster raster(room);
    // A checkerboard of single texels, half black and half white: its mean grey is 127.5.
    const int n = 256;
    eng::RgbImage checks{n, n, std::vector<std::uint8_t>(std::size_t(n * n * 3))};
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            for (int k = 0; k < 3; ++k)
                checks.pixels[(std::size_t(y) * n + std::size_t(x)) * 3 + std::size_t(k)] = (x + y) % 2 ? 255 : 0;
    raster.setPicture(m.picture, checks);
    const auto cam = sim::PinholeCamera::fromVerticalFov(640, 480, 60);
    // The first pose makes the pattern small in both directions. The other two squeeze it mostly
    // in one, where a filter that treats both directions alike has a harder task.
    const eng::Pose poses[] = {
        lookPose(m.position + Vec3{0.1f, 0.05f, -4.0f}, 0, 0),      // across the room
        lookPose(m.position + Vec3{-1.0f, 0.0f, -0.25f}, 0, 76),    // steeply from the side
        lookPose(m.position + Vec3{0.05f, -0.9f, -0.35f}, -68, -3), // steeply from below
    };
    std::vector<std::uint8_t> grey(std::size_t(cam.width) * std::size_t(cam.height));
    for (const eng::Pose& pose : poses) {
        raster.drawGrey(pose, cam, grey.data(), cam.width);
        // Pixels well inside the picture (the middle half of it, by its own coordinates).
        const auto c = m.corners();
        double sum = 0, sum2 = 0;
        int count = 0;
        for (int i = 1; i < 20; ++i)
            for (int k = 1; k < 20; ++k) {
                // i and k run from 1 to 19, so the fractions go from 0.275 to 0.725 and the 361
                // samples stay away from the marker's border.
                const Vec3 p = c[1] + (c[2] - c[1]) * (0.25f + 0.5f * float(i) / 20) + (c[0] - c[1]) * (0.25f + 0.5f * float(k) / 20);
                const eng::Vec2 at = *sim::RoomRaster::project(pose, cam, p);
                const double g = grey[std::size_t(std::lround(at.y)) * std::size_t(cam.width) + std::size_t(std::lround(at.x))];
                sum += g;
                sum2 += g * g;
                ++count;
            }
        // The standard deviation, from the mean of the squares minus the square of the mean.
        // Rounding can make that slightly negative for an even grey, so it is held at zero before
        // the root.
        const double mean = sum / count, spread = std::sqrt(std::max(0.0, sum2 / count - mean * mean));
        EXPECT_NEAR(mean, 127.5, 6);
        // Unfiltered black and white would spread by about 127, so 8 permits only faint
        // unevenness.
        EXPECT_LT(spread, 8) << "the checks shimmer";
    }
}

TEST(RoomRaster, FloorGridLinesLieOnTheHalfMetresAndCanBeTurnedOff)
{
    sim::RoomRaster raster;
    const auto cam = sim::PinholeCamera::fromVerticalFov(640, 480, 60);
    const eng::Pose pose = lookPose({-1.2f, 1.5f, -2.7f}, 60, 15);
    std::vector<std::uint8_t> grey(std::size_t(cam.width) * std::size_t(cam.height));
    // Returns the grey drawn where a floor point, at height 0, lands in the picture.
    auto at = [&](float x, float z) {
        const eng::Vec2 p = *sim::RoomRaster::project(pose, cam, {x, 0, z});
        return int(grey[std::size_t(std::lround(p.y)) * std::size_t(cam.width) + std::size_t(std::lround(p.x))]);
    };
    raster.drawGrey(pose, cam, grey.data(), cam.width);
    // The point lies midway between lines in both directions, so it gives the plain floor as the
    // reference.
    const int floorGrey = at(-0.75f, -1.75f); // between lines
    for (float k : {0.0f, 0.5f, 1.0f}) {
        // The steps of k move along the line x = -1, through z = -2.4, -1.9 and -1.4, so none of
        // the points lies on a crossing.
        EXPECT_LT(at(-1.0f, -2.4f + k), floorGrey - 10) << "on the line x = -1, " << k;
        EXPECT_LT(at(-0.9f + k * 0.3f, -1.5f), floorGrey - 10) << "on the line z = -1.5, " << k;
        // These points are again in the middles of half-metre squares, at z = -2.25, -1.75 and
        // -1.25, and must equal the reference exactly.
        EXPECT_EQ(at(-0.75f, -2.25f + k), floorGrey) << "between lines, " << k;
    }
    raster.setFloorGrid(false);
    raster.drawGrey(pose, cam, grey.data(), cam.width);
    // The point is on the line x = -1, so the same grey as the plain floor shows that the line is
    // gone.
    EXPECT_EQ(at(-1.0f, -1.6f), floorGrey);
}

TEST(PngDecoding, PaletteGreyAndTransparentPicturesComeOutAsRgbRowsBottomUp)
{
    std::string error;
    // The markers are palette PNGs; their top-left corner is the black frame.
    const auto marker = eng::png::readPngFile(std::string(MV_SOURCE_DIR) + "/scene/assets/markers/Marker01.png", error);
    ASSERT_TRUE(marker) << error;
    EXPECT_EQ(marker->pixels.size(), std::size_t(marker->width * marker->height * 3));
    // Rows are stored bottom-up, so the picture's top row is the last one in the buffer.
    const std::uint8_t* topLeft = &marker->pixels[std::size_t(marker->height - 1) * std::size_t(marker->width) * 3];
    EXPECT_LT(topLeft[0] + topLeft[1] + topLeft[2], 120);

    // Two rows: the top one grey and opaque, the bottom one transparent and half transparent.
    auto encode = [](png_uint_32 format, const std::vector<std::uint8_t>& pixels) {
        // The structure has to be zeroed and given its version before libpng accepts it.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = 2;
        image.height = 2;
        image.format = format;
        png_alloc_size_t size = 0;
        // Encodes once just to learn the size, so the buffer can be allocated before the real
        // write. A row stride of 0 means packed rows.
        EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr));
        std::vector<std::uint8_t> bytes(size);
        EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr));
        // The write stores the number of bytes it used in size, and the buffer is cut to that.
        bytes.resize(size);
        return bytes;
    };
    // The bytes are pairs of grey and alpha, top row first: 10 and 200 opaque, then 0 fully
    // transparent and 0 at alpha 128.
    const auto greyAlpha = eng::png::decodePng(encode(PNG_FORMAT_GA, {10, 255, 200, 255, 0, 0, 0, 128}), error);
    ASSERT_TRUE(greyAlpha) << error;
    ASSERT_EQ(greyAlpha->width, 2);
    const std::vector<std::uint8_t>& p = greyAlpha->pixels;
    // Bottom row first: fully transparent is white, half transparent black is mid grey.
    EXPECT_EQ(std::vector<std::uint8_t>(p.begin(), p.begin() + 3), (std::vector<std::uint8_t>{255, 255, 255}));
    // The blend with white happens in linear light: a share of 1 - 128/255 = 0.498 is encoded in
    // sRGB as about 187. Mixing the stored values directly would give 127 and fail.
    EXPECT_NEAR(p[3], 188, 8); // half of white, in sRGB
    EXPECT_EQ(std::vector<std::uint8_t>(p.begin() + 6, p.end()), (std::vector<std::uint8_t>{10, 10, 10, 200, 200, 200}));
    // Three bytes are no PNG, so decoding must return nothing and also say why.
    EXPECT_FALSE(eng::png::decodePng({1, 2, 3}, error));
    EXPECT_FALSE(error.empty());
}

// The room behind the content shows the marker pictures of the scene's assets, as the shot
// names them; another source is read again, and without one the markers are plain squares.
TEST(RoomPicture, MarkerPicturesAreTheShotsAssets)
{
    const sim::RoomMarker& m = *sim::SimRoom::standard().marker("Marker01");
    auto bundleOf = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        eng::RgbImage plain{4, 4, {}};
        for (int i = 0; i < 16; ++i)
            plain.pixels.insert(plain.pixels.end(), {r, g, b});
        std::vector<std::uint8_t> png;
        std::string error;
        EXPECT_TRUE(eng::png::PngEncoder().encodePng(plain, png, error)) << error;
        auto bundle = std::make_unique<eng::MemoryAssets>();
        bundle->add(m.picture, std::move(png));
        return bundle;
    };
    const auto red = bundleOf(255, 0, 0), blue = bundleOf(0, 0, 255);
    glue::RoomPicture room;
    eng::draw::CameraShot shot;
    shot.position = m.position + Vec3{0, 0, -1};
    shot.rotation = eng::Quat::euler({0, 0, 0});
    std::vector<std::uint32_t> pixels(64 * 64);
    const eng::draw::PixelView out{pixels.data(), 64, 64, 64};
    auto centre = [&](const eng::AssetSource* assets) {
        shot.assets = assets;
        room.paint(shot, 64, 64, out);
        const std::uint32_t p = pixels[32 * 64 + 32];
        return Rgb{int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
    };
    const Rgb seenRed = centre(red.get()), seenBlue = centre(blue.get()), plain = centre(nullptr);
    EXPECT_TRUE(seenRed.r > 200 && seenRed.g < 50 && seenRed.b < 50) << seenRed.r << "," << seenRed.g << "," << seenRed.b;
    EXPECT_TRUE(seenBlue.b > 200 && seenBlue.r < 50 && seenBlue.g < 50) << seenBlue.r << "," << seenBlue.g << "," << seenBlue.b;
    EXPECT_TRUE(plain.r == 0x80 && plain.g == 0x80 && plain.b == 0x80) << plain.r << "," << plain.g << "," << plain.b;
}

} // namespace

namespace {

std::uint64_t fnv1a(const void* data, std::size_t n)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

// The pictures are the vision scenarios' input, compared byte for byte across machines: work
// on the raster's speed must leave every byte as it was. Digests of four views with the real
// marker pictures (across the room to the table, a marker up close, the floor and its grid from
// above, a low steep look along a wall), in each of the three layouts, on one and on three
// threads. A change meant to alter the picture updates these digests, and says so.
TEST(RoomRaster, PicturesKeepTheirBytesInEveryLayoutAndThreadCount)
{
    sim::RoomRaster raster;
    for (const sim::RoomMarker& m : sim::SimRoom::standard().markers) {
        std::string error;
        const auto picture = eng::png::readPngFile(std::string(MV_SOURCE_DIR) + "/scene/" + m.picture, error);
        ASSERT_TRUE(picture) << error;
        raster.setPicture(m.picture, *picture);
    }
    struct View {
        eng::Pose pose;
        std::uint64_t grey, rgb, words;
    };
    const View views[] = {
        {lookPose({0.3f, 1.45f, 0.6f}, 14, 8), 0xbbc4d72d7b465837ull, 0xbd1fa09d4990b59dull, 0x41f0872042d57669ull},
        {lookPose({1.2f, 1.4f, 3.7f}, 0, 4, 3), 0x7145022012cb8689ull, 0xa06337a769b12e29ull, 0x17ea51d06ec818fbull},
        {lookPose({0, 1.4f, 0}, 40, 0), 0x51d29b7b475be93bull, 0x102ba5404cb1097bull, 0xf8c3d4fbfd6d18abull},
        {lookPose({-2.6f, 0.4f, -1.0f}, -5, 75, 10), 0x29043713b7685c77ull, 0x49a338fa88574af7ull, 0x3a72f4cc27bd48f3ull},
    };
    const int w = 270, h = 585;
    const auto cam = sim::PinholeCamera::fromVerticalFov(w, h, 60);
    for (const int threads : {1, 3}) {
        raster.setThreads(threads);
        for (std::size_t i = 0; i < std::size(views); ++i) {
            std::vector<std::uint8_t> grey(std::size_t(w) * h), rgb(std::size_t(w) * h * 3);
            std::vector<std::uint32_t> words(std::size_t(w) * h);
            raster.drawGrey(views[i].pose, cam, grey.data(), w);
            raster.drawRgb(views[i].pose, cam, rgb.data(), w * 3);
            raster.drawXrgb(views[i].pose, cam, words.data(), w);
            EXPECT_EQ(fnv1a(grey.data(), grey.size()), views[i].grey) << "view " << i << ", grey, threads " << threads;
            EXPECT_EQ(fnv1a(rgb.data(), rgb.size()), views[i].rgb) << "view " << i << ", rgb, threads " << threads;
            EXPECT_EQ(fnv1a(words.data(), words.size() * 4), views[i].words) << "view " << i << ", words, threads " << threads;
        }
    }
}
