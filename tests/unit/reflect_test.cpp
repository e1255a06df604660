// Numbers from scripts and scenes becoming ints: an enum's value or an int field takes only a
// whole number an int holds; anything else is refused, never converted out of range.
#include "engine/reflect/Type.h"
#include "engine/ui/Ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const eng::TypeInfo& alignType() { return eng::TypeOf<eng::Text::Align>::get(); }

TEST(WholeNumbers, EnumsAndIntsTakeOnlyWholeNumbersInRange)
{
    struct Case {
        const char* word;
        bool taken;
    };
    for (const Case& c : {Case{"Center", true}, Case{"2", true}, Case{"-1", true}, Case{"1e300", false}, Case{"-1e300", false},
                          Case{"2147483648", false}, Case{"-2147483649", false}, Case{"1.5", false}}) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(alignType().parse(c.word).has_value(), c.taken);
        const std::optional<double> d = eng::parseNumber(c.word);
        if (!d)
            continue;
        eng::Text::Align align{};
        std::string error;
        EXPECT_EQ(alignType().assign(&align, eng::Value::ofNumber(*d), error), c.taken);
        int i = 0;
        EXPECT_EQ(eng::intType().assign(&i, eng::Value::ofNumber(*d), error), c.taken);
    }
    for (double d : {std::numeric_limits<double>::infinity(), std::nan("")}) {
        int i = 0;
        std::string error;
        EXPECT_FALSE(eng::intType().assign(&i, eng::Value::ofNumber(d), error));
        EXPECT_FALSE(eng::wholeInt(d));
    }
    EXPECT_EQ(eng::wholeInt(-2147483648.0), std::numeric_limits<int>::min());
}

} // namespace
