/*
 * Checks that an asset path stays inside the scene's folder, and takes a picture's size or a
 * sound's length from the file's header bytes. The three functions share no state. The two readers
 * open the name they are given and do no path check of their own, so assetPathError() has to run
 * before them. They answer an unreadable or unsupported file with an empty optional, not a
 * message.
 */
#include "engine/scene/Assets.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace eng {

namespace {

std::uint32_t be32(const unsigned char* p) { return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3]; }
std::uint32_t le32(const unsigned char* p) { return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

} // namespace

std::string assetPathError(const std::string& root, const std::string& rel)
{
    namespace fs = std::filesystem;
    const fs::path p(rel);
    if (rel.empty() || p.is_absolute() || rel.find('\0') != std::string::npos)
        return "asset paths are relative to the scene's folder: " + rel;
    // Whole parts are compared: "a..b" passes, while "x/../y" is refused even though it would end
    // inside the folder.
    for (const fs::path& part : p)
        if (part == "..")
            return "asset paths stay inside the scene's folder: " + rel;
    const fs::path base = root.empty() ? fs::path(".") : fs::path(root);
    const fs::path full = base / p;
    std::error_code ec;
    if (!fs::exists(full, ec))
        return {}; // the reader says it cannot read it
    if (!fs::is_regular_file(full, ec))
        return "not a regular file: " + full.string();
    // Both sides are resolved, since the root itself may be reached through a link. If the root
    // fails, the second call is skipped and its error code survives for the message.
    const fs::path realRoot = fs::canonical(base, ec);
    const fs::path realFile = ec ? fs::path() : fs::canonical(full, ec);
    if (ec)
        return "cannot read " + full.string() + ": " + ec.message();
    // Every part of the root must match: root /a/b accepts /a/b/c.png, but /a/bc/d.png stops at
    // "b" against "bc".
    const auto [end, _] = std::mismatch(realRoot.begin(), realRoot.end(), realFile.begin(), realFile.end());
    if (end != realRoot.end())
        return "asset paths stay inside the scene's folder: " + rel + " leads to " + realFile.string();
    return {};
}

std::optional<PictureSize> readPngSize(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    unsigned char h[24];
    if (!in.read(reinterpret_cast<char*>(h), sizeof h))
        return std::nullopt;
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (std::memcmp(h, sig, 8) != 0 || std::memcmp(h + 12, "IHDR", 4) != 0)
        return std::nullopt;
    // After the 8-byte signature come the chunk's length and type, 4 bytes each, so the big-endian
    // width is at 16 and the height at 20.
    const std::uint32_t w = be32(h + 16), hh = be32(h + 20);
    if (w == 0 || hh == 0 || w > 16384 || hh > 16384)
        return std::nullopt;
    return PictureSize{int(w), int(hh)};
}

std::optional<double> readWavLength(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    unsigned char riff[12];
    if (!in.read(reinterpret_cast<char*>(riff), 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return std::nullopt;
    std::uint32_t byteRate = 0;
    for (int guard = 0; guard < 64; ++guard) {
        unsigned char ch[8];
        if (!in.read(reinterpret_cast<char*>(ch), 8))
            return std::nullopt;
        const std::uint32_t size = le32(ch + 4);
        if (std::memcmp(ch, "fmt ", 4) == 0) {
            if (size < 16 || size > 1024)
                return std::nullopt;
            std::vector<unsigned char> fmt(size);
            if (!in.read(reinterpret_cast<char*>(fmt.data()), size))
                return std::nullopt;
            if (le16(fmt.data()) != 1) // PCM only
                return std::nullopt;
            byteRate = le32(fmt.data() + 8);
        } else if (std::memcmp(ch, "data", 4) == 0) {
            if (byteRate == 0)
                return std::nullopt;
            // Bytes divided by bytes per second: 352800 at 176400 gives 2 seconds. The rate must
            // already be known, so "fmt " has to precede "data".
            return double(size) / byteRate;
        } else {
            // Chunks are padded to an even length that the size field does not count: size 5 skips
            // 6 bytes.
            in.seekg(size + (size & 1), std::ios::cur);
        }
    }
    return std::nullopt;
}

} // namespace eng
