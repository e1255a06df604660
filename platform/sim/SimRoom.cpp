/*
 * Builds the standard room as data and judges what a camera in it sees. toView projects a world
 * point, inView tests it against the picture's bounds, and markerSighting and planeInView apply
 * that to one surface. RoomSensor::update runs them over the room and remembers what it has
 * reported, so its caller receives only news. Nothing is tested for being hidden: a surface behind
 * the table still counts as seen.
 */
#include "platform/sim/SimRoom.h"

#include "engine/math/Trig.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

using eng::Vec3;

SimRoom makeStandardRoom()
{
    SimRoom r;
    const float s = r.halfExtent, top = r.height;
    // Corners run so that the first edge cross the second points into the room: for the floor, (0,
    // 0, 1) x (1, 0, 0) = (0, 1, 0), up.
    r.floorAndCeiling = {
        {{Vec3{-s, 0, -s}, Vec3{-s, 0, s}, Vec3{s, 0, s}, Vec3{s, 0, -s}}, "#9A7B58"},
        {{Vec3{-s, top, -s}, Vec3{s, top, -s}, Vec3{s, top, s}, Vec3{-s, top, s}}, "#EDEAE4"},
    };
    r.walls = {
        {{Vec3{-s, 0, s}, Vec3{-s, top, s}, Vec3{s, top, s}, Vec3{s, 0, s}}, "#D8D0C2"},     // far (+z)
        {{Vec3{s, 0, -s}, Vec3{s, top, -s}, Vec3{-s, top, -s}, Vec3{-s, 0, -s}}, "#CFC7B9"}, // near (-z)
        {{Vec3{-s, 0, -s}, Vec3{-s, top, -s}, Vec3{-s, top, s}, Vec3{-s, 0, s}}, "#C2B9A9"}, // left (-x)
        {{Vec3{s, 0, s}, Vec3{s, top, s}, Vec3{s, top, -s}, Vec3{s, 0, -s}}, "#C8BFB0"},     // right (+x)
    };
    // Decorations and markers sit 1 cm off their wall, so they are drawn over it.
    const float w = s - 0.01f;
    // The second panel sits 5 mm further into the room than the first, which keeps it in front.
    r.wallDecor = {
        {{Vec3{-0.9f, 1.2f, w}, Vec3{-0.9f, 2.0f, w}, Vec3{0.3f, 2.0f, w}, Vec3{0.3f, 1.2f, w}}, "#3F5F7A"},
        {{Vec3{-0.8f, 1.3f, w - 0.005f}, Vec3{-0.8f, 1.9f, w - 0.005f}, Vec3{0.2f, 1.9f, w - 0.005f}, Vec3{0.2f, 1.3f, w - 0.005f}},
         "#7FA7C4"},
        {{Vec3{-w, 0, 1.0f}, Vec3{-w, 2.1f, 1.0f}, Vec3{-w, 2.1f, 2.0f}, Vec3{-w, 0, 2.0f}}, "#8A6A4A"},
    };
    // The table: a top 1.1 x 0.7 m whose upper face is at 0.745 m, on four legs.
    const Vec3 t{0.35f, 0, 2.8f};
    // Boxes are centre and size: 0.72 + 0.05 / 2 = 0.745. The legs end at 0.7 m, 5 mm above the
    // top's underside at 0.695, so no gap shows.
    r.furniture.push_back({{t.x, 0.72f, t.z}, {1.1f, 0.05f, 0.7f}, "#6B4630"});
    for (float x : {-0.5f, 0.5f})
        for (float z : {-0.3f, 0.3f})
            r.furniture.push_back({{t.x + x, 0.35f, t.z + z}, {0.05f, 0.7f, 0.05f}, "#5B3B29"});
    const float tableTop = 0.745f;

    // The markers' local y points into the room: -90 about x stands a picture up against
    // the far wall; the turn about y then faces it to the other walls.
    auto marker = [&](int n, Vec3 at, Vec3 euler, float size) {
        const std::string name = n < 10 ? "Marker0" + std::to_string(n) : "Marker" + std::to_string(n);
        r.markers.push_back({name, "assets/markers/" + name + ".png", at, euler, size});
    };
    marker(1, {-2.4f, 1.4f, w}, {-90, 0, 0}, 0.3f);
    marker(2, {1.2f, 1.4f, w}, {-90, 0, 0}, 0.3f);
    marker(3, {2.8f, 1.4f, w}, {-90, 0, 0}, 0.3f);
    marker(4, {w, 1.4f, 1.5f}, {-90, 90, 0}, 0.3f);
    marker(5, {w, 1.4f, -1.0f}, {-90, 90, 0}, 0.3f);
    marker(6, {-w, 1.4f, 0.0f}, {-90, -90, 0}, 0.3f);
    marker(7, {-w, 1.4f, -2.0f}, {-90, -90, 0}, 0.3f);
    // Local y already points up, so no turn is needed; the 1 mm lift keeps the picture off the
    // table's face.
    marker(8, {t.x - 0.3f, tableTop + 0.001f, t.z}, {0, 0, 0}, 0.25f);
    marker(9, {t.x + 0.3f, tableTop + 0.001f, t.z}, {0, 0, 0}, 0.25f);

    r.planes = {
        {1, {0, 0, 0}, {2 * s, 2 * s}},
        {2, {t.x, tableTop, t.z}, {1.1f, 0.7f}},
    };
    return r;
}

// Where a world point lands in the view: normalised device x and y (-1 to 1 is in view)
// and its depth along the view.
struct ViewPoint {
    float x = 0, y = 0, depth = 0;
};

ViewPoint toView(const CameraView& v, Vec3 p)
{
    const Vec3 l = v.pose.rotation.inverse() * (p - v.pose.position);
    const float tanHalf = eng::math::tan(v.verticalFov * 0.5f * eng::kDegToRad);
    // Avoids dividing by a depth of zero or less; x and y mean nothing then, so depth has to be
    // checked first.
    if (l.z <= 1e-6f)
        return {0, 0, l.z};
    // With a 60 degree field tanHalf is about 0.577, so a point 2 m ahead and 1 m up gets y = 1 /
    // (2 * 0.577), about 0.87.
    return {l.x / (l.z * tanHalf * v.aspect), l.y / (l.z * tanHalf), l.z};
}

bool inView(const CameraView& v, Vec3 p, float maxDepth = 1e9f)
{
    const ViewPoint q = toView(v, p);
    return q.depth >= v.nearClip && q.depth <= maxDepth && std::fabs(q.x) <= 1 && std::fabs(q.y) <= 1;
}

} // namespace

// For an unturned marker seen from above with +z up the picture, the order is bottom left, top
// left, top right, bottom right.
std::array<Vec3, 4> RoomMarker::corners() const
{
    const eng::Quat q = rotation();
    const float h = size * 0.5f;
    return {position + q * Vec3{-h, 0, -h}, position + q * Vec3{-h, 0, h}, position + q * Vec3{h, 0, h}, position + q * Vec3{h, 0, -h}};
}

const SimRoom& SimRoom::standard()
{
    static const SimRoom room = makeStandardRoom();
    return room;
}

const RoomMarker* SimRoom::marker(const std::string& name) const
{
    for (const RoomMarker& m : markers)
        if (m.name == name)
            return &m;
    return nullptr;
}

Vec3 SimRoom::keepInside(Vec3 p, float margin) const
{
    // The margin may not exceed halfExtent or half the height, since std::clamp needs its lower
    // bound no greater than its upper.
    const float e = halfExtent - margin;
    return {std::clamp(p.x, -e, e), std::clamp(p.y, margin, height - margin), std::clamp(p.z, -e, e)};
}

eng::TrackingState markerSighting(const RoomMarker& marker, const CameraView& view, const SensorLimits& limits)
{
    const Vec3 toCamera = view.pose.position - marker.position;
    const float distance = eng::length(toCamera);
    if (distance < 1e-4f)
        return eng::TrackingState::None;
    // Cosine of the angle between the marker's normal and the direction to the camera: 1 is
    // head-on, 0 edge-on.
    const float facing = eng::dot(marker.normal(), toCamera * (1 / distance));
    if (facing <= 0)
        return eng::TrackingState::None; // seen from behind, or edge-on
    int cornersInView = 0;
    for (const Vec3& c : marker.corners())
        cornersInView += inView(view, c);
    // The centre is tried too, because a marker close to the camera can fill the view with all its
    // corners outside.
    if (cornersInView == 0 && !inView(view, marker.position))
        return eng::TrackingState::None;
    const bool near = distance <= limits.trackingDistance;
    // A larger cosine is a smaller angle: a limit of 60 degrees would need facing of at least 0.5.
    const bool facesCamera = facing >= eng::math::cos(limits.facingDegrees * eng::kDegToRad);
    return cornersInView == 4 && near && facesCamera ? eng::TrackingState::Tracking : eng::TrackingState::Limited;
}

bool planeInView(const RoomPlane& plane, const CameraView& view, const SensorLimits& limits)
{
    if (view.pose.position.y <= plane.center.y + 0.05f)
        return false;
    constexpr int kSteps = 8;
    // Samples a 9 x 9 grid from edge to edge, and one point in view is enough. On the 1.1 m wide
    // table the points are 0.1375 m apart in x.
    for (int i = 0; i <= kSteps; ++i)
        for (int k = 0; k <= kSteps; ++k) {
            const Vec3 p{plane.center.x + plane.size.x * (float(i) / kSteps - 0.5f), plane.center.y,
                         plane.center.z + plane.size.y * (float(k) / kSteps - 0.5f)};
            if (inView(view, p, limits.planeDistance))
                return true;
        }
    return false;
}

RoomSensor::Reports RoomSensor::update(const CameraView& view, double dt)
{
    Reports out;
    for (const RoomMarker& m : m_room.markers) {
        const eng::TrackingState state = markerSighting(m, view, m_limits);
        auto it = m_reported.find(m.name);
        // Once found, a marker stays in m_reported even when its state falls to None, so its
        // return is reported as a change and not as a new find.
        if (it == m_reported.end()) {
            // A framework finds an image only when it sees it well.
            if (state == eng::TrackingState::Tracking) {
                m_reported.emplace(m.name, state);
                out.images.push_back({&m, state, true});
            }
        } else if (it->second != state) {
            it->second = state;
            out.images.push_back({&m, state, false});
        }
    }
    for (const RoomPlane& p : m_room.planes) {
        if (m_planeDetected[p.id])
            continue;
        double& seen = m_planeSeen[p.id];
        // The time in view must be unbroken: one update without the plane starts the count again.
        seen = planeInView(p, view, m_limits) ? seen + dt : 0.0;
        // The slack absorbs rounding in the sum: ten steps of 0.1 add up to just under 1 in
        // doubles.
        if (seen + 1e-9 >= m_limits.planeSeconds) {
            m_planeDetected[p.id] = true;
            out.planes.push_back(&p);
        }
    }
    return out;
}

} // namespace sim
