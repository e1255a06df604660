#pragma once
// The misses saved as pictures for whoever tunes the tracker: a few of each kind of failure,
// each as it was given to the tracker and as a marked copy (the truth green, the sightings red),
// with an index of notes for the report. Owned by the bench; one thread.
//
// The folder is emptied at the start of a run, so the bench takes only a folder that is new,
// empty, or marked as its own by an earlier run (a file it writes there); any other folder is
// refused and left as it is.
#include "bench/vision/Judge.h"

#include <opencv2/core.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace visionbench {

class Misses {
public:
    // The file that marks a folder as the bench's own.
    static constexpr const char* kMarkFile = ".vision-bench-misses";

    explicit Misses(std::string dir, int perClass = 6) : m_dir(std::move(dir)), m_per(perClass) {}

    // Makes the folder ready for this run: made when it is not there, marked when it is empty,
    // emptied when it carries the mark. Returns why it will not (a folder with files that the
    // bench did not make, something that is not a folder, an error of the file system); nothing
    // on the disk is removed then.
    std::optional<std::string> claimFolder() const;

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
