#pragma once
// How a desktop session is written down as a scenario script: the clock, a word, the content
// folder's answers, a tracking state. Any thread.
#include "engine/ar/ArComponents.h"
#include "engine/core/DateTime.h"

#include <filesystem>
#include <string>
#include <vector>

namespace runner {

// The clock as `clock` takes it.
std::string clockText(eng::DateTime utc);
std::string offsetText(int minutes);
// A store key as one scenario word.
std::string word(const std::string& s);
// The `content` lines that make a replay's server answer as the folder did: a one-line text
// file with its text, anything else with a stand-in body (a simulated video reads no bytes).
std::vector<std::string> contentLines(const std::filesystem::path& folder);
const char* stateWord(eng::TrackingState s);

} // namespace runner
