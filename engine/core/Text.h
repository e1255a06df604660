#pragma once
// Messages are one line each, whatever text from outside they quote: control characters
// (a carriage return or newline from a file, an escape sequence meant for the terminal) are
// written as \r, \n, \t or \xNN. Any thread.
#include <string>
#include <string_view>

namespace eng {

std::string escapeControls(std::string_view text);

} // namespace eng
