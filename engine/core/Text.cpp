/*
 * Turns text and numbers into a printable form, each function on its own and with no state kept
 * between calls.
 */
#include "engine/core/Text.h"

#include <fmt/format.h>

namespace eng {

std::string escapeControls(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    static const char hex[] = "0123456789abcdef";
    for (const char ch : text) {
        // Unsigned, so bytes from 0x80 up, as in UTF-8 text, pass unchanged.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7f) {
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string trimmedDecimal(double v, int decimals)
{
    std::string s = fmt::format("{:.{}f}", v, decimals);
    // Without a point the zeros count: "100" must not shrink to "1".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    // -0.001 at two decimals goes "-0.00", "-0.", "-0", "0".
    if (s == "-0")
        s = "0";
    return s;
}

} // namespace eng
