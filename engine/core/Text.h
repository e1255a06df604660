#pragma once
// Messages are one line each, whatever text from outside they quote: control characters
// (a carriage return or newline from a file, an escape sequence meant for the terminal) are
// written as \r, \n, \t or \xNN. Any thread.
#include <string>
#include <string_view>

namespace eng {

std::string escapeControls(std::string_view text);

// `v` with at most `decimals` decimals and no trailing zeros ("0.15", "2", never "-0"): the
// form numbers take in scripts and tags that are read back.
std::string trimmedDecimal(double v, int decimals);

} // namespace eng
