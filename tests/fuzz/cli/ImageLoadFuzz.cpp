// Damaged image files: every byte string must decode to a picture within the decoding budget or
// end in a CliError. The first byte picks the reader, as a file's extension would.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/cli/BuiltinCodec.h"
#include "app/cli/CliError.h"
#include "app/cli/ImageBudget.h"
#include "app/cli/ImageFiles.h"

using namespace velumo::cli;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    static const ImageFormat formats[] = {ImageFormat::Pam, ImageFormat::Png, ImageFormat::Tiff,
                                          ImageFormat::Exr, ImageFormat::Jpeg};
    const auto bytes = std::as_bytes(std::span(data + 1, size - 1));
    try {
        // Selector 5 is our own PNG reader, which the Windows build uses in place of the library.
        const Image image = data[0] % 6 == 5 ? decodePng(bytes, "fuzz")
                                             : decodeImage(bytes, formats[data[0] % 6], "fuzz");
        if (image.width < 1 || image.height < 1 ||
            static_cast<std::uint64_t>(image.width) * image.height * 8 > kMaxDecodedImageBytes ||
            image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4)
            std::abort();
    } catch (const CliError &) {
    }
    return 0;
}

// OpenImageIO's PNG reader leaks its error text when libpng jumps out of a damaged file; that
// one leak is theirs and is set aside, by a full stack so the match is exact. Every other leak
// still fails the run.
extern "C" const char *__asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
extern "C" const char *__lsan_default_suppressions() {
    return "leak:OpenImageIO_v2_4::PNGInput::PngReadCallback\n";
}
