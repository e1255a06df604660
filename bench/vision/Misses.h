#pragma once
// The misses saved as pictures for whoever tunes the tracker: a few of each kind of failure,
// each as it was given to the tracker and as a marked copy (the truth green, the sightings red),
// with an index of notes for the report. Owned by the bench; one thread.
#include "bench/vision/Judge.h"

#include <opencv2/core.hpp>

#include <map>
#include <string>
#include <vector>

namespace visionbench {

class Misses {
public:
    // Empties `dir` (made when it is not there).
    explicit Misses(std::string dir, int perClass = 6);

    // `truths` are drawn green on the marked copy, `seen` red.
    void add(const std::string& cls, const cv::Mat& grey, const std::string& note, const std::vector<Truth>& truths,
             const std::vector<vision::Sighting>& seen);

    // The index of every class, with how many cases fell into it.
    std::string index() const;
    const std::string& dir() const { return m_dir; }

private:
    std::string m_dir;
    int m_per;
    std::map<std::string, int> m_count;
    std::map<std::string, std::vector<std::string>> m_notes;
};

} // namespace visionbench
