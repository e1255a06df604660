#pragma once
// The room that the desktop's simulated AR camera films: floor, ceiling and walls, a table,
// a picture and a door, the nine printed markers at fixed places on the walls and the table
// top, and the two planes an AR framework finds in it (the floor and the table top). It is
// the one description of that room: the renderer draws it as the camera picture and the
// RoomSensor (below) decides from it what the AR framework reports, so what a person sees in
// the window is what the app is told. Plain data; any thread.
#include "engine/ar/ArComponents.h"
#include "engine/math/Math.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace sim {

// A flat four-cornered surface, corners in order around it; seen from the side where they
// run clockwise (the front), as the renderer culls.
struct RoomQuad {
    std::array<eng::Vec3, 4> corners;
    const char* color; // "#RRGGBB"
};

// An axis-aligned box (the table's top and legs).
struct RoomBox {
    eng::Vec3 center;
    eng::Vec3 size;
    const char* color;
};

// A printed marker: a square picture lying in its local x-z plane, its local y axis pointing
// out of the picture and its local z axis the picture's up (as an AR framework poses a
// tracked image).
struct RoomMarker {
    std::string name;    // the reference image ("Marker01")
    std::string picture; // relative to the scene's asset root
    eng::Vec3 position;  // centre of the picture, world metres
    eng::Vec3 euler;     // degrees, the engine's convention
    float size = 0.3f;   // side, metres

    eng::Quat rotation() const { return eng::Quat::euler(euler); }
    eng::Vec3 normal() const { return rotation() * eng::Vec3{0, 1, 0}; }
    // Bottom-left, top-left, top-right, bottom-right of the picture seen from its front.
    std::array<eng::Vec3, 4> corners() const;
};

// A horizontal rectangle an AR framework detects: `size` along x and z, centred at `center`.
struct RoomPlane {
    int id = 0;
    eng::Vec3 center;
    eng::Vec2 size;
};

struct SimRoom {
    float halfExtent = 4; // the floor runs from -4 to 4 m in x and z
    float height = 2.8f;
    std::vector<RoomQuad> floorAndCeiling; // drawn first: everything stands on them
    std::vector<RoomQuad> walls;           // facing inwards
    std::vector<RoomQuad> wallDecor;       // the picture and the door, just off the walls
    std::vector<RoomBox> furniture;        // the table
    std::vector<RoomMarker> markers;       // seven on the walls, two on the table top
    std::vector<RoomPlane> planes;         // the floor (1) and the table top (2)

    static const SimRoom& standard();

    const RoomMarker* marker(const std::string& name) const;
    // `p` moved inside the room, `margin` metres from the walls, floor and ceiling.
    eng::Vec3 keepInside(eng::Vec3 p, float margin) const;
};

// The AR camera as the sensor sees through it.
struct CameraView {
    eng::Pose pose;
    float verticalFov = 60; // degrees
    float aspect = 1080.0f / 2340.0f;
    float nearClip = 0.1f;
};

struct SensorLimits {
    float trackingDistance = 2.5f; // metres from the camera to the marker's centre
    float facingDegrees = 60;      // between the marker's normal and the way to the camera
    double planeSeconds = 0.5;     // in view this long before a plane is detected
    float planeDistance = 6;       // plane points further away do not count as seen
};

// Tracking: all four corners in view, near enough and facing the camera closely enough.
// Limited: its front is seen but part of it is out of view, or it is too far or too oblique.
// None: out of view, or seen from behind.
eng::TrackingState markerSighting(const RoomMarker& marker, const CameraView& view, const SensorLimits& limits = {});
// Some point of the plane is in view, within the distance limit, seen from above.
bool planeInView(const RoomPlane& plane, const CameraView& view, const SensorLimits& limits = {});

// What the AR framework reports of the room as the camera moves: a marker is first reported
// when it is tracked, and from then on whenever its state changes; a plane is reported once,
// when it has been in view for planeSeconds without a break. Owned by the desktop runner;
// main thread only.
class RoomSensor {
public:
    struct ImageReport {
        const RoomMarker* marker;
        eng::TrackingState state;
        bool first; // the framework has not reported it before: give its pose
    };
    struct Reports {
        std::vector<ImageReport> images;
        std::vector<const RoomPlane*> planes;
    };

    explicit RoomSensor(const SimRoom& room, SensorLimits limits = {}) : m_room(room), m_limits(limits) {}

    // One frame of `dt` seconds seen through `view`.
    Reports update(const CameraView& view, double dt);

private:
    const SimRoom& m_room;
    SensorLimits m_limits;
    std::map<std::string, eng::TrackingState> m_reported;
    std::map<int, double> m_planeSeen; // seconds in view without a break
    std::map<int, bool> m_planeDetected;
};

} // namespace sim
