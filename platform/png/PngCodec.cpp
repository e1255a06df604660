/*
 * Turns bottom-up RGB pictures into PNG bytes in memory and PNG bytes back into such pictures.
 * Encoding uses libpng's low-level writer, whose C callbacks append to the output or record an
 * error and jump back into encodeRows. Decoding uses the simplified png_image calls, which report
 * failure by their return value. Neither direction makes a flipped copy: the encoder orders row
 * pointers, the decoder passes a negative stride.
 */
#include "platform/png/PngCodec.h"

#include "engine/storage/ReadFile.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace eng::png {

namespace {

// Given to libpng both as its error pointer and as its I/O pointer, so the callbacks share one
// object.
struct WriteState {
    std::vector<std::uint8_t>* out;
    char message[200];
};

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* s = static_cast<WriteState*>(png_get_io_ptr(png));
    s->out->insert(s->out->end(), data, data + length);
}

void flushNothing(png_structp) {}

void onError(png_structp png, png_const_charp message)
{
    auto* s = static_cast<WriteState*>(png_get_error_ptr(png));
    std::strncpy(s->message, message ? message : "libpng error", sizeof s->message - 1);
    // strncpy adds no terminator when the text fills its limit: a 250-character message is cut to
    // 199.
    s->message[sizeof s->message - 1] = '\0';
    // libpng does not allow an error handler to return. The jump lands at the setjmp in
    // encodeRows, which frees both structs.
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Kept apart so that nothing with a destructor lives between setjmp and a longjmp.
bool encodeRows(png_bytep* rows, int width, int height, WriteState& state)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &state, appendBytes, flushNothing);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool PngEncoder::encodePng(const RgbImage& picture, std::vector<std::uint8_t>& out, std::string& error) const
{
    const int w = picture.width, h = picture.height;
    // The row pointers below are computed from w and h alone, so this keeps them inside the
    // buffer: 2 x 2 needs exactly 12 bytes.
    if (w <= 0 || h <= 0 || picture.pixels.size() != std::size_t(w) * std::size_t(h) * 3) {
        error = "not an RGB picture of its size";
        return false;
    }
    // PNG stores rows top-down; the picture's first row is the bottom one.
    std::vector<png_bytep> rows(static_cast<std::size_t>(h));
    auto* base = const_cast<png_bytep>(picture.pixels.data());
    // With w = 4 and h = 3, row 0 points at byte 24 and row 2 at byte 0.
    for (int y = 0; y < h; ++y)
        rows[std::size_t(y)] = base + std::size_t(h - 1 - y) * std::size_t(w) * 3;
    out.clear();
    out.reserve(picture.pixels.size() / 2);
    WriteState state{&out, {}};
    if (!encodeRows(rows.data(), w, h, state)) {
        // An empty message means that the error handler never ran, as when a libpng struct could
        // not be allocated.
        error = state.message[0] ? state.message : "cannot start the PNG encoder";
        out.clear();
        return false;
    }
    return true;
}

std::optional<RgbImage> decodePng(const std::vector<std::uint8_t>& bytes, std::string& error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        error = image.message;
        return std::nullopt;
    }
    // Beginning the read gives the size from the header, so a huge picture is refused before its
    // pixels are allocated.
    if (!pictureSizeAllowed(image.width, image.height)) {
        png_image_free(&image);
        error = "the picture is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " pixels, more than is read (at most " + std::to_string(kPictureMaxSide) + " a side and " +
                std::to_string(kPictureMaxPixels / 1000000) + " million in all)";
        return std::nullopt;
    }
    // Must come before the resize: PNG_IMAGE_SIZE depends on the format, 300 bytes for 10 x 10 in
    // RGB.
    image.format = PNG_FORMAT_RGB;
    RgbImage out;
    out.width = int(image.width);
    out.height = int(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    // A negative stride fills the buffer from its last row, which makes the rows bottom-up.
    // Transparency is laid onto white, as a picture with holes looks on paper.
    const png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, out.pixels.data(), -png_int_32(PNG_IMAGE_ROW_STRIDE(image)), nullptr)) {
        error = image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

std::optional<RgbImage> readPngFile(const std::string& path, std::string& error)
{
    ReadOutcome read = readFileBounded(path, kPictureFileLimit);
    if (!read.bytes) {
        error = "cannot read " + path + ": " + read.error;
        return std::nullopt;
    }
    const std::vector<std::uint8_t> bytes(read.bytes->begin(), read.bytes->end());
    // Frees the first copy of the file before decoding allocates the pixels.
    read.bytes.reset();
    return decodePng(bytes, error);
}

} // namespace eng::png
