#pragma once
// What the worker's tracker found in a picture, as the flat list of numbers a message between
// a worker and the page carries: TrackerCore (the worker's module) writes it, the page's
// module reads it back here without OpenCV. Plain functions; any thread.
#include "platform/vision/placement/MarkerPlacement.h"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace web {

// One sighting is this many numbers: the reference's index, its state (0 none, 1 limited,
// 2 tracking), seen (0/1), the four corners (x, y each), the position (3) and the axes (3 x 3,
// row by row).
constexpr std::size_t kSightingNumbers = 23;

// The sightings back from the numbers; false when they are not a whole list or name a
// reference that is not there (`names`: the references in the worker's order).
bool unflatten(std::span<const double> numbers, const std::vector<std::string>& names, std::vector<vision::Found>& out);

} // namespace web
