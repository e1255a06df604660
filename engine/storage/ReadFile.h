#pragma once
// Whole-file reads with a size limit, for every file the program reads by name (scenes,
// scripts, settings, pictures). A file over the limit is refused with a reason instead of
// filling memory, and a special file (a named FIFO, a device, a folder) is refused before it
// is opened, since opening or reading one can block for good or never end. A pipe the
// program was handed (`<(...)`, /dev/stdin on a pipe) is read: its writer is there.
// Plain functions; any thread.
#include <cstddef>
#include <optional>
#include <string>

namespace eng {

enum class ReadFailure { None, Missing, Refused };

struct ReadOutcome {
    std::optional<std::string> bytes;
    ReadFailure failure = ReadFailure::None;
    // Why, without the path: "no such file", "not a regular file (a FIFO)", "larger than 16 MiB".
    std::string error;
};

ReadOutcome readFileBounded(const std::string& path, std::size_t limit);

// Empty when `path` may be opened for reading without blocking or reading without end (a
// regular file, a pipe handed to the program, or nothing at all), else why not.
std::string readableKind(const std::string& path);

// "16 MiB", "512 KiB", "100 bytes": a limit as error messages give it.
std::string sizeText(std::size_t bytes);

// The limits of the kinds of file the program reads.
inline constexpr std::size_t kTextFileLimit = 16u << 20;    // scenes, scenarios, input scripts
inline constexpr std::size_t kSettingsFileLimit = 1u << 20; // the settings file
inline constexpr std::size_t kPictureFileLimit = 64u << 20; // a picture's file, before decoding
// A picture's size, checked from its header before its pixels are made: a side and the
// pixels in all (the largest screen, 8192 x 8192).
inline constexpr std::size_t kPictureMaxSide = 16384;
inline constexpr std::size_t kPictureMaxPixels = std::size_t(8192) * 8192;
inline bool pictureSizeAllowed(std::size_t width, std::size_t height)
{
    return width > 0 && height > 0 && width <= kPictureMaxSide && height <= kPictureMaxSide && width * height <= kPictureMaxPixels;
}

} // namespace eng
