#pragma once
// The judging of what the tracker reported against the ground truth of a picture: which markers
// it found where they are, which it named but placed wrong, which it saw that are not there.
// The judge keeps the count of misplaced sightings over every suite. One thread.
#include "bench/vision/Geometry.h"
#include "platform/vision/MarkerTracker.h"

#include <string>
#include <vector>

namespace visionbench {

// Where a marker truly is in a picture.
struct Truth {
    std::string name;
    Quad corners;
    PlanePose pose;
};

// One true marker, judged.
struct Verdict {
    bool found = false;
    bool misplaced = false; // named right, but its corners off by more than the tolerance
    bool misplacedTracking = false; // ... and reported as tracking, not limited
    vision::State state = vision::State::None; // as reported, when found
    double cornerError = 0; // largest of the four corners, pixels
    double meanCorner = 0;
    double positionCm = 0, rotationDeg = 0;
    std::string got;   // what the tracker said, for the misses' notes
};

// What the tracker said, for the misses' notes: each sighting's name, state and first corner.
std::string describe(const std::vector<vision::Sighting>& seen);

class Judge {
public:
    // The sightings judged against the markers truly in the picture (`truths`, wholly or partly
    // in view). A sighting of a marker not among them is a wrong marker (the count is returned);
    // one of a marker among them but with its corners off is misplaced (late, or fitted to
    // something else), and does not count as found. `verdicts` gets one entry per truth.
    int operator()(const std::vector<vision::Sighting>& seen, const std::vector<Truth>& truths, std::vector<Verdict>& verdicts);

    // Every misplaced sighting judged, and those of them reported as tracking (the content would
    // be drawn off the marker).
    long misplaced() const { return m_misplaced; }
    long misplacedTracking() const { return m_misplacedTracking; }

private:
    long m_misplaced = 0, m_misplacedTracking = 0;
};

} // namespace visionbench
