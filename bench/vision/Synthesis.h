#pragma once
// The synthesis of the tracker's test pictures: marker and other pictures ready to be drawn at
// any size and angle, backgrounds in the markers' own palette, occluders over a marker, and a
// camera's view of a flat textured surface. Each call draws from the caller's random generator,
// so a suite's pictures are the same on every run. One thread.
#include "bench/vision/Geometry.h"

#include <opencv2/core.hpp>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace visionbench {

// A picture ready to be drawn at any size: grey, an optional alpha, and halvings of both so
// that a small view is drawn from a level that does not skip pixels.
struct Picture {
    std::string name;
    std::vector<cv::Mat> grey, alpha; // level 0 is the original
    int cols() const { return grey[0].cols; }
    int rows() const { return grey[0].rows; }
};

enum class Alpha { Drop, Keep };

Picture makePicture(std::string name, const cv::Mat& grey, const cv::Mat& alpha);
std::optional<Picture> loadPicture(const std::string& path, Alpha alpha);

// Draws `pic` into `canvas` through H (level-0 picture pixels to canvas pixels, both corner
// origin). The picture is warped at `ss` times the canvas resolution and averaged down, so its
// edges are where the geometry puts them to a small fraction of a pixel.
void drawPicture(cv::Mat& canvas, const Picture& pic, const Mat3& H, int ss = 4);

// The greys that clutter is drawn in: the markers' own commonest ones and the room's.
struct Palette {
    std::vector<int> greys;
    int pick(cv::RNG& rng) const { return greys[rng.uniform(0, static_cast<int>(greys.size()))]; }
    int pickLight(cv::RNG& rng) const
    {
        for (;;)
            if (const int g = pick(rng); g >= 100)
                return g;
    }
};

Palette makePalette(const std::vector<Picture>& markers);

cv::Mat noiseTexture(cv::Size size, cv::RNG& rng, double cell, double stretch);
// `count` random shapes (discs, rings, bars, triangles, strokes, arcs, framed rectangles).
void drawShapes(cv::Mat& img, cv::RNG& rng, const Palette& pal, int count);

enum class Backdrop {
    Shapes,           // shapes on a light base
    Texture,          // grain, noise
    Pattern,          // stripes, checks, bricks, tiles
    TextureAndShapes, // texture with shapes over it
};
// Any of the four, at random.
Backdrop anyBackdrop(cv::RNG& rng);
cv::Mat makeBackground(cv::Size size, cv::RNG& rng, const Palette& pal, Backdrop kind);

// How much of a thin ring just outside the marker's outline is dark in `surround` (the picture
// before the marker is drawn): dark things touching the black frame change its outline.
double darkAround(const cv::Mat& surround, const Quad& corners);

// Something between the camera and the marker, covering a known fraction of it.
enum class Cover { None, Edge, Corner, Centre };
const char* coverWord(Cover c);

// Draws an occluder over the picture drawn through H (picture `n` pixels a side), hiding the
// fraction `f` of the picture's area: a band over one edge, a square over a corner (both
// reaching out beyond the marker, as a hand or an object would) or a disc in the middle.
void drawOccluder(cv::Mat& img, const Mat3& H, int n, Cover kind, double f, cv::RNG& rng, const Palette& pal);

// A flat, textured surface (a wall, or the table top) round a marker.
struct SceneSurface {
    Picture texture; // the surface around the marker
    double extent;   // metres the texture spans (square), centred on the marker
    int background;  // grey beyond the surface
};

// The surface (its frame's origin at the texture's centre) as the camera at `cam` sees it.
void drawSurface(cv::Mat& img, const SceneSurface& s, const CameraPose& cam, const vision::Intrinsics& k);

// A random pose of a marker `width` wide at `distance` and `angle` degrees from facing the
// camera, wholly in the picture; false when it cannot be fitted in. `roll` turns the picture in
// its plane (degrees from upright); NaN: any turn.
bool placeMarker(double width, double distance, double angle, cv::RNG& rng, const vision::Intrinsics& k, PlanePose& pose,
                 double roll = NAN);

// The hand's small, smooth shake (a tremor of a few hertz, as a held phone has), the same kind
// on every camera path: six components (three of turn, three of offset), each a sum of three
// sines of random phase. Scaled by the path (about 0.2 degrees and 2 mm).
struct Tremor {
    double phase[6][3];
    explicit Tremor(cv::RNG& rng);
    std::array<double, 6> at(double seconds) const;
};

} // namespace visionbench
