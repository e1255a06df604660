#pragma once
// Finds the printed markers in grey camera pictures and follows them from picture to picture:
// the vision side of image tracking. It knows nothing of scenes or worlds: a picture and the
// camera's intrinsics go in, each marker seen comes out with its corners in the picture, its
// pose in the camera's frame and a tracking state. One object per camera; not thread-safe
// (the AR backend runs it on its worker). Deterministic for a given sequence of pictures.
#include "platform/vision/Intrinsics.h"

#include <opencv2/core.hpp>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace vision {

// One reference picture: the marker's name, its picture (any size, grey or BGR) and its
// printed width in metres (the pictures are square; the width is the whole picture's).
struct Reference {
    std::string name;
    cv::Mat picture;
    double widthMetres = 0.3;
    // The width of the marker its content was made for, when that is not the printed one (0):
    // what is found is then placed in a world scaled by their ratio, so the content fits the
    // print (the tracker itself measures with the printed width).
    double designWidthMetres = 0;
};

enum class State { None, Limited, Tracking };
const char* stateWord(State s); // "none", "limited", "tracking"

// A marker in one picture.
struct Sighting {
    std::string name;
    State state = State::None;
    // The marker picture's top-left, top-right, bottom-right and bottom-left corners, in the
    // picture's pixels (origin at the top-left pixel's top-left corner, x right, y down).
    std::array<cv::Point2d, 4> corners;
    // The marker's centre in the camera's frame (x right, y down, z forward), metres, and its
    // axes there: right along the picture, up along the picture, out of the picture's front.
    cv::Vec3d position;
    cv::Matx33d axes; // columns: right, up, out
    // False when the marker was not seen in this picture at all and is only held where it
    // was last seen (a picture or two), or is being reported lost.
    bool seen = true;
};

struct TrackerOptions {
    int redetectEvery = 10; // frames between full detections while something is tracked
    // How long a marker held only by frame-to-frame flow, or partly seen, stays limited before
    // it is reported lost (in frames).
    int limitedFrames = 15;
};

class MarkerTracker {
public:
    explicit MarkerTracker(std::vector<Reference> references, TrackerOptions options = {});
    ~MarkerTracker();
    MarkerTracker(const MarkerTracker&) = delete;
    MarkerTracker& operator=(const MarkerTracker&) = delete;

    // The next picture of the sequence (8-bit grey). Returns every marker whose state is not
    // None, and, once, None for each marker that was just lost.
    std::vector<Sighting> track(const cv::Mat& grey, const Intrinsics& camera);
    // One picture on its own: no memory of earlier pictures, nothing reported lost.
    std::vector<Sighting> detect(const cv::Mat& grey, const Intrinsics& camera);
    // Forget everything tracked (a new sequence follows).
    void reset();

    const std::vector<Reference>& references() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace vision
