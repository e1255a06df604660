#include "engine/storage/ReadFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace eng {

namespace fs = std::filesystem;

namespace {

const char* kindName(fs::file_type t)
{
    switch (t) {
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::directory: return "a folder";
    case fs::file_type::character:
    case fs::file_type::block: return "a device";
    case fs::file_type::socket: return "a socket";
    default: return "not a file";
    }
}

} // namespace

std::string sizeText(std::size_t bytes)
{
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

std::string readableKind(const std::string& path)
{
    // Follows links one at a time, so that /dev/stdin -> /proc/self/fd/0 -> pipe:[N] is
    // seen as the pipe it ends in (the kernel's name for an anonymous pipe is no path).
    fs::path p = path;
    std::error_code ec;
    for (int hops = 0; hops < 40; ++hops) {
        const fs::file_status st = fs::symlink_status(p, ec);
        if (ec)
            return {}; // missing or unreadable: the open says why
        if (st.type() != fs::file_type::symlink) {
            // /dev/null reads as empty at once: `--config /dev/null` is the common way to say
            // "no settings".
            if (st.type() == fs::file_type::regular || p == "/dev/null")
                return {};
            return std::string("not a regular file (") + kindName(st.type()) + ")";
        }
        const fs::path target = fs::read_symlink(p, ec);
        if (ec)
            return {};
        if (target.native().starts_with("pipe:"))
            return {};
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return "too many levels of symbolic links";
}

ReadOutcome readFileBounded(const std::string& path, std::size_t limit)
{
    ReadOutcome out;
    auto fail = [&](ReadFailure f, std::string why) {
        out.failure = f;
        out.error = std::move(why);
        return out;
    };
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec)))
        return fail(ReadFailure::Missing, "no such file");
    if (!fs::exists(path, ec))
        return fail(ReadFailure::Missing, "a symbolic link to nothing");
    if (std::string why = readableKind(path); !why.empty())
        return fail(ReadFailure::Refused, std::move(why));
    const auto size = fs::file_size(path, ec);
    if (!ec && size > limit)
        return fail(ReadFailure::Refused, "larger than " + sizeText(limit));
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(ReadFailure::Refused, errno ? std::strerror(errno) : "cannot be opened");
    // Read in pieces up to one byte past the limit: a file that grows, a pipe or a file of
    // the kernel's (size 0 until read) is bounded as well.
    std::string bytes;
    char buffer[65536];
    while (bytes.size() <= limit) {
        in.read(buffer, sizeof buffer);
        bytes.append(buffer, std::size_t(in.gcount()));
        if (!in)
            break;
    }
    if (bytes.size() > limit)
        return fail(ReadFailure::Refused, "larger than " + sizeText(limit));
    if (in.bad())
        return fail(ReadFailure::Refused, "cannot be read");
    out.bytes = std::move(bytes);
    return out;
}

} // namespace eng
