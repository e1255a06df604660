// The tour's contact sheet: every step picture shrunk into its own cell, in step order from
// the top left, six to a row.
#include "platform/png/PngCodec.h"
#include "harness/Tour.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

struct Folder {
    std::filesystem::path path;
    Folder()
    {
        std::string name = (std::filesystem::temp_directory_path() / "moonvale-sheet-XXXXXX").string();
        if (::mkdtemp(name.data()))
            path = name;
    }
    ~Folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// A picture of one colour, the size of a phone screen at 2/5.
std::filesystem::path solid(const Folder& f, int n, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    eng::RgbImage img{432, 936, {}};
    for (int i = 0; i < img.width * img.height; ++i)
        img.pixels.insert(img.pixels.end(), {r, g, b});
    std::vector<std::uint8_t> png;
    std::string error;
    EXPECT_TRUE(eng::png::PngEncoder().encodePng(img, png, error)) << error;
    const auto path = f.path / ("p" + std::to_string(n) + ".png");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return path;
}

} // namespace

TEST(ContactSheetTest, PicturesFillTheCellsInStepOrderFromTheTopLeft)
{
    Folder f;
    ASSERT_FALSE(f.path.empty());
    std::vector<std::filesystem::path> pictures;
    for (int i = 0; i < 7; ++i)
        pictures.push_back(solid(f, i, std::uint8_t(30 * i), 200, std::uint8_t(255 - 30 * i)));
    std::string error;
    ASSERT_TRUE(runner::composeContactSheet(pictures, f.path / "sheet.png", error)) << error;
    auto sheet = eng::png::readPngFile((f.path / "sheet.png").string(), error);
    ASSERT_TRUE(sheet) << error;

    // Thumbnails of 216 x 468 with 16-pixel gaps and a 40-pixel number band under each.
    EXPECT_EQ(sheet->width, 16 + 6 * (216 + 16));
    EXPECT_EQ(sheet->height, 16 + 2 * (468 + 40 + 16));
    const auto at = [&](int x, int yFromTop) {
        const std::uint8_t* p = &sheet->pixels[(std::size_t(sheet->height - 1 - yFromTop) * std::size_t(sheet->width) + std::size_t(x)) * 3];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    for (int i = 0; i < 7; ++i) {
        const int x = 16 + (i % 6) * 232 + 108, y = 16 + (i / 6) * 524 + 234;
        EXPECT_EQ(at(x, y), (std::array<int, 3>{30 * i, 200, 255 - 30 * i})) << "picture " << i;
    }
    // The seventh starts the second row; the rest of that row stays empty.
    EXPECT_EQ(at(16 + 232 + 108, 16 + 524 + 234), (std::array<int, 3>{0x14, 0x17, 0x2C}));

    EXPECT_FALSE(runner::composeContactSheet({}, f.path / "none.png", error));
    EXPECT_FALSE(runner::composeContactSheet({f.path / "missing.png"}, f.path / "none.png", error));
    EXPECT_NE(error.find("missing.png"), std::string::npos) << error;
}
