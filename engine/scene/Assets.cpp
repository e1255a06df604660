/*
 * Reads a picture's size and a sound's length from header bytes, giving nullopt when they are too
 * short or do not fit the expected layout. Both readers check the remaining length before touching
 * a field and build integers byte by byte, so alignment and host byte order do not matter.
 */
#include "engine/scene/Assets.h"

#include <cstring>

namespace eng {

namespace {

std::uint32_t be32(const unsigned char* p) { return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3]; }
std::uint32_t le32(const unsigned char* p) { return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

} // namespace

std::optional<PictureSize> readPngSize(std::span<const std::uint8_t> bytes)
{
    // Signature 8, chunk length 4, chunk type 4, width 4 and height 4 bytes: 24 in all.
    if (bytes.size() < 24)
        return std::nullopt;
    const unsigned char* h = bytes.data();
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (std::memcmp(h, sig, 8) != 0 || std::memcmp(h + 12, "IHDR", 4) != 0)
        return std::nullopt;
    const std::uint32_t w = be32(h + 16), hh = be32(h + 20);
    // The upper bound also keeps both values within int for the casts below.
    if (w == 0 || hh == 0 || w > 16384 || hh > 16384)
        return std::nullopt;
    return PictureSize{int(w), int(hh)};
}

std::optional<double> readWavLength(std::span<const std::uint8_t> bytes)
{
    const unsigned char* riff = bytes.data();
    if (bytes.size() < 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return std::nullopt;
    std::uint32_t byteRate = 0;
    std::size_t at = 12;
    for (int guard = 0; guard < 64; ++guard) {
        // `at` never exceeds the size, so this subtraction cannot wrap around.
        if (bytes.size() - at < 8)
            return std::nullopt;
        const unsigned char* ch = bytes.data() + at;
        const std::uint32_t size = le32(ch + 4);
        at += 8;
        if (std::memcmp(ch, "fmt ", 4) == 0) {
            if (size < 16 || size > 1024 || bytes.size() - at < size)
                return std::nullopt;
            const unsigned char* fmt = bytes.data() + at;
            if (le16(fmt) != 1) // PCM only
                return std::nullopt;
            byteRate = le32(fmt + 8);
        } else if (std::memcmp(ch, "data", 4) == 0) {
            // The samples need not all be there: the length is what the header says.
            if (byteRate == 0)
                return std::nullopt;
            // For example, 352800 bytes at 176400 bytes per second give 2.0 seconds.
            return double(size) / byteRate;
        }
        // Chunks are padded to an even length: a size of 17 skips 18 bytes.
        const std::size_t skip = std::size_t(size) + (size & 1);
        if (bytes.size() - at < skip)
            return std::nullopt;
        at += skip;
    }
    return std::nullopt;
}

} // namespace eng
