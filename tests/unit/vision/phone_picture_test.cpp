// The marker tracker on pictures made the way a phone's camera makes them: light blurred
// before the tone curve encodes it, pictures of 720p and 1080p, glare washing out part of a
// marker. Pictures are drawn in linear light, four times larger and averaged down, then
// encoded with a power of 1/2.2.
#include "platform/sim/SimRoom.h"
#include "platform/vision/LinearEdges.h"
#include "platform/vision/MarkerTracker.h"
#include "tests/unit/support/RoomReferences.h"
#include "session/AppSession.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>

namespace {

using vision::Intrinsics;
using vision::MarkerTracker;
using vision::Sighting;
using vision::State;

std::vector<vision::Reference> references() { return testrefs::roomReferences(); }

using Corners = std::array<cv::Point2d, 4>;

// A slightly turned square of `side` pixels centred in a picture of `size` (corner origin).
Corners square(cv::Size size, double side)
{
    const cv::Point2d c(size.width * 0.5 + 0.3, size.height * 0.5 - 0.2), u(std::cos(0.2), std::sin(0.2)), v(-u.y, u.x);
    return {c - u * (side / 2) - v * (side / 2), c + u * (side / 2) - v * (side / 2), c + u * (side / 2) + v * (side / 2),
            c - u * (side / 2) + v * (side / 2)};
}

// `picture` (8-bit grey) laid at `at` into a linear-light canvas of paper white; with a gamma
// of 1, in the encoded values (as a picture drawn by a program is). Printed, its white reflects
// `reflectance` of the light.
cv::Mat linearPicture(cv::Size size, const cv::Mat& picture, const Corners& at, double gamma = 2.2, double reflectance = 1)
{
    constexpr int kSuper = 4;
    cv::Mat lin;
    picture.convertTo(lin, CV_32F, 1 / 255.0);
    cv::pow(lin, gamma, lin);
    const float n = static_cast<float>(picture.cols);
    const std::vector<cv::Point2f> from{{0, 0}, {n, 0}, {n, n}, {0, n}};
    std::vector<cv::Point2f> to;
    for (const cv::Point2d& p : at)
        to.emplace_back(static_cast<float>(p.x * kSuper), static_cast<float>(p.y * kSuper));
    const cv::Matx33d shift(1, 0, -0.5, 0, 1, -0.5, 0, 0, 1), unshift(1, 0, 0.5, 0, 1, 0.5, 0, 0, 1);
    const cv::Mat H = cv::Mat(shift) * cv::getPerspectiveTransform(from, to) * cv::Mat(unshift);
    // Its cover warped apart, so that the picture's edge is at its outer pixels' outer edges
    // (a transparent border would leave the outer half pixel out).
    cv::Mat big, cover, out;
    cv::warpPerspective(lin, big, H, size * kSuper, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::warpPerspective(cv::Mat(lin.size(), CV_32F, cv::Scalar(1)), cover, H, size * kSuper, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    big = big.mul(cover) * reflectance + (1 - cover) * 0.8;
    cv::resize(big, out, size, 0, 0, cv::INTER_AREA);
    return out;
}

cv::Mat encoded(const cv::Mat& linear, double gamma = 2.2)
{
    cv::Mat e, out;
    cv::pow(cv::max(linear, 0.0), 1 / gamma, e);
    e.convertTo(out, CV_8U, 255);
    return out;
}

enum class Blur { Motion, Defocus };

// Motion along a diagonal (every side blurred) over `size` pixels, or defocus over a disc of
// radius `size`.
cv::Mat blurred(const cv::Mat& picture, Blur kind, double size)
{
    const int r = static_cast<int>(std::ceil(kind == Blur::Motion ? size / (2 * std::sqrt(2.0)) : size));
    cv::Mat kernel = cv::Mat::zeros(2 * r + 1, 2 * r + 1, CV_32F), out;
    if (kind == Blur::Motion)
        cv::line(kernel, cv::Point(0, 0), cv::Point(2 * r, 2 * r), cv::Scalar(1), 1, cv::LINE_AA);
    else
        cv::circle(kernel, cv::Point(r * 16, r * 16), static_cast<int>(size * 16), cv::Scalar(1), cv::FILLED, cv::LINE_AA, 4);
    kernel /= cv::sum(kernel)[0];
    cv::filter2D(picture, out, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT);
    return out;
}

cv::Mat defocused(const cv::Mat& linear, double radius) { return blurred(linear, Blur::Defocus, radius); }

double worstCorner(const Corners& a, const Corners& b)
{
    double worst = 0;
    for (int i = 0; i < 4; ++i)
        worst = std::max(worst, cv::norm(a[i] - b[i]));
    return worst;
}

// A blurred border's steepest fall in encoded values lies towards its dark side; settled, its
// sides are where light and dark meet in linear light. A picture drawn and blurred in encoded
// values (as a program draws one) is symmetric in them and settles where the edge is too.
TEST(PhonePictureTest, BlurredEdgesSettleWhereLightAndDarkMeetInLinearLight)
{
    const cv::Size size(640, 480);
    const Corners truth = square(size, 240);
    const cv::Mat black(64, 64, CV_8U, cv::Scalar(10));
    const cv::Mat linear = linearPicture(size, black, truth), drawn = encoded(linearPicture(size, black, truth, 1.0), 1.0);
    struct Case {
        const char* what;
        Blur blur;
        double amount;
        bool inEncodedValues;
    };
    const Case cases[] = {
        {"motion blur 12 px in light", Blur::Motion, 12, false},
        {"defocus 5 px in light", Blur::Defocus, 5, false},
        {"defocus 4 px in encoded values", Blur::Defocus, 4, true},
    };
    Corners exact = truth;
    for (cv::Point2d& p : exact)
        p -= cv::Point2d(0.5, 0.5); // OpenCV's pixel convention, the border finder's
    const cv::Point2d middle = (exact[0] + exact[2]) * 0.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat grey;
        if (c.inEncodedValues)
            grey = blurred(drawn, c.blur, c.amount);
        else
            grey = encoded(blurred(linear, c.blur, c.amount));
        // Started 2 px inside, where the steepest fall of a blurred edge puts it.
        Corners settled = exact;
        for (cv::Point2d& p : settled)
            p += (middle - p) * (2.0 / cv::norm(middle - p));
        ASSERT_TRUE(vision::settleEdgesInLinearLight(grey, settled));
        EXPECT_LT(worstCorner(settled, exact), 0.5);
    }
    // A sharp edge is left as it was fitted.
    Corners sharp = exact;
    sharp[0] += cv::Point2d(0.3, 0);
    const Corners fitted = sharp;
    vision::settleEdgesInLinearLight(encoded(linear), sharp);
    EXPECT_LT(worstCorner(sharp, fitted), 1e-9);
}

// A phone's picture is searched reduced and fitted at full resolution: corners as true as at
// 640 x 480 (drawn in encoded values, whose edges the steepest fall places exactly).
TEST(PhonePictureTest, MarkersInPhonePicturesAreFoundToAFractionOfAPixel)
{
    const auto refs = references();
    MarkerTracker tracker(refs);
    const cv::Size sizes[] = {{640, 480}, {1280, 720}, {1920, 1080}, {1080, 1920}};
    for (const cv::Size& size : sizes) {
        for (const double share : {0.15, 0.5, 0.8}) {
            SCOPED_TRACE(testing::Message() << size << ", the marker " << share << " of the height");
            const Corners truth = square(size, share * std::min(size.width, size.height));
            const cv::Mat grey = encoded(linearPicture(size, refs[2].picture, truth, 1.0), 1.0);
            const std::vector<Sighting> found = tracker.detect(grey, Intrinsics::fromVerticalFov(size.width, size.height, 60));
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0].name, refs[2].name);
            EXPECT_LT(worstCorner(found[0].corners, truth), 0.3);
        }
    }
}

// Glare: a reflection washing out one side of the border and part of the inside, a spot in the
// middle, or one lifting half the inside without washing it out, does not hide the marker, and
// its corners are where the other sides and the features put them.
TEST(PhonePictureTest, AMarkerPartlyWashedOutByGlareIsFound)
{
    const auto refs = references();
    MarkerTracker tracker(refs);
    const cv::Size size(1280, 720);
    const Corners truth = square(size, 360);
    struct Case {
        const char* what;
        cv::Point2d at; // the reflection's centre, in the marker's square (0-1)
        double radius;  // its reach, of the marker's side
        double peak;    // times paper white
    };
    const Case cases[] = {
        {"over the right side", {1.0, 0.5}, 0.3, 4.0},
        {"over the top side", {0.5, 0.0}, 0.2, 2.0},
        {"over the left side, a quarter of the inside washed out", {0.0, 0.3}, 0.3, 4.0},
        {"in the middle", {0.5, 0.5}, 0.12, 3.0},
        {"inside, by the bottom side", {0.5, 0.8}, 0.12, 3.0},
        // Not washed out, but the quarters by the side lifted by a ramp from grey to near white.
        {"just outside the bottom side, lifting the quarters by it", {0.5, 1.05}, 0.3, 1.2},
        {"just outside the left side, its middle washed out, lifting the quarters by it", {-0.05, 0.5}, 0.3, 1.2},
        // Nor its features, that side washed out but at its ends: a border of three sides.
        {"just outside the left side, washing it out", {-0.05, 0.5}, 0.3, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat linear = linearPicture(size, refs[4].picture, truth, 2.2, 0.85);
        const cv::Point2d centre = truth[0] + (truth[1] - truth[0]) * c.at.x + (truth[3] - truth[0]) * c.at.y;
        const double r = c.radius * cv::norm(truth[1] - truth[0]);
        for (int y = 0; y < linear.rows; ++y)
            for (int x = 0; x < linear.cols; ++x) {
                const double d2 = (cv::Point2d(x + 0.5, y + 0.5) - centre).dot(cv::Point2d(x + 0.5, y + 0.5) - centre) / (r * r);
                linear.at<float>(y, x) += static_cast<float>(c.peak * std::exp(-d2));
            }
        const cv::Mat grey = encoded(defocused(linear, 1.0));
        const std::vector<Sighting> found = tracker.detect(grey, Intrinsics::fromVerticalFov(size.width, size.height, 60));
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].name, refs[4].name);
        // A washed-out side lies where the features put it: within 1.5 % of the side.
        EXPECT_LT(worstCorner(found[0].corners, truth), 0.015 * cv::norm(truth[1] - truth[0]));
    }
}

enum class Bend { AboutUp, AboutAcross };

// `picture` on a sheet bent through `degrees` (a cylinder seen from three widths away) where the
// flat sheet would lie at `flat`, in linear light on paper white; the corners it shows in `shown`.
cv::Mat curledPicture(cv::Size size, const cv::Mat& picture, const Corners& flat, double degrees, Bend bend, Corners& shown)
{
    constexpr int kSuper = 4;
    const double theta = degrees * CV_PI / 180, radius = 1 / theta;
    const auto shrink = [&](double phi) { return 3 / (3 + radius * (1 - std::cos(phi))); };
    std::vector<cv::Point2f> to;
    for (const cv::Point2d& p : flat)
        to.emplace_back(static_cast<float>(p.x * kSuper), static_cast<float>(p.y * kSuper));
    const cv::Matx33d H(cv::getPerspectiveTransform(std::vector<cv::Point2f>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, to)), back = H.inv();
    // (along, across): along the bend, and across it; the picture's (u, v) one or the other.
    const auto uv = [&](double along, double across) { return bend == Bend::AboutUp ? cv::Point2d(along, across) : cv::Point2d(across, along); };
    const auto forward = [&](double u, double v) {
        const double along = bend == Bend::AboutUp ? u : v, across = bend == Bend::AboutUp ? v : u, phi = theta * (along - 0.5);
        const cv::Point2d q = uv(0.5 + radius * std::sin(phi), 0.5 + (across - 0.5) * shrink(phi));
        const cv::Vec3d h = H * cv::Vec3d(q.x, q.y, 1);
        return cv::Point2d(h[0] / h[2], h[1] / h[2]) / kSuper;
    };
    shown = {forward(0, 0), forward(1, 0), forward(1, 1), forward(0, 1)};
    cv::Mat lin;
    picture.convertTo(lin, CV_32F, 1 / 255.0);
    cv::pow(lin, 2.2, lin);
    const double n = picture.cols;
    cv::Mat mapX(size * kSuper, CV_32F, cv::Scalar(-1)), mapY(size * kSuper, CV_32F, cv::Scalar(-1)), cover(size * kSuper, CV_32F, cv::Scalar(0));
    for (int y = 0; y < mapX.rows; ++y)
        for (int x = 0; x < mapX.cols; ++x) {
            const cv::Vec3d h = back * cv::Vec3d(x + 0.5, y + 0.5, 1);
            const cv::Point2d q(h[0] / h[2], h[1] / h[2]);
            const double a = ((bend == Bend::AboutUp ? q.x : q.y) - 0.5) / radius;
            if (std::abs(a) > std::sin(theta / 2))
                continue;
            const double phi = std::asin(a), along = 0.5 + phi / theta, across = 0.5 + ((bend == Bend::AboutUp ? q.y : q.x) - 0.5) / shrink(phi);
            const cv::Point2d p = uv(along, across);
            if (p.x < 0 || p.x > 1 || p.y < 0 || p.y > 1)
                continue;
            mapX.at<float>(y, x) = static_cast<float>(p.x * n - 0.5);
            mapY.at<float>(y, x) = static_cast<float>(p.y * n - 0.5);
            cover.at<float>(y, x) = 1;
        }
    cv::Mat big, out;
    cv::remap(lin, big, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    big = big.mul(cover) + (1 - cover) * 0.8;
    cv::resize(big, out, size, 0, 0, cv::INTER_AREA);
    return out;
}

// A print curling off the table: two sides of its border straight, two bowed. It is tracked
// (seen whole), its corners where the straight sides meet the bowed ones.
TEST(PhonePictureTest, AMarkerOnACurledSheetIsTrackedAtItsCorners)
{
    const auto refs = references();
    MarkerTracker tracker(refs);
    const cv::Size size(1280, 720);
    struct Case {
        double degrees;
        Bend bend;
    };
    const Case cases[] = {{50, Bend::AboutUp}, {90, Bend::AboutUp}, {70, Bend::AboutAcross}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees << " degrees, about the marker's " << (c.bend == Bend::AboutUp ? "up" : "across") << " axis");
        Corners shown;
        const cv::Mat grey = encoded(defocused(curledPicture(size, refs[5].picture, square(size, 380), c.degrees, c.bend, shown), 1.0));
        const std::vector<Sighting> found = tracker.detect(grey, Intrinsics::fromVerticalFov(size.width, size.height, 60));
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].name, refs[5].name);
        EXPECT_EQ(found[0].state, State::Tracking);
        EXPECT_LT(worstCorner(found[0].corners, shown), 1.5);
    }
}

} // namespace
