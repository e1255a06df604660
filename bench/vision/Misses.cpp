/*
 * Keeps example failures on disk and an index of them in memory. claimFolder has to succeed before
 * the first add, which writes into the folder without making it. Each add is counted, but only the
 * first m_per of a class leave pictures and a note, so index can report more cases than it lists.
 */
#include "bench/vision/Misses.h"

#include "bench/vision/Figures.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace visionbench {

namespace {

namespace fs = std::filesystem;

// Everything in `dir` removed but the file named `keep`; the error, if any.
std::error_code emptyAllBut(const fs::path& dir, const char* keep)
{
    std::error_code ec;
    // Paths are gathered before anything is removed, because changing a directory during its
    // iteration leaves open what the iterator will show. The first error stops the removal.
    std::vector<fs::path> old;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename() != keep)
            old.push_back(it->path());
    for (const fs::path& p : old)
        if (!ec)
            fs::remove_all(p, ec);
    return ec;
}

} // namespace

std::optional<std::string> Misses::claimFolder() const
{
    const fs::path dir(m_dir);
    std::error_code ec;
    const fs::file_status st = fs::status(dir, ec);
    // Tested before ec, since a missing path can set ec as well and is the normal case of a new
    // folder.
    if (st.type() == fs::file_type::not_found) {
        // A false return without an error means the folder already exists, so both are checked.
        if (!fs::create_directories(dir, ec) && ec)
            return "cannot make it: " + ec.message();
    } else if (ec) {
        return "cannot look at it: " + ec.message();
    } else if (!fs::is_directory(st)) {
        return "it is there and is not a folder";
    } else if (fs::is_regular_file(dir / kMarkFile, ec)) {
        // The bench's own, from an earlier run: its misses go, the mark stays.
        if (const std::error_code err = emptyAllBut(dir, kMarkFile))
            return "cannot empty it: " + err.message();
        return std::nullopt;
    } else {
        // This call also resets ec, which the search for the mark may have left set. On an error
        // the answer is false, so ec is examined before it.
        const bool empty = fs::is_empty(dir, ec);
        if (ec)
            return "cannot look into it: " + ec.message();
        if (!empty)
            return std::string("it has files in it and was not made by this bench (it has no ") + kMarkFile +
                   "); name a new or empty folder";
    }
    std::ofstream mark(dir / kMarkFile);
    mark << "This folder holds the misses of mv_vision_bench, which empties it at the start of every run.\n";
    // Flushing brings a failed write to light here; a file that could not be opened fails the same
    // test.
    if (!mark.flush())
        return std::string("cannot write ") + kMarkFile + " in it";
    return std::nullopt;
}

void Misses::add(const std::string& cls, const cv::Mat& grey, const std::string& note, const std::vector<Truth>& truths,
                 const std::vector<vision::Sighting>& seen)
{
    int& n = m_count[cls];
    ++n;
    // With the default of 6, the seventh case raises the count and leaves no files.
    if (n > m_per)
        return;
    const std::string base = fmt("%s/%s-%02d", m_dir.c_str(), cls.c_str(), n);
    cv::imwrite(base + ".png", grey);
    cv::Mat col;
    cv::cvtColor(grey, col, cv::COLOR_GRAY2BGR);
    auto quad = [&](const Quad& c, cv::Scalar s) {
        // The shift of 4 makes cv::line read sixteenths of a pixel. Subtracting 8 moves half a
        // pixel, from the corner origin to OpenCV's pixel centres: x = 100.25 becomes 1596, which
        // is 99.75.
        for (int i = 0; i < 4; ++i)
            cv::line(col, cv::Point(cvRound(c[i].x * 16 - 8), cvRound(c[i].y * 16 - 8)),
                     cv::Point(cvRound(c[(i + 1) % 4].x * 16 - 8), cvRound(c[(i + 1) % 4].y * 16 - 8)), s, 1, cv::LINE_AA, 4);
        // Marks the first corner, top-left, so that a wrong turn shows.
        cv::circle(col, cv::Point(cvRound(c[0].x - 0.5), cvRound(c[0].y - 0.5)), 3, s, 1, cv::LINE_AA);
    };
    for (const auto& t : truths)
        quad(t.corners, cv::Scalar(0, 200, 0));
    // Drawn after the truths, so red covers green where the two coincide.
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
