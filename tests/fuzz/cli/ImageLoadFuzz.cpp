// Damaged image files: every byte string must decode to a picture of a sane size or end in a
// CliError. The first byte picks the reader, as a file's extension would.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/cli/CliError.h"
#include "app/cli/ImageFiles.h"

using namespace velumo::cli;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    static const ImageFormat formats[] = {ImageFormat::Pam, ImageFormat::Png, ImageFormat::Tiff,
                                          ImageFormat::Exr, ImageFormat::Jpeg};
    const ImageFormat format = formats[data[0] % 5];
    const auto bytes = std::as_bytes(std::span(data + 1, size - 1));
    try {
        const Image image = decodeImage(bytes, format, "fuzz");
        if (image.width < 1 || image.height < 1 ||
            static_cast<long long>(image.width) * image.height > kMaxImagePixels ||
            image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4)
            std::abort();
    } catch (const CliError &) {
    }
    return 0;
}
