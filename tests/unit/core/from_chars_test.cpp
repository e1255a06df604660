// The strtod-based number reader (the one a standard library without floating-point
// from_chars gets) against std::from_chars here: the same characters used, the same error and
// the same bits, on a table of plain, edge and malformed inputs; and under a locale with a
// decimal comma.
#include "engine/core/FromChars.h"

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <version>

#include <gtest/gtest.h>

namespace {

const char* const kCases[] = {
    "0", "-0", "1", "-1", "0.1", "1.5", "3.14159265358979323846", ".5", "5.", "-.5", "000123.4500",
    "1e10", "1E-5", "2.5e+3", "1e", "1e+", "1e-", "1.5e-3x", "7e2.5", "12abc", "1/60",
    "1.7976931348623157e308", "1.7976931348623159e308", "1e400", "-1e400", "1e2147483648",
    "4.9e-324", "3e-324", "2e-324", "1e-320", "2.2250738585072011e-308", "1e-400", "-1e-400", "0e99999",
    "1e-0000000000000000000000000400", "123456789012345678901234567890e-10", "0.30000000000000004",
    "9007199254740993", "inf", "-INF", "infinity", "Infinit", "nan", "-nan", "nan(123)", "nan(", "NaN(abc_1)x",
    "", ".", "-", "-.", "+1", " 1", "0x10", "e5", "--1", "1,5"};

void expectSame(const char* text)
{
    const char* last = text + std::strlen(text);
    double expected = 12345, got = 12345;
    const auto e = std::from_chars(text, last, expected);
    const auto g = eng::detail::fromCharsOnStrtod(text, last, got);
    EXPECT_EQ(g.ptr - text, e.ptr - text) << '"' << text << "\": characters used";
    EXPECT_EQ(g.ec, e.ec) << '"' << text << "\": error";
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(got)) << '"' << text << '"';
    else
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected)) << '"' << text << "\": " << got;
}

} // namespace

#if defined(__cpp_lib_to_chars)
TEST(FromCharsTest, StrtodReaderMatchesTheStandardOne)
{
    for (const char* text : kCases)
        expectSame(text);
}

TEST(FromCharsTest, StrtodReaderIgnoresTheLocalesDecimalComma)
{
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    for (const char* text : kCases)
        expectSame(text);
    std::setlocale(LC_NUMERIC, before.c_str());
}
#endif
