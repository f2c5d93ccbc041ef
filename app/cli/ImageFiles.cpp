/*
 * Picks a codec from the file name's extension and moves pictures between files and Image.
 * loadImage and saveImage settle the format first, then go through decodeImage and encodeImage,
 * which work on bytes in memory alone. PAM takes the program's own codec both ways on every build;
 * PNG is written by its own encoder too, but read through OpenImageIO where that is compiled in.
 */
#include "app/cli/ImageFiles.h"

#include "app/cli/AtomicFile.h"
#include "app/cli/BuiltinCodec.h"
#include "app/cli/CliError.h"
#include "app/cli/PngEncoder.h"
#include "app/cli/Text.h"
#if defined(VELUMO_HAVE_OIIO)
#include "app/cli/OiioCodec.h"
#endif

namespace velumo::cli {

#if defined(VELUMO_HAVE_OIIO)
namespace {

// Both spellings that imageFormatOf accepts for TIFF and for JPEG come out as one name here,
// without the dot.
const char *oiioExtension(ImageFormat format) {
    switch (format) {
        case ImageFormat::Png:
            return "png";
        case ImageFormat::Tiff:
            return "tif";
        case ImageFormat::Exr:
            return "exr";
        case ImageFormat::Jpeg:
            return "jpg";
        case ImageFormat::Pam:
            return "pam";
    }
    return "";
}

}  // namespace
#endif

std::optional<ImageFormat> imageFormatOf(const std::filesystem::path &path) {
    // extension() keeps the dot and looks at the last one only: a.tar.PNG is Png, while a file
    // named just .png has no extension and gives nullopt.
    const std::string extension = lowercase(path.extension().string());
    if (extension == ".png") return ImageFormat::Png;
    if (extension == ".tif" || extension == ".tiff") return ImageFormat::Tiff;
    if (extension == ".exr") return ImageFormat::Exr;
    if (extension == ".jpg" || extension == ".jpeg") return ImageFormat::Jpeg;
    if (extension == ".pam") return ImageFormat::Pam;
    return std::nullopt;
}

std::optional<std::string> cannotWrite(ImageFormat format) {
#if defined(VELUMO_HAVE_OIIO)
    (void)format;
    return std::nullopt;
#else
    if (format == ImageFormat::Png || format == ImageFormat::Pam) return std::nullopt;
    return std::string("this build of velumo writes only .png and .pam images (no OpenImageIO)");
#endif
}

Image decodeImage(std::span<const std::byte> bytes, ImageFormat format, const std::string &source) {
    if (bytes.empty()) failInput(source + ": the file is empty");
    if (format == ImageFormat::Pam) return decodePam(bytes, source);
#if defined(VELUMO_HAVE_OIIO)
    return oiioDecode(bytes, oiioExtension(format), source);
#else
    if (format == ImageFormat::Png) return decodePng(bytes, source);
    failInput(source + ": this build of velumo reads only .png and .pam images (no OpenImageIO)");
#endif
}

std::vector<std::byte> encodeImage(const Image &image, ImageFormat format, int bits) {
    if (format == ImageFormat::Pam) return encodePam(image, bits);
    // Ours on every build: it writes a frame in a fraction of the time libpng takes.
    if (format == ImageFormat::Png) return encodePng(image, bits);
#if defined(VELUMO_HAVE_OIIO)
    return oiioEncode(image, oiioExtension(format), bits);
#else
    // cannotWrite has a message here, because Png and Pam, the two formats it accepts in this
    // build, have returned above; another format it accepts would need its own branch before this
    // line.
    failOutput(*cannotWrite(format));
#endif
}

Image loadImage(const std::filesystem::path &path) {
    auto format = imageFormatOf(path);
    if (!format)
        failInput(path.string() + ": unknown image type (use .png, .tif, .exr, .jpg or .pam)");
    // decodeImage gets a view of this string, so it must stay alive until that call returns.
    const std::string bytes = readWholeFile(path, "image");
    return decodeImage(std::as_bytes(std::span(bytes.data(), bytes.size())), *format,
                       path.string());
}

void saveImage(const std::filesystem::path &path, const Image &image, int bits) {
    auto format = imageFormatOf(path);
    if (!format)
        failUsage(path.string() + ": unknown image type (use .png, .tif, .exr, .jpg or .pam)");
    // Encoding is complete before the write begins, so an encoder that throws leaves the target
    // file as it was.
    writeFileAtomically(path, encodeImage(image, *format, bits));
}

}  // namespace velumo::cli
