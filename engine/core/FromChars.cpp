/*
 * Reads a double from the front of a character range, through std::from_chars where the library
 * has it for floating point and otherwise through a scanner on top of strtod. The scanner first
 * finds how far the number reaches, then hands strtod a copy of just that text, so strtod decides
 * the value but not the extent. On success the result points past the number, and only then is
 * `value` written.
 */
#include "engine/core/FromChars.h"

#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>
#include <version>

namespace eng {

namespace detail {

namespace {

// `word` must be lower case, since only the text is folded; text that ends inside the word is no
// match.
bool startsWithNoCase(const char* p, const char* last, const char* word)
{
    for (; *word; ++p, ++word)
        if (p == last || std::tolower(static_cast<unsigned char>(*p)) != *word)
            return false;
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::from_chars_result fromCharsOnStrtod(const char* first, const char* last, double& value)
{
    const char* p = first;
    const bool negative = p != last && *p == '-';
    if (negative)
        ++p;
    // Infinity and NaN, spelt as from_chars takes them.
    if (startsWithNoCase(p, last, "inf")) {
        value = negative ? -HUGE_VAL : HUGE_VAL;
        p += startsWithNoCase(p, last, "infinity") ? 8 : 3;
        return {p, std::errc()};
    }
    if (startsWithNoCase(p, last, "nan")) {
        p += 3;
        if (p != last && *p == '(') {
            const char* q = p + 1;
            while (q != last && (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_'))
                ++q;
            if (q != last && *q == ')')
                p = q + 1;
        }
        value = negative ? -std::nan("") : std::nan("");
        return {p, std::errc()};
    }
    // Digits, an optional fraction, an optional exponent that is taken only when complete.
    bool nonZero = false, anyDigit = false;
    for (; p != last && isDigit(*p); ++p)
        nonZero |= *p != '0', anyDigit = true;
    const char* point = nullptr;
    if (p != last && *p == '.') {
        point = p++;
        for (; p != last && isDigit(*p); ++p)
            nonZero |= *p != '0', anyDigit = true;
    }
    if (!anyDigit)
        return {first, std::errc::invalid_argument};
    // p moves past the 'e' only once a digit follows: "2e+" reads as 2 and stops at the 'e'.
    if (p != last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q != last && (*q == '+' || *q == '-'))
            ++q;
        if (q != last && isDigit(*q)) {
            while (q != last && isDigit(*q))
                ++q;
            p = q;
        }
    }
    // strtod reads the decimal point of the C library's locale: give it that one.
    std::string text(first, p);
    if (point) {
        const char* localPoint = std::localeconv()->decimal_point;
        text.replace(std::size_t(point - first), 1, localPoint && *localPoint ? localPoint : ".");
    }
    const double d = std::strtod(text.c_str(), nullptr);
    // Zero is a true result only when every digit before the exponent was zero: "0e5" gives 0,
    // while "1e-400" comes back as 0 despite its 1 and is refused, as is "1e400", which comes back
    // infinite.
    if (std::isinf(d) || (d == 0 && nonZero))
        return {p, std::errc::result_out_of_range};
    value = d;
    return {p, std::errc()};
}

} // namespace detail

std::from_chars_result fromChars(const char* first, const char* last, double& value)
{
#if defined(__cpp_lib_to_chars)
    return std::from_chars(first, last, value);
#else
    return detail::fromCharsOnStrtod(first, last, value);
#endif
}

} // namespace eng
