/*
 * Writes and reads Image buffers as PNG through libpng's simplified API, as 8-bit red, green,
 * blue, alpha pixels in tightly packed rows.
 */
#include "PngFile.h"

#include <png.h>

namespace compare {

bool writePng(const std::filesystem::path &path, const Image &image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGBA;
    // These files are looked at, not archived; a frame is 8 MB raw.
    png.flags = PNG_IMAGE_FLAG_FAST;
    return png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
}

std::optional<Image> readPng(const std::filesystem::path &path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
    // Beginning the read sets format from the file; overwriting it makes libpng convert whatever
    // the file holds to four bytes per pixel, the size Image allocates.
    png.format = PNG_FORMAT_RGBA;
    Image image(int(png.width), int(png.height));
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    return image;
}

}  // namespace compare
