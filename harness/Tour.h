#pragma once
// The pictures of a scenario's steps (the `step` and `contact` commands): one screenshot per
// step, step-NN-NAME.png, and a contact sheet of them all, contact-sheet.png, in one folder;
// and the tour of the app (scene/tour.scn) played with them into out/tour. Main thread only.
#include "harness/Scenario.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace runner {

class CaptureKit;

class StepPictures {
public:
    // Pictures go into `folder`, made when the first one is written.
    explicit StepPictures(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    // Writes the frame drawn last as the next step's picture; false with `error` set.
    bool take(CaptureKit& capture, const std::string& name, std::string& error);
    // Composes every step picture taken so far into contact-sheet.png, in step order.
    bool contactSheet(std::string& error) const;

    const std::filesystem::path& folder() const { return m_folder; }
    const std::vector<std::filesystem::path>& pictures() const { return m_pictures; }

private:
    std::filesystem::path m_folder;
    std::vector<std::filesystem::path> m_pictures;
};

// Composes the pictures, in order, into one PNG: thumbnails about 216 pixels wide, six to a
// row from the top left, each with its number (from 1) under it.
bool composeContactSheet(const std::vector<std::filesystem::path>& pictures, const std::filesystem::path& file, std::string& error);

// Where the tour's pictures go: out/tour in the source tree, or for an installed binary
// tour/ in its data folder ($XDG_DATA_HOME/moonvale-ar/tour).
std::filesystem::path tourFolder();

// Plays scene/tour.scn with its trace, its step pictures and contact sheet in tourFolder()
// (emptied of earlier pictures first), and says on `out` where they are.
int playTour(ScenarioOptions options, std::ostream& out, std::ostream& err);

} // namespace runner
