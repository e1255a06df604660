// Files the program reads and writes, against what may stand at their names: links (planted,
// dangling, kept with the dotfiles), FIFOs, devices, folders, endless and huge files. A read
// is bounded and never blocks; a write never goes through a link it was not meant to follow.
#include "engine/core/BackgroundWork.h"
#include "engine/core/Log.h"
#include "engine/storage/ReadFile.h"
#include "platform/desktop/DesktopConfig.h"
#include "platform/desktop/DesktopFiles.h"
#include "platform/desktop/FolderGallery.h"
#include "platform/draw/PictureDecode.h"
#include "platform/png/PngCodec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A private folder for one test, removed with everything in it when the object goes out of scope,
// even when an ASSERT returns early. Removal does not follow symbolic links, so targets outside
// the folder, such as /dev/zero, are left alone.
struct Scratch {
    fs::path dir;
    Scratch()
    {
        // mkdtemp writes the generated name over the six X characters in place, so the pattern has
        // to be a mutable string and cannot be a literal.
        std::string pattern = (fs::temp_directory_path() / "mv-hostile.XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
    }
    ~Scratch() { fs::remove_all(dir); }
};

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller's next line looks at it.
void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::string contents(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The CRC-32 that PNG chunks carry, computed bit by bit: it starts from all ones, takes the low
// bit first and is inverted at the end. A wrong sum could get the picture refused as damaged,
// before its size matters.
std::uint32_t crc32(const std::string& bytes)
{
    std::uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) {
        c ^= b;
        // 0 - (c & 1) is all ones when the bit about to be shifted out is set and zero otherwise,
        // so the polynomial is mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Most significant byte first, as PNG stores its numbers: 30000 is 0x7530 and becomes 00 00 75 30.
std::string be32(std::uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// The argument starts with the four-letter type. The length field counts the data alone, hence the
// minus 4, while the checksum covers type and data. "IEND" by itself gives length 0; fewer than
// four characters would wrap around.
std::string chunk(const std::string& typeAndData)
{
    return be32(std::uint32_t(typeAndData.size() - 4)) + typeAndData + be32(crc32(typeAndData));
}

// A PNG declaring the size, with a few bytes of pixels: what a small file can claim.
std::string pngHeader(std::uint32_t width, std::uint32_t height)
{
    // The explicit lengths matter: the header's tail and the pixel data contain zero bytes, at
    // which a string made from a bare literal would end.
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR" + be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5)) +
           chunk("IDAT" + std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) + chunk("IEND");
}

} // namespace

// Each special file stands in the table directly or behind a link, because the check has to apply
// to what the name leads to. The FIFO has no writer, so a plain blocking open would hang the test
// here instead of failing it.
TEST(HostileFilesTest, ReadsAreBoundedAndSpecialFilesRefusedWithoutBlocking)
{
    Scratch s;
    put(s.dir / "plain", "text");
    put(s.dir / "big", std::string(2000, 'x'));
    ASSERT_EQ(::mkfifo((s.dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink(s.dir / "plain", s.dir / "link");
    fs::create_symlink(s.dir / "nowhere", s.dir / "dangling");
    fs::create_symlink("/dev/zero", s.dir / "zero-link");
    fs::create_directory(s.dir / "folder");
    struct Case {
        fs::path path;
        eng::ReadFailure failure;
        const char* error; // or the text read
    };
    // /dev/null is the one device that reads successfully, as empty, while /dev/zero and
    // /dev/urandom never end and are refused. "big" holds 2000 bytes against the limit of 1024
    // used below, which the message words as 1 KiB.
    const Case cases[] = {
        {s.dir / "plain", eng::ReadFailure::None, "text"},
        {s.dir / "link", eng::ReadFailure::None, "text"},
        {"/dev/null", eng::ReadFailure::None, ""},
        {s.dir / "missing", eng::ReadFailure::Missing, "no such file"},
        {s.dir / "dangling", eng::ReadFailure::Missing, "a symbolic link to nothing"},
        {s.dir / "big", eng::ReadFailure::Refused, "larger than 1 KiB"},
        {s.dir / "fifo", eng::ReadFailure::Refused, "not a regular file (a FIFO)"},
        {"/dev/zero", eng::ReadFailure::Refused, "not a regular file (a device)"},
        {"/dev/urandom", eng::ReadFailure::Refused, "not a regular file (a device)"},
        {s.dir / "zero-link", eng::ReadFailure::Refused, "not a regular file (a device)"},
        {s.dir / "folder", eng::ReadFailure::Refused, "not a regular file (a folder)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const eng::ReadOutcome r = eng::readFileBounded(c.path.string(), 1024);
        EXPECT_EQ(r.failure, c.failure);
        if (c.failure == eng::ReadFailure::None) {
            ASSERT_TRUE(r.bytes);
            EXPECT_EQ(*r.bytes, c.error);
        } else {
            EXPECT_FALSE(r.bytes);
            EXPECT_EQ(r.error, c.error);
        }
    }

    // A pipe the program was handed is read, up to the limit, however much its writer sends.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The child writes without end, so only a reader that stops at its limit lets the test go on.
    // The child closes its own copy of the read end first; otherwise the pipe would still have a
    // reader after the parent closes its end, the child would block on a full pipe, and waitpid
    // would never return.
    const pid_t writer = ::fork();
    if (writer == 0) {
        ::close(fds[0]);
        // Three such blocks make 12288 bytes, enough to pass the limit of 10000. The child leaves
        // through _exit so that it does not run the test program's exit handlers or flush its
        // inherited buffers a second time.
        const std::string chunk(4096, 'p');
        while (::write(fds[1], chunk.data(), chunk.size()) > 0) {
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    const eng::ReadOutcome piped = eng::readFileBounded("/dev/fd/" + std::to_string(fds[0]), 10000);
    ::close(fds[0]);
    ::waitpid(writer, nullptr, 0);
    EXPECT_EQ(piped.error, "larger than 10000 bytes");
}

// The settings file may be a link into a folder of dotfiles, so both reading and writing follow it
// to an existing regular file. A link to nothing and a FIFO fail in both directions and stay as
// they were.
TEST(HostileFilesTest, TheSettingsFileIsReadAndWrittenThroughItsLinkButNeverMadeAtADanglingOne)
{
    Scratch s;
    fs::create_directory(s.dir / "dotfiles");
    put(s.dir / "dotfiles" / "config", "screen = 720x1560\n");
    fs::create_symlink(s.dir / "dotfiles" / "config", s.dir / "config");
    fs::create_symlink(s.dir / "dotfiles" / "gone", s.dir / "dangling");
    ASSERT_EQ(::mkfifo((s.dir / "fifo").c_str(), 0600), 0);

    auto read = eng::desktop::readConfig(s.dir / "config");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->error, "");
    ASSERT_EQ(read->entries.size(), 1u);
    EXPECT_EQ(read->entries[0].value, "720x1560");

    const std::string text = "screen = 64x64\n";
    // The span only views the characters of text, which therefore has to stay alive and unchanged
    // through the writes below.
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::string error;
    // Following a link has to be asked for with FollowToFile. The new contents must land in the
    // target's place: a rename onto the link's own name would turn it into a regular file and
    // leave the dotfile stale.
    ASSERT_TRUE(eng::desktop::writeFileAtomically((s.dir / "config").string(), bytes, error, eng::desktop::Links::FollowToFile)) << error;
    EXPECT_TRUE(fs::is_symlink(s.dir / "config")) << "the link stays";
    EXPECT_EQ(contents(s.dir / "dotfiles" / "config"), text);

    struct Case {
        const char* name;
        std::string readError;
    };
    const Case cases[] = {
        {"dangling", s.dir.string() + "/dangling: cannot read the settings file: a symbolic link to nothing"},
        {"fifo", s.dir.string() + "/fifo: cannot read the settings file: not a regular file (a FIFO)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bad = eng::desktop::readConfig(s.dir / c.name);
        // A file that cannot be read still yields a result, with the reason in its error field, so
        // callers have to look at that field and not only at whether a result came back.
        ASSERT_TRUE(bad);
        EXPECT_EQ(bad->error, c.readError);
        EXPECT_FALSE(eng::desktop::writeFileAtomically((s.dir / c.name).string(), bytes, error, eng::desktop::Links::FollowToFile));
    }
    EXPECT_FALSE(fs::exists(s.dir / "dotfiles" / "gone")) << "no file is made where a dangling link points";
    EXPECT_TRUE(fs::is_symlink(s.dir / "dangling"));
    EXPECT_TRUE(fs::is_fifo(s.dir / "fifo"));
}

// openForWriting hands back an open descriptor that the caller closes, or a negative number with
// the reason in error. Links are refused here even when they lead to a regular file, unlike the
// settings file's write.
TEST(HostileFilesTest, AFileWrittenAsItGoesIsANewOrRegularFileOnly)
{
    Scratch s;
    put(s.dir / "target", "keep");
    put(s.dir / "old", "old contents");
    fs::create_symlink(s.dir / "target", s.dir / "link");
    fs::create_symlink(s.dir / "made-by-link", s.dir / "dangling");
    ASSERT_EQ(::mkfifo((s.dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(s.dir / "folder");
    struct Case {
        fs::path path;
        const char* error; // empty: opened
    };
    const Case cases[] = {
        {s.dir / "new", ""},
        {s.dir / "old", ""},
        {s.dir / "link", "not a regular file (a symbolic link)"},
        {s.dir / "dangling", "not a regular file (a symbolic link)"},
        {s.dir / "fifo", "not a regular file (a FIFO)"},
        {s.dir / "folder", "not a regular file (a folder)"},
        {"/dev/null", "not a regular file (a device)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        const int fd = eng::desktop::openForWriting(c.path.string(), error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(fd >= 0, std::string(c.error).empty());
        if (fd >= 0) {
            // Three bytes over "old contents" would read "new contents" if the file were not
            // emptied on opening, so the comparison below catches a missing truncation.
            EXPECT_EQ(::write(fd, "new", 3), 3);
            ::close(fd);
            EXPECT_EQ(contents(c.path), "new") << "an old file is cut to what is written";
        }
    }
    EXPECT_EQ(contents(s.dir / "target"), "keep");
    EXPECT_FALSE(fs::exists(s.dir / "made-by-link"));
}

TEST(HostileFilesTest, AnAlbumThatIsALinkGetsNoPicture)
{
    Scratch s;
    fs::create_directories(s.dir / "pictures");
    fs::create_directories(s.dir / "outside");
    fs::create_directory_symlink(s.dir / "outside", s.dir / "pictures" / "Moonvale AR");
    eng::Log log;
    std::vector<std::string> lines;
    log.addListener([&](std::string_view l) { lines.emplace_back(l); });
    eng::png::PngEncoder png;
    eng::BackgroundWork background;
    eng::desktop::FolderGallery gallery(s.dir / "pictures", png, background, log);
    eng::RgbImage picture;
    picture.width = picture.height = 2;
    // Two by two pixels of three bytes each make the 12 bytes.
    picture.pixels.assign(12, 200);
    EXPECT_EQ(gallery.saveImage(picture, "Moonvale AR", "shot_{0}.png"), eng::GalleryPermission::Denied);
    // Anything queued in spite of the refusal is run to its end first. Without this, the outside
    // folder could look empty merely because a write had not happened yet.
    background.waitIdle();
    background.deliverFinished();
    EXPECT_TRUE(fs::is_empty(s.dir / "outside"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Gallery: cannot save to the album Moonvale AR: it is a symbolic link, and pictures are not saved through one");
}

TEST(HostileFilesTest, APictureIsMeasuredBeforeItsPixelsAreMade)
{
    Scratch s;
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
        const char* drawError; // the drawing's decoder's
    };
    // The first picture breaks the limit on a side. The second keeps each side within 16384, but
    // 16384 x 8192 is about 134 million pixels, so only the limit on the total catches it. Both
    // files are tiny; the size is just what their header claims.
    const Case cases[] = {
        {"huge.png", pngHeader(30000, 30000), "the picture is 30000 x 30000 pixels, more than is read (at most 16384 a side and 67 million in all)",
         "too large"},
        {"wide.png", pngHeader(16384, 8192), "the picture is 16384 x 8192 pixels, more than is read (at most 16384 a side and 67 million in all)",
         "the picture is 16384 x 8192 pixels, more than is read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(s.dir / c.name, c.bytes);
        std::string error;
        EXPECT_FALSE(eng::png::readPngFile((s.dir / c.name).string(), error));
        EXPECT_EQ(error, c.error);
        // The drawing's decoder, which reads the scene's pictures, measures them too.
        const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        // The same bytes go to the second decoder from memory. Its wording differs, so the table
        // holds a separate message for it.
        EXPECT_EQ(eng::draw::decodePicture(bytes, error), nullptr);
        EXPECT_EQ(error, c.drawError);
    }
    std::string error;
    // An endless device has no header to measure, so it has to be turned away as a file, before
    // any decoding.
    EXPECT_FALSE(eng::png::readPngFile("/dev/zero", error));
    EXPECT_EQ(error, "cannot read /dev/zero: not a regular file (a device)");
}
