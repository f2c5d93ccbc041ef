// The PNG writer of our own: its deflate streams, inflated by zlib, and its files, read back by
// our reader and, on the native build, by OpenImageIO (libpng), which check every checksum.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include <zlib.h>

#include "app/cli/BuiltinCodec.h"
#include "app/cli/Deflate.h"
#include "app/cli/ImageFiles.h"
#include "app/cli/PngEncoder.h"
#include "app/cli/WorldPixels.h"

using namespace velumo;
using namespace velumo::cli;

namespace {

// zlib's reading of a stream, which checks its Adler-32 too; nothing when it is not exactly
// `size` bytes of a valid stream.
std::optional<std::vector<std::uint8_t>> zlibInflate(const std::vector<std::uint8_t> &stream,
                                                     size_t size) {
    std::vector<std::uint8_t> out(size + 1);
    uLongf length = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &length, stream.data(), static_cast<uLong>(stream.size())) != Z_OK ||
        length != size)
        return std::nullopt;
    out.resize(length);
    return out;
}

// Pictures that lead the deflater down each of its paths: noise (literals only, several blocks
// at 16 bits), long runs of one value across block ends, pixels that repeat, odd widths.
enum class Content { Noise, ClearWithPatch, RepeatedPixel, Ramp };

Image picture(int width, int height, Content content) {
    Image image(width, height);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto p = image.pixel(x, y);
            for (int k = 0; k < 4; ++k) {
                switch (content) {
                    case Content::Noise:
                        p[k] = static_cast<std::uint16_t>(random());
                        break;
                    case Content::ClearWithPatch:
                        p[k] = x > width / 3 && x < width / 2 && y > height / 4 ? 40000 : 0;
                        break;
                    case Content::RepeatedPixel:
                        p[k] = static_cast<std::uint16_t>(k * 12345 + (y / 3) * 257);
                        break;
                    case Content::Ramp:
                        p[k] = static_cast<std::uint16_t>((x * 37 + y * 11 + k) * 97);
                        break;
                }
            }
        }
    return image;
}

std::vector<std::uint16_t> to8Bits(const Image &image) {
    std::vector<std::uint16_t> out;
    for (std::uint16_t v : image.rgba) out.push_back(from8(to8(v)));
    return out;
}

}  // namespace

TEST(Deflate, EveryStreamInflatesToItsInput) {
    std::mt19937 random(3);
    struct Case {
        const char *name;
        std::vector<std::uint8_t> data;
        size_t pixelBytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, 4});
    cases.push_back({"one byte", {42}, 4});
    cases.push_back({"zeros across blocks", std::vector<std::uint8_t>(700000, 0), 4});
    std::vector<std::uint8_t> noise(600000), pixels(300000), mixed(400000);
    for (auto &v : noise) v = static_cast<std::uint8_t>(random());
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 8 * 31);
    for (size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = random() % 4 == 0 ? static_cast<std::uint8_t>(random() % 3) : 0;
    cases.push_back({"noise", noise, 4});
    cases.push_back({"sixteen-bit pixels", pixels, 8});
    cases.push_back({"runs and repeats far apart", pixels, 3000});
    cases.push_back({"few values", mixed, 4});
    for (const Case &c : cases) {
        const std::vector<std::uint8_t> stream = deflateZlib(c.data, c.pixelBytes);
        const auto back = zlibInflate(stream, c.data.size());
        ASSERT_TRUE(back) << c.name;
        EXPECT_EQ(*back, c.data) << c.name;
        // Compressible input must shrink; noise may grow by little more than its block headers.
        if (std::string_view(c.name) == "noise") {
            EXPECT_LT(stream.size(), c.data.size() * 101 / 100) << c.name;
        } else if (c.data.size() > 1000) {
            EXPECT_LT(stream.size(), c.data.size() / 4) << c.name;
        }
    }
}

// Parts of any size, shorter than the pixel distance too: matches reach back into earlier parts.
TEST(Deflate, AStreamGivenInPartsInflatesToTheirWhole) {
    std::mt19937 random(11);
    std::vector<std::uint8_t> data(200000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = i % 1000 < 600 ? 0 : static_cast<std::uint8_t>(i % 8 * 31 + random() % 2);
    for (size_t pixelBytes : {4u, 8u}) {
        Deflater deflater(pixelBytes);
        for (size_t at = 0; at < data.size();) {
            const size_t n =
                std::min<size_t>(data.size() - at, 1 + random() % (at < 100 ? 3 : 5000));
            deflater.add(std::span(data).subspan(at, n), at + n == data.size());
            at += n;
        }
        const auto back = zlibInflate(deflater.finish(), data.size());
        ASSERT_TRUE(back) << pixelBytes;
        EXPECT_EQ(*back, data) << pixelBytes;
    }
}

TEST(PngWriter, FilesReadBackExactlyAtBothDepths) {
    for (Content content :
         {Content::Noise, Content::ClearWithPatch, Content::RepeatedPixel, Content::Ramp}) {
        for (auto [width, height] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{300, 260}}) {
            const Image image = picture(width, height, content);
            const std::string what = std::to_string(int(content)) + " at " + std::to_string(width) +
                                     "x" + std::to_string(height);
            const auto sixteen = encodePng(image, 16), eight = encodePng(image, 8);
            EXPECT_EQ(decodePng(sixteen, "a.png").rgba, image.rgba) << what;
            EXPECT_EQ(decodePng(eight, "a.png").rgba, to8Bits(image)) << what;
#if defined(VELUMO_HAVE_OIIO)
            EXPECT_EQ(decodeImage(sixteen, ImageFormat::Png, "a.png").rgba, image.rgba) << what;
            EXPECT_EQ(decodeImage(eight, ImageFormat::Png, "a.png").rgba, to8Bits(image)) << what;
#endif
        }
    }
}

TEST(PngWriter, WorldRowsAreTheValuesOfTheWorldsPicture) {
    for (BitDepth depth : {BitDepth::Eight, BitDepth::Sixteen}) {
        World world(9, 4, depth);  // nine pixels: the wide copies and the rest of a row
        imageToWorld(picture(9, 4, Content::Noise), world);
        if (depth == BitDepth::Sixteen) world.pixel16(8, 3) = PF_Pixel16{32768, 0, 1, 32767};
        const int bits = depth == BitDepth::Sixteen ? 16 : 8;
        const auto png = encodePng(
            9, 4, bits, [&](int y, std::span<std::uint8_t> row) { worldRowToPng(world, y, row); });
        const Image expected = worldToImage(world);
        EXPECT_EQ(decodePng(png, "w.png").rgba, expected.rgba) << bits;
#if defined(VELUMO_HAVE_OIIO)
        EXPECT_EQ(decodeImage(png, ImageFormat::Png, "w.png").rgba, expected.rgba) << bits;
#endif
    }
}
