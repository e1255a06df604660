/*
 * Writes a scenario's frames as numbered PNG files and lays them out on one sheet.
 * StepPictures::take adds each written file to a list, and that list, not the folder's contents,
 * decides what StepPictures::contactSheet shows and in which order. The sheet is made by reading
 * the files back, averaging them down, copying them into a grid and drawing numbers with a small
 * built-in font. Pixels are three bytes, tightly packed, with rows bottom-up, so a larger y is
 * higher on the sheet. playTour clears earlier pictures before it runs the scenario, and hands
 * back the scenario's result.
 */
#include "harness/Tour.h"

#include "harness/CaptureKit.h"
#include "session/DataRoot.h"
#include "platform/desktop/DesktopConfig.h"
#include "platform/desktop/DesktopFiles.h"
#include "platform/png/PngCodec.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <system_error>

namespace runner {

namespace {

// The step's name as a file-name part: lower-case letters, digits and dashes.
std::string fileWord(const std::string& name)
{
    std::string out;
    // A run of other characters becomes one dash, and none is put at the front: " Open: Menu 2!"
    // gives "open-menu-2-" here, and the loop below drops the last dash.
    for (char c : name) {
        // isalnum and tolower are undefined for negative values, which bytes above 127 are where
        // char is signed.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u))
            out += static_cast<char>(std::tolower(u));
        else if (!out.empty() && out.back() != '-')
            out += '-';
    }
    while (!out.empty() && out.back() == '-')
        out.pop_back();
    return out.empty() ? "step" : out;
}

// A picture `factor` times smaller, each pixel the mean of its factor x factor block.
eng::RgbImage shrink(const eng::RgbImage& in, int factor)
{
    eng::RgbImage out;
    // Division drops the columns and rows that don't fill a block. The minimum of 1 keeps a
    // picture smaller than `factor` from vanishing.
    out.width = std::max(1, in.width / factor);
    out.height = std::max(1, in.height / factor);
    out.pixels.resize(std::size_t(out.width) * std::size_t(out.height) * 3);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                unsigned sum = 0, n = 0;
                // The bounds matter only when a side is shorter than `factor`; `n` then counts
                // just the pixels really added, so the mean stays right.
                for (int dy = 0; dy < factor && y * factor + dy < in.height; ++dy)
                    for (int dx = 0; dx < factor && x * factor + dx < in.width; ++dx, ++n)
                        sum += in.pixels[(std::size_t(y * factor + dy) * std::size_t(in.width) + std::size_t(x * factor + dx)) * 3 + std::size_t(ch)];
                out.pixels[(std::size_t(y) * std::size_t(out.width) + std::size_t(x)) * 3 + std::size_t(ch)] = std::uint8_t(n ? sum / n : 0);
            }
    return out;
}

// Paints a rectangle of 0xRRGGBB colour, clipped to the picture, so one that reaches past an edge
// is cut instead of writing outside the pixels.
void fill(eng::RgbImage& img, int x0, int y0, int w, int h, std::uint32_t rgb)
{
    for (int y = std::max(0, y0); y < std::min(img.height, y0 + h); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width, x0 + w); ++x) {
            std::uint8_t* p = &img.pixels[(std::size_t(y) * std::size_t(img.width) + std::size_t(x)) * 3];
            p[0] = std::uint8_t(rgb >> 16);
            p[1] = std::uint8_t(rgb >> 8);
            p[2] = std::uint8_t(rgb);
        }
}

// Draws decimal digits in a 3 x 5 pixel font, each pixel `scale` wide; (x, y) is the
// bottom-left corner (rows bottom-up, as in the picture).
void digits(eng::RgbImage& img, const std::string& text, int x, int y, int scale, std::uint32_t rgb)
{
    // Each glyph is five rows of three, top row first: "1" reads 010 110 010 010 111. As the
    // picture is bottom-up, glyph row 0 is drawn at height 4.
    static const char* const kGlyphs[10] = {"111101101101111", "010110010010111", "111001111100111", "111001111001111",
                                             "101101111001001", "111100111001111", "111100111101111", "111001001001001",
                                             "111101111101111", "111101111001111"};
    for (char c : text) {
        if (c < '0' || c > '9')
            continue;
        const char* g = kGlyphs[c - '0'];
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (g[row * 3 + col] == '1')
                    fill(img, x + col * scale, y + (4 - row) * scale, scale, scale, rgb);
        // Three columns and a blank one: at scale 4 a digit is 12 wide and the next starts 16
        // further on. Skipped characters take no room.
        x += 4 * scale;
    }
}

} // namespace

bool StepPictures::take(CaptureKit& capture, const std::string& name, std::string& error)
{
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
    // `ec` is tested instead of the return value, which is also false when the folder already
    // exists.
    if (ec) {
        error = "cannot make " + m_folder.string() + ": " + ec.message();
        return false;
    }
    const std::filesystem::path file = m_folder / fmt::format("step-{:02}-{}.png", m_pictures.size() + 1, fileWord(name));
    if (!capture.screenshot(file.string(), error))
        return false;
    // Recorded only after a successful write, so a failed step leaves no gap: the next one takes
    // the same number.
    m_pictures.push_back(file);
    return true;
}

bool StepPictures::contactSheet(std::string& error) const
{
    return composeContactSheet(m_pictures, m_folder / "contact-sheet.png", error);
}

bool composeContactSheet(const std::vector<std::filesystem::path>& pictures, const std::filesystem::path& file, std::string& error)
{
    if (pictures.empty()) {
        error = "no step pictures yet";
        return false;
    }
    // A phone screen becomes a thumbnail about 216 pixels wide; under each, its step number.
    constexpr int kThumbWidth = 216, kGap = 16, kLabel = 40, kColumns = 6;
    std::vector<eng::RgbImage> thumbs;
    int cellW = 1, cellH = 1;
    for (const auto& from : pictures) {
        auto picture = eng::png::readPngFile(from.string(), error);
        if (!picture) {
            error = from.filename().string() + ": " + error;
            return false;
        }
        // Rounding the factor down keeps thumbnails at 216 or wider: 1080 gives factor 5 and 216,
        // 1440 gives 6 and 240. A picture under 216 would give 0, hence the minimum of 1, which
        // keeps its size.
        thumbs.push_back(shrink(*picture, std::max(1, picture->width / kThumbWidth)));
        cellW = std::max(cellW, thumbs.back().width);
        cellH = std::max(cellH, thumbs.back().height);
    }
    // Fewer than six pictures make a narrower sheet. The list isn't empty here, so the rounded-up
    // division below has a divisor of at least 1: 13 pictures in 6 columns take (13 + 5) / 6 = 3
    // rows.
    const int columns = std::min<int>(kColumns, int(thumbs.size()));
    const int rows = (int(thumbs.size()) + columns - 1) / columns;
    eng::RgbImage sheet;
    sheet.width = kGap + columns * (cellW + kGap);
    sheet.height = kGap + rows * (cellH + kLabel + kGap);
    sheet.pixels.resize(std::size_t(sheet.width) * std::size_t(sheet.height) * 3);
    fill(sheet, 0, 0, sheet.width, sheet.height, 0x14172C);
    for (std::size_t i = 0; i < thumbs.size(); ++i) {
        const eng::RgbImage& t = thumbs[i];
        const int col = int(i) % columns, row = int(i) / columns;
        const int x = kGap + col * (cellW + kGap);
        // Rows are bottom-up: the first row of cells is at the top of the sheet.
        const int top = sheet.height - kGap - row * (cellH + kLabel + kGap);
        // Thumbnails hang from the top of their cell; a shorter one leaves its spare room below.
        const int y = top - t.height;
        for (int ty = 0; ty < t.height; ++ty)
            std::copy_n(&t.pixels[std::size_t(ty) * std::size_t(t.width) * 3], std::size_t(t.width) * 3,
                        &sheet.pixels[(std::size_t(y + ty) * std::size_t(sheet.width) + std::size_t(x)) * 3]);
        // Placed from cellH, not the thumbnail's own height, so numbers line up across a row.
        // Digits are 20 high, 10 above the bottom of the 40-pixel label band.
        digits(sheet, fmt::format("{:02}", i + 1), x, top - cellH - kLabel + 10, 4, 0xE8E4F8);
    }
    std::vector<std::uint8_t> png;
    if (!eng::png::PngEncoder().encodePng(sheet, png, error))
        return false;
    if (!eng::desktop::writeFileAtomically(file.string(), png, error)) {
        error = "cannot write " + file.string() + ": " + error;
        return false;
    }
    return true;
}

std::filesystem::path tourFolder()
{
    // An installed binary writes beside its data folder, not into the share folder.
    if (runningInstalled())
        return eng::desktop::defaultDataFolder() / "tour";
    return dataRoot() / "out" / "tour";
}

int playTour(ScenarioOptions options, std::ostream& out, std::ostream& err)
{
    const std::filesystem::path folder = options.stepFolder.empty() ? tourFolder() : std::filesystem::path(options.stepFolder);
    // Pictures of an earlier, longer tour would mix with this one's.
    std::error_code ec;
    // With `ec` given, a folder that doesn't exist yet yields no entries instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // Other files stay, but matching names are removed from a folder the caller chose too.
        if (entry.path().extension() == ".png" && (name.rfind("step-", 0) == 0 || name == "contact-sheet.png"))
            std::filesystem::remove(entry.path(), ec);
    }
    // Passes on the chosen folder, so the scenario writes where the old pictures were just
    // cleared.
    options.stepFolder = folder.string();
    options.trace = true;
    const int rc = runScenarioFile((dataRoot() / "scene" / "tour.scn").string(), options, out, err);
    out << "tour: " << (rc == 0 ? "every expectation held" : "stopped early") << "; a picture of each step and "
        << "contact-sheet.png are in " << folder.string() << '\n';
    return rc;
}

} // namespace runner
