// The renderer's text: the project's font rasterised with its own metrics, baseline and
// kerning, and a font that cannot be read said once.
#include "platform/draw/Font.h"
#include "platform/draw/TextCache.h"
#include "support/CaptureWorld.h"

#include <gtest/gtest.h>

namespace {

eng::draw::Font& projectFace()
{
    static eng::draw::Font font;
    static const bool loaded = [] {
        std::string error;
        auto bytes = projectFont()(error);
        return bytes && font.load(std::move(*bytes), error);
    }();
    EXPECT_TRUE(loaded);
    return font;
}

// The rows of a mask with any coverage of at least `min`: first and last.
std::pair<int, int> inkedRows(const eng::draw::Mask& m, int min)
{
    int first = -1, last = -1;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            if (m.alpha[std::size_t(y) * std::size_t(m.width) + std::size_t(x)] >= min) {
                first = first < 0 ? y : first;
                last = y;
            }
    return {first, last};
}

} // namespace

TEST(TextTest, LinesHaveTheFontsHeightsBaselineAndKerning)
{
    const eng::draw::Font& font = projectFace();
    // Heights as FreeType gives them for this font (its scaled metrics, rounded up), so that
    // lines keep the spacing they had.
    struct Size {
        int pixels, ascent, lineSkip;
    };
    for (const Size s : {Size{9, 9, 11}, {14, 13, 17}, {20, 19, 24}, {48, 45, 56}, {100, 93, 117}}) {
        SCOPED_TRACE(s.pixels);
        EXPECT_EQ(font.metrics(s.pixels).ascent, s.ascent);
        EXPECT_EQ(font.metrics(s.pixels).lineSkip, s.lineSkip);
        const eng::draw::Mask m = font.line("Hx", s.pixels);
        EXPECT_EQ(m.height, s.lineSkip);
        EXPECT_EQ(m.width, font.width("Hx", s.pixels));
        // The letters stand on the baseline; the H's top is the cap height (0.73 em) above it.
        const auto [top, bottom] = inkedRows(m, 128);
        EXPECT_EQ(bottom, s.ascent - 1);
        EXPECT_NEAR(s.ascent - top, 0.729 * s.pixels, 1.0);
    }
    // Pairs the font kerns come closer; others keep their advances (to within rounding).
    EXPECT_LT(font.width("AV", 100), font.width("A", 100) + font.width("V", 100) - 4);
    EXPECT_LT(font.width("Te", 100), font.width("T", 100) + font.width("e", 100) - 4);
    EXPECT_NEAR(font.width("HH", 100), 2 * font.width("H", 100), 1);
    // Full coverage inside a stem.
    const eng::draw::Mask l = font.line("l", 40);
    EXPECT_EQ(*std::max_element(l.alpha.begin(), l.alpha.end()), 255);
}

TEST(TextTest, Utf8TextAndBrokenBytesAreDrawnAndAnUnreadableFontIsSaidOnce)
{
    const eng::draw::Font& font = projectFace();
    // An accent reaches above the x-height of the letter without it.
    const auto e = inkedRows(font.line("e", 40), 64), acute = inkedRows(font.line("\xC3\xA9", 40), 64);
    EXPECT_LT(acute.first, e.first - 4);
    EXPECT_EQ(acute.second, e.second);
    // A byte that starts no character still takes a place (the font's replacement), and the
    // letters after it are read.
    EXPECT_GT(font.width("a\xFF" "b", 40), font.width("ab", 40));
    EXPECT_EQ(font.width("a\xC3", 40), font.width("a\xFF", 40)) << "a sequence cut short";
    EXPECT_EQ(font.line("", 40).width, 0);

    std::vector<std::string> said;
    eng::draw::TextCache texts([](std::string& error) -> std::optional<std::vector<std::uint8_t>> {
        error = "cannot open fonts/none.ttf";
        return std::nullopt;
    }, [&](const std::string& why) { said.push_back(why); });
    EXPECT_EQ(texts.line("Hi", 20), nullptr);
    EXPECT_EQ(texts.lineSkip(20), 0);
    EXPECT_EQ(texts.width("Hi", 20), 0);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "no font: cannot open fonts/none.ttf");
    eng::draw::Font notAFont;
    std::string error;
    EXPECT_FALSE(notAFont.load({1, 2, 3, 4}, error));
    EXPECT_FALSE(error.empty());
}
