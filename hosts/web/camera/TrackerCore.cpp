/*
 * Keeps the references as grey pictures, runs the marker tracker over each camera picture and
 * flattens what it finds. The tracker is built at the first track call and dropped whenever a
 * reference is added, so the next call builds one that knows them all.
 */
#include "hosts/web/camera/TrackerCore.h"

#include <opencv2/imgcodecs.hpp>

namespace web {

std::vector<double> flatten(const std::vector<vision::Sighting>& found, const std::vector<vision::Reference>& refs)
{
    std::vector<double> out;
    out.reserve(found.size() * kSightingNumbers);
    for (const vision::Sighting& s : found) {
        // A name not among the references gives refs.size(), an index unflatten refuses when its
        // names list is as long.
        std::size_t index = 0;
        while (index < refs.size() && refs[index].name != s.name)
            ++index;
        out.push_back(double(index));
        out.push_back(s.state == vision::State::Tracking ? 2 : s.state == vision::State::Limited ? 1 : 0);
        out.push_back(s.seen ? 1 : 0);
        for (const cv::Point2d& c : s.corners) {
            out.push_back(c.x);
            out.push_back(c.y);
        }
        for (int i = 0; i < 3; ++i)
            out.push_back(s.position[i]);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out.push_back(s.axes(r, c));
    }
    return out;
}

bool TrackerCore::addReference(const std::string& name, std::span<const std::uint8_t> picture, double widthMetres)
{
    cv::Mat grey;
    try {
        // The Mat wraps the bytes without copying them; its constructor takes a non-const pointer,
        // hence the cast.
        grey = cv::imdecode(cv::Mat(1, int(picture.size()), CV_8U, const_cast<std::uint8_t*>(picture.data())), cv::IMREAD_GRAYSCALE);
    } catch (const cv::Exception&) {
        return false;
    }
    if (grey.empty())
        return false;
    m_refs.push_back({name, grey, widthMetres});
    m_tracker.reset();
    return true;
}

const std::vector<double>& TrackerCore::track(const std::uint8_t* grey, int width, int height, int stride, const vision::Intrinsics& camera)
{
    if (!m_tracker)
        m_tracker = std::make_unique<vision::MarkerTracker>(m_refs);
    const cv::Mat picture(height, width, CV_8U, const_cast<std::uint8_t*>(grey), std::size_t(stride));
    // The result is kept in a member, so the returned reference stays valid but its numbers change
    // at the next call.
    m_out = flatten(m_tracker->track(picture, camera), m_refs);
    return m_out;
}

void TrackerCore::reset()
{
    // The references stay; before the first picture there is no sequence to restart.
    if (m_tracker)
        m_tracker->reset();
}

} // namespace web
