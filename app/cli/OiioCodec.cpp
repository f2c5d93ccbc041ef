#include "app/cli/OiioCodec.h"

#include <Imath/half.h>
#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <array>
#include <cmath>

#include "app/cli/CliError.h"
#include "app/cli/ExrHeader.h"
#include "app/cli/ImageBudget.h"
#include "app/cli/SrgbCurve.h"

namespace velumo::cli {

namespace {

// One frame is encoded at a time on the writer thread while the rasteriser keeps every core busy;
// OpenImageIO's own pool would only fight it for them.
void limitOiioThreads() {
    static const bool done = [] {
        OIIO::attribute("threads", 1);
        OIIO::attribute("exr_threads", 1);
        return true;
    }();
    (void)done;
}

// OpenEXR holds linear light in half floats: every 16-bit sample and every half has one entry,
// so a frame converts at the speed of a table look-up.
using SampleTable = std::array<std::uint16_t, 65536>;

const SampleTable &encodedToHalf() {
    static const SampleTable table = [] {
        SampleTable t{};
        for (unsigned v = 0; v < t.size(); ++v) t[v] = Imath::half(srgbToLinear(v / 65535.0f)).bits();
        return t;
    }();
    return table;
}

const SampleTable &halfToEncoded() {
    static const SampleTable table = [] {
        SampleTable t{};
        for (unsigned bits = 0; bits < t.size(); ++bits) {
            Imath::half h;
            h.setBits(static_cast<std::uint16_t>(bits));
            t[bits] = static_cast<std::uint16_t>(std::lround(linearToSrgb(float(h)) * 65535.0f));
        }
        return t;
    }();
    return table;
}

// Alpha is coverage, not light: it keeps its value, within 0..1.
std::uint16_t halfToUnit16(std::uint16_t bits) {
    Imath::half h;
    h.setBits(bits);
    const float v = h;
    return static_cast<std::uint16_t>(!(v > 0) ? 0 : v >= 1 ? 65535 : std::lround(v * 65535.0f));
}

std::uint16_t unit16ToHalf(std::uint16_t v) {
    return Imath::half(v / 65535.0f).bits();
}

}  // namespace

Image oiioDecode(std::span<const std::byte> bytes, const std::string &extension,
                 const std::string &source) {
    limitOiioThreads();
    // The library reads a file by what it holds, whatever its name says.
    if (looksLikeExr(bytes)) checkExrHeaders(bytes, source);
    OIIO::Filesystem::IOMemReader reader(const_cast<std::byte *>(bytes.data()), bytes.size());
    void *proxy = &reader;
    OIIO::ImageSpec config;
    config.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &proxy);
    // Values as the file holds them: no premultiplication by alpha on the way in.
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto input = OIIO::ImageInput::open("input." + extension, &config);
    if (!input) failInput(source + ": not a readable image (" + OIIO::geterror() + ")");
    const OIIO::ImageSpec &layout = input->spec();
    checkImageSize(layout.width, layout.height, source, bytes.size());
    if (layout.nchannels < 1 || layout.nchannels > 64)
        failInput(source + ": " + std::to_string(layout.nchannels) + " channels are not usable");
    const int channels = layout.nchannels;
    const bool linear = extension == "exr";
    std::vector<std::uint16_t> samples(static_cast<size_t>(layout.width) * layout.height *
                                       channels);
    // A reader may fill what a cut file lacks and still answer true; its error says so.
    if (!input->read_image(0, 0, 0, channels,
                           linear ? OIIO::TypeDesc::HALF : OIIO::TypeDesc::UINT16, samples.data()) ||
        input->has_error())
        failInput(source + ": the image data is damaged or cut short (" + input->geterror() + ")");
    Image image(layout.width, layout.height);
    const size_t count = static_cast<size_t>(layout.width) * layout.height;
    // Gray, gray and alpha, colour, colour and alpha; extra channels are ignored.
    const int alphaChannel = layout.alpha_channel >= 0 ? layout.alpha_channel
                                                       : (channels == 2   ? 1
                                                          : channels >= 4 ? 3
                                                                          : -1);
    for (size_t p = 0; p < count; ++p) {
        const std::uint16_t *s = &samples[p * channels];
        std::uint16_t *o = &image.rgba[p * 4];
        if (channels < 3) {
            o[0] = o[1] = o[2] = s[0];
        } else {
            o[0] = s[0];
            o[1] = s[1];
            o[2] = s[2];
        }
        o[3] = alphaChannel >= 0 && alphaChannel < channels ? s[alphaChannel] : 65535;
        if (linear) {
            const SampleTable &encode = halfToEncoded();
            for (int c = 0; c < 3; ++c) o[c] = encode[o[c]];
            o[3] = alphaChannel >= 0 && alphaChannel < channels ? halfToUnit16(o[3]) : 65535;
        }
    }
    return image;
}

std::vector<std::byte> oiioEncode(const Image &image, const std::string &extension, int bits) {
    limitOiioThreads();
    auto output = OIIO::ImageOutput::create(extension);
    if (!output) failOutput("no writer for ." + extension + " images (" + OIIO::geterror() + ")");
    OIIO::TypeDesc format = extension == "exr"                ? OIIO::TypeDesc::HALF
                            : extension == "jpg" || bits == 8 ? OIIO::TypeDesc::UINT8
                                                              : OIIO::TypeDesc::UINT16;
    // JPEG has no alpha channel.
    const int channels = extension == "jpg" ? 3 : 4;
    OIIO::ImageSpec layout(image.width, image.height, channels, format);
    if (channels == 4) layout.alpha_channel = 3;
    // Our pictures are straight colour; without this the writer would divide by alpha.
    layout.attribute("oiio:UnassociatedAlpha", 1);
    if (extension == "jpg") layout.attribute("CompressionQuality", 95);
    if (extension == "exr") layout.attribute("compression", "zip");
    // Frames are written while the next ones render: a fast deflate level keeps the writer ahead
    // for a few per cent of file size.
    if (extension == "tif") {
        layout.attribute("compression", "zip");
        layout.attribute("tiff:zipquality", 2);
    }
    std::vector<unsigned char> bytes;
    OIIO::Filesystem::IOVecOutput writer(bytes);
    void *proxy = &writer;
    layout.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &proxy);
    const OIIO::stride_t pixelStride = 4 * sizeof(std::uint16_t);
    // 8-bit files get 8-bit data: OpenImageIO would otherwise convert through float.
    std::vector<std::uint8_t> narrow;
    if (format == OIIO::TypeDesc::UINT8) {
        narrow.resize(image.rgba.size());
        narrowTo8(image.rgba, narrow);
    }
    std::vector<std::uint16_t> halves;
    if (format == OIIO::TypeDesc::HALF) {
        const SampleTable &linear = encodedToHalf();
        halves.resize(image.rgba.size());
        for (size_t i = 0; i < halves.size(); i += 4) {
            for (size_t c = 0; c < 3; ++c) halves[i + c] = linear[image.rgba[i + c]];
            halves[i + 3] = unit16ToHalf(image.rgba[i + 3]);
        }
    }
    bool ok = output->open("output." + extension, layout) &&
              (!halves.empty()   ? output->write_image(OIIO::TypeDesc::HALF, halves.data(), pixelStride)
               : narrow.empty() ? output->write_image(OIIO::TypeDesc::UINT16, image.rgba.data(), pixelStride)
                                : output->write_image(OIIO::TypeDesc::UINT8, narrow.data(), 4)) &&
              output->close();
    if (!ok) failOutput("cannot encode the ." + extension + " image: " + output->geterror());
    const auto *first = reinterpret_cast<const std::byte *>(bytes.data());
    return std::vector<std::byte>(first, first + bytes.size());
}

}  // namespace velumo::cli
