#pragma once
// Finds the markers' black borders in a grey picture and tells which marker each one frames.
// The printed markers are square pictures with a thick black border, so a dark convex
// quadrilateral whose inside, straightened, looks like one of the reference pictures is that
// marker; its corners come from lines fitted to the border's outer edge to a fraction of a
// pixel. Corners are in OpenCV's pixel convention (the centre of pixel 0 at 0). Used by the
// marker tracker; one thread.
#include "platform/vision/MarkerTracker.h"
#include "platform/vision/SmearedEdges.h"

#include <opencv2/core.hpp>

#include <array>
#include <functional>
#include <vector>

namespace vision {

class QuadFinder {
public:
    struct Found {
        int reference = -1;
        std::array<cv::Point2d, 4> corners; // the picture's top-left, top-right, bottom-right, bottom-left
        double score = 0;                   // likeness to the reference, -1 to 1
        bool whole = true;                  // its border was seen whole (not only its features)
        // Its border smeared by motion: its corners are the middles of ramps as wide as the
        // smear, good to a few pixels, not to a fraction of one.
        bool smeared = false;
    };

    explicit QuadFinder(const std::vector<Reference>& references);

    // Every marker whose whole border is in the picture; `searched` is searched(grey), when
    // the caller has it already (the search by features looks at the same picture).
    std::vector<Found> find(const cv::Mat& grey) const { return find(grey, searched(grey)); }
    std::vector<Found> find(const cv::Mat& grey, const cv::Mat& searched) const;
    // The marker `reference` whose corners were about `predicted` (in the picture's order):
    // its border searched near there; false when it is not found there whole.
    bool refine(const cv::Mat& grey, const std::array<cv::Point2d, 4>& predicted, int reference, Found& out) const;

    // Corners found some other way (by features): the border fitted there when it can be
    // seen whole; else, when the straightened picture still looks like the reference (what
    // is not covered), the corners as they are, not whole.
    bool confirm(const cv::Mat& grey, const std::array<cv::Point2d, 4>& corners, int reference, Found& out) const;

    // Whether the picture inside `corners` still looks like the marker `reference` the right
    // way up, what is not washed out by glare (as a partly covered one must to be confirmed).
    bool resembles(const cv::Mat& grey, const std::array<cv::Point2d, 4>& corners, int reference) const;

    // A convex, unmirrored quadrilateral of a sane size.
    static bool plausible(const std::array<cv::Point2d, 4>& corners);

    // Whether a likeness also takes out the smooth ramps a glare spot lifts part of a marker by.
    enum class Ramps { Kept, TakenOut };

    static constexpr int kPatch = 40; // side of the straightened picture compared with references
    // A picture is halved until it has fewer than twice 3/4 of kSearchRows rows before borders
    // are searched in it; by how much a picture of `size` is reduced (1, 2, 4...).
    static constexpr int kSearchRows = 480;
    static double reduction(const cv::Size& size);
    // The picture reduced that much (halved by cv::pyrDown each time; `grey` itself at 1).
    static cv::Mat searched(const cv::Mat& grey);

private:
    // The corners moved onto the border's outer edge, searched within `radius` of each side;
    // at least 1/`share` of each side's edge must be seen.
    // With `missing`, one side whose edge is not seen may keep the line its corners give it;
    // which one is stored there (-1 none).
    bool fitEdges(const cv::Mat& grey, std::array<cv::Point2d, 4>& corners, double radius, int share = 2, int* missing = nullptr) const;
    // How much the inside looks like the reference, right way up, as it is or without what
    // glare washed out (and, with Ramps::TakenOut, without the ramps it lifts part of it by);
    // -1 when not enough.
    double likeness(const cv::Mat& grey, const std::array<cv::Point2d, 4>& corners, int reference, Ramps ramps) const;
    // The straightened inside without what a reflection washed out (those entries 0).
    std::vector<float> straightenedUnwashed(const cv::Mat& grey, const std::array<cv::Point2d, 4>& corners) const;
    static std::vector<float> maskedLike(const std::vector<float>& reference, const std::vector<float>& v);
    static bool washedOut(const cv::Mat& grey, const std::array<cv::Point2d, 4>& corners, int side);
    static constexpr int kWashed = 248; // grey levels from which a pixel is washed out by glare
    // Which reference and turn the straightened inside matches; -1 when none clearly does.
    int identify(const cv::Mat& grey, const std::array<cv::Point2d, 4>& corners, int only, int& turn, double& score) const;
    // The reference and turn whose pattern `alike` finds most like the inside, clearly more than
    // any other and than any mirrored one (-1 when none is); `score` its likeness.
    int reading(const std::function<double(const std::vector<float>&)>& alike, int& turn, double& score) const;
    // The same for a border smeared by motion: against the references smeared the same way.
    int identifySmeared(const cv::Mat& grey, const std::array<cv::Point2d, 4>& corners, const Smear& smear, int& turn, double& score) const;
    // The same for a border with a side washed out by glare: on what is not washed out, glare's
    // ramps taken out.
    int identifyWashed(const cv::Mat& grey, const std::array<cv::Point2d, 4>& corners, int& turn, double& score) const;
    // The straightened inside as a normalised vector; with onlyFramed, empty when the square
    // has no border darker than its inside (no marker, whatever it shows).
    std::vector<float> straightened(const cv::Mat& grey, const std::array<cv::Point2d, 4>& corners, bool onlyFramed) const;

    struct Pattern {
        std::array<std::vector<float>, 4> turns; // the picture turned 0-3 quarter turns clockwise, normalised
    };
    int reading(const std::function<double(const std::vector<float>&)>& alike, const std::vector<Pattern>& patterns,
                const std::vector<Pattern>& mirrored, int& turn, double& score) const;
    std::vector<Pattern> m_patterns;
    // The references seen in a mirror: some look much like a turn of themselves, and a
    // picture that looks more like a mirrored marker than a marker is none.
    std::vector<Pattern> m_mirrored;
    // The references as straightened (kPatch square), and mirrored, to be smeared as a picture is.
    std::vector<cv::Mat> m_pictures, m_mirroredPictures;
};

} // namespace vision
