#include "bench/vision/Misses.h"

#include "bench/vision/Figures.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>

namespace visionbench {

Misses::Misses(std::string dir, int perClass) : m_dir(std::move(dir)), m_per(perClass)
{
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
    std::filesystem::create_directories(m_dir, ec);
}

void Misses::add(const std::string& cls, const cv::Mat& grey, const std::string& note, const std::vector<Truth>& truths,
                 const std::vector<vision::Sighting>& seen)
{
    int& n = m_count[cls];
    ++n;
    if (n > m_per)
        return;
    const std::string base = fmt("%s/%s-%02d", m_dir.c_str(), cls.c_str(), n);
    cv::imwrite(base + ".png", grey);
    cv::Mat col;
    cv::cvtColor(grey, col, cv::COLOR_GRAY2BGR);
    auto quad = [&](const Quad& c, cv::Scalar s) {
        for (int i = 0; i < 4; ++i)
            cv::line(col, cv::Point(cvRound(c[i].x * 16 - 8), cvRound(c[i].y * 16 - 8)),
                     cv::Point(cvRound(c[(i + 1) % 4].x * 16 - 8), cvRound(c[(i + 1) % 4].y * 16 - 8)), s, 1, cv::LINE_AA, 4);
        cv::circle(col, cv::Point(cvRound(c[0].x - 0.5), cvRound(c[0].y - 0.5)), 3, s, 1, cv::LINE_AA);
    };
    for (const auto& t : truths)
        quad(t.corners, cv::Scalar(0, 200, 0));
    for (const auto& s : seen)
        quad(s.corners, cv::Scalar(0, 0, 255));
    cv::imwrite(base + "-marked.png", col);
    m_notes[cls].push_back(fmt("%s-%02d.png: %s", cls.c_str(), n, note.c_str()));
}

std::string Misses::index() const
{
    std::string s;
    for (const auto& [cls, n] : m_count) {
        s += fmt("- %s: %d cases\n", cls.c_str(), n);
        auto it = m_notes.find(cls);
        if (it != m_notes.end())
            for (const auto& line : it->second)
                s += "  - " + line + "\n";
    }
    return s;
}

} // namespace visionbench
