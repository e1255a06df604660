#pragma once
// Reading a floating-point number from text alike on every target: std::from_chars for double
// where the standard library has it (locale-independent, correctly rounded), and where it is
// deleted (libc++ before 17, the WebAssembly toolchain's) a reader with the same grammar,
// results and errors built on strtod. Every floating-point number the project reads from text
// comes through here. Stateless; any thread.
#include <charconv>

namespace eng {

// As std::from_chars(first, last, value) with chars_format::general: no leading '+' or
// space, "inf", "infinity" and "nan(...)" read, value left alone on an error, and
// errc::result_out_of_range for a finite number that overflows or a non-zero one that
// underflows to zero.
std::from_chars_result fromChars(const char* first, const char* last, double& value);

namespace detail {
// The strtod-based reader, built on every target so that it is tested against the standard
// library's where both exist.
std::from_chars_result fromCharsOnStrtod(const char* first, const char* last, double& value);
} // namespace detail

} // namespace eng
