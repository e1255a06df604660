#pragma once
// The words of one line of a script: scenario scripts and desktop input scripts share this
// syntax (words split at blanks; a word in double quotes may hold blanks; a line whose first
// non-blank character is '#' is a comment). Any thread.
#include <cstddef>
#include <string>
#include <vector>

namespace runner {

struct ScriptLine {
    int number = 0;
    std::string raw;
    std::vector<std::string> words;
    std::vector<std::size_t> starts; // offset of each word in raw

    // The raw text from word i on (patterns are taken as written).
    std::string rest(std::size_t i) const { return i < starts.size() ? raw.substr(starts[i]) : std::string(); }
    // Nothing to run: blank, or a comment.
    bool idle() const;
};

// Splits `raw` into `line` (its number is the caller's); false with `error` set when a quote
// is not closed.
bool splitScriptWords(const std::string& raw, ScriptLine& line, std::string& error);

// `s` without blanks (spaces, tabs, carriage returns) at either end.
std::string trimBlanks(std::string s);

} // namespace runner
