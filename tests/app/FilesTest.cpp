// The file side of velumo: JSON, our own image formats, frame names and files that appear only
// when complete.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "app/cli/AtomicFile.h"
#include "app/cli/BuiltinCodec.h"
#include "app/cli/CliError.h"
#include "app/cli/FramePattern.h"
#include "app/cli/ImageFiles.h"
#include "app/cli/JsonText.h"
#include "app/cli/PngEncoder.h"
#include "app/cli/Progress.h"
#include "app/cli/WorldPixels.h"
#include "tests/app/support/RunVelumo.h"

#if defined(VELUMO_HAVE_OIIO)
#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#endif

using namespace velumo::cli;
using ::testing::HasSubstr;
using velumo::test::ScratchFolder;

namespace {

// The length comes from the view, not from a terminator, so text with zero bytes inside is copied
// whole. The bytes are copied into a vector of their own, so the result outlives a temporary
// passed in.
std::vector<std::byte> bytesOf(std::string_view text) {
    auto span = std::as_bytes(std::span(text.data(), text.size()));
    return {span.begin(), span.end()};
}

// Gives each channel its own pattern, so that swapped channels, rows or columns change the image.
// Red runs from 0 to 65535 across a row and green does so down a column; the `max(1, ...)` avoids
// a division by zero when a side is one pixel long.
Image gradient(int w, int h) {
    Image image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto p = image.pixel(x, y);
            p[0] = static_cast<std::uint16_t>(x * 65535 / std::max(1, w - 1));
            p[1] = static_cast<std::uint16_t>(y * 65535 / std::max(1, h - 1));
            // Only the low 16 bits are kept: pixel (0,1) gives 104729 - 65536 = 39193, pixel (1,0)
            // gives 7919. Both bytes of a sample therefore vary, which a smooth ramp would show
            // less well.
            p[2] = static_cast<std::uint16_t>((x * 7919 + y * 104729) & 0xFFFF);
            // Alpha drops by 100 per column and stays positive up to column 655; the widest image
            // used here, 300 pixels, ends at 35635.
            p[3] = static_cast<std::uint16_t>(65535 - x * 100);
        }
    return image;
}

// Returns the message of the refusal and checks its exit status on the way. When nothing is
// thrown, the placeholder text fails the caller's substring match and shows up in the test output.
// An exception of another type is not caught and fails the test by itself.
std::string inputErrorOf(std::span<const std::byte> bytes) {
    try {
        decodePam(bytes, "bad.pam");
    } catch (const CliError &error) {
        EXPECT_EQ(error.status(), ExitStatus::Input);
        return error.what();
    }
    return "(no error)";
}

}  // namespace

TEST(Json, ReadsWhatItWritesInOurLayoutAndRefusesWhatIsNotJson) {
    auto parsed = parseJson(
        R"({"a": [1, -2.5e3, true, null], "b\u00e9\ud83d\ude00": "x\ny", "c": {}, "d": [[0.1]]})");
    ASSERT_TRUE(std::holds_alternative<Json>(parsed));
    const Json &value = std::get<Json>(parsed);
    EXPECT_EQ(value["a"][1].get<double>(), -2500);
    EXPECT_EQ(value.items().begin().key(), "a") << "members keep their order";
    const std::string written = writeJson(value);
    // Fixes the layout: a list of plain values stays on one line, a list holding a list is broken
    // up, and an empty object is `{}`. The escapes come back as UTF-8, with the surrogate pair
    // d83d de00 joined into one four-byte character, while the newline is escaped again.
    EXPECT_EQ(written,
              "{\n  \"a\": [1, -2500, true, null],\n  \"b\xc3\xa9\xf0\x9f\x98\x80\": \"x\\ny\",\n"
              "  \"c\": {},\n  \"d\": [\n    [0.1]\n  ]\n}\n");
    auto again = parseJson(written);
    ASSERT_TRUE(std::holds_alternative<Json>(again));
    // Writing what was just read back must change nothing, so a file does not drift when it is
    // loaded and saved repeatedly.
    EXPECT_EQ(writeJson(std::get<Json>(again)), written);

    for (const char *bad : {"", "{", "[1,]", "{\"a\" 1}", "01", "1.", "\"\\x\"", "\"a", "[1] 2",
                            "\"\\ud800\"", "{\"a\":1,}"})
        EXPECT_TRUE(std::holds_alternative<JsonParseError>(parseJson(bad))) << bad;
    // Where each refusal points: the first character of the token that goes wrong.
    struct Place {
        std::string text;
        int line, column;
        const char *says;
    } places[] = {
        {"{\"a\": tru}", 1, 10, "invalid literal"},
        {"{\n  \"a\": 1,\n  }", 3, 3, "object key"},
        {"[1,\n 1e999]", 2, 6, "number overflow"},
        {"{\"a\": 1, \"a\": 2}", 1, 10, "\"a\" given twice"},
        {std::string(64, '[') + "\n  [[" + std::string(66, ']'), 2, 4, "nested too deeply"},
    };
    for (const Place &place : places) {
        auto result = parseJson(place.text);
        // An ASSERT rather than an EXPECT, because `std::get` below would throw if the text had
        // been accepted.
        ASSERT_TRUE(std::holds_alternative<JsonParseError>(result)) << place.text;
        const JsonParseError &error = std::get<JsonParseError>(result);
        EXPECT_EQ(error.line, place.line) << place.text;
        EXPECT_EQ(error.column, place.column) << place.text;
        EXPECT_THAT(error.message, HasSubstr(place.says)) << place.text;
    }
    // The counterpart to the nesting refusal above: 60 levels must still be accepted.
    EXPECT_TRUE(
        std::holds_alternative<Json>(parseJson(std::string(60, '[') + std::string(60, ']'))));
}

TEST(BuiltinImages, PamKeepsEveryValueAtBothDepths) {
    const Image image = gradient(7, 5);
    const Image sixteen = decodePam(encodePam(image, 16), "a.pam");
    EXPECT_EQ(sixteen.rgba, image.rgba);
    const Image eight = decodePam(encodePam(image, 8), "a.pam");
    // The loop indexes both images by the same `i`, so a size mismatch has to end the test here.
    ASSERT_EQ(eight.rgba.size(), image.rgba.size());
    for (size_t i = 0; i < image.rgba.size(); ++i)
        EXPECT_EQ(eight.rgba[i], from8(to8(image.rgba[i])));
    // Gray and colour files without alpha are opaque.
    const Image gray =
        decodePam(bytesOf(std::string_view(
                      "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n\x00\xff", 48)),
                  "g.pam");
    // The explicit length of 48 is 46 header bytes plus two pixels; without it the view would end
    // at the zero byte that is the first pixel. Gray 0 becomes 0, 0, 0 and gray 255 becomes 65535
    // three times, each followed by alpha 65535.
    EXPECT_EQ(gray.rgba, (std::vector<std::uint16_t>{0, 0, 0, 65535, 65535, 65535, 65535, 65535}));
}

// The 8-bit conversions of every frame against their one-value definitions: every 16-bit value,
// runs that start and end anywhere, and rows whose width leaves every remainder.
TEST(ImageConversions, EightBitPathsAgreeWithTo8AndFrom8) {
    std::vector<std::uint16_t> all(65536 + 3);
    // 40503 is odd, so the first 65536 products, cut to 16 bits, hit every value exactly once, in
    // scattered order: 0, 40503, 15470 and so on.
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint16_t>(i * 40503u);
    for (size_t offset = 0; offset < 3; ++offset) {
        const std::span<const std::uint16_t> in(all.data() + offset, 65536 - offset);
        std::vector<std::uint8_t> out(in.size());
        narrowTo8(in, out);
        // Mismatches are counted instead of checked one by one, so a broken conversion reports one
        // failure and not thousands.
        size_t wrong = 0;
        for (size_t i = 0; i < in.size(); ++i) wrong += out[i] != to8(in[i]);
        EXPECT_EQ(wrong, 0u) << "offset " << offset;
    }
    for (int width : {1, 3, 4, 7, 37}) {
        velumo::World world(width, 3, velumo::BitDepth::Eight);
        // `PF_Pixel` is filled in the order alpha, red, green, blue, each from its own formula.
        // Pixel (2,1) gets 15, 27, 253 and 62, so a channel read from the wrong place is noticed.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x)
                world.pixel8(x, y) =
                    PF_Pixel{static_cast<A_u_char>(x * 7 + y), static_cast<A_u_char>(x * 13 + 1),
                             static_cast<A_u_char>(255 - x), static_cast<A_u_char>(x * y * 31)};
        const Image image = worldToImage(world);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x) {
                const PF_Pixel p = world.pixel8(x, y);
                EXPECT_THAT(image.pixel(x, y),
                            ::testing::ElementsAre(from8(p.red), from8(p.green), from8(p.blue),
                                                   from8(p.alpha)))
                    << width << " wide, pixel " << x << "," << y;
            }
        // And back from samples that are not whole 8-bit steps, each channel to its own place.
        Image picture(width, 3);
        for (size_t i = 0; i < picture.rgba.size(); ++i)
            picture.rgba[i] = static_cast<std::uint16_t>(i * 40503u + 77u);
        // Writes over the pixels of the first check in the same world; a pixel that was skipped
        // would still hold its old values.
        imageToWorld(picture, world);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x) {
                const auto v = picture.pixel(x, y);
                const PF_Pixel p = world.pixel8(x, y);
                EXPECT_THAT((std::array{p.red, p.green, p.blue, p.alpha}),
                            ::testing::ElementsAre(to8(v[0]), to8(v[1]), to8(v[2]), to8(v[3])))
                    << width << " wide, pixel " << x << "," << y;
            }
        // Packed R G B A bytes (frei0r's frames) in and out, unchanged.
        std::vector<std::byte> raw(static_cast<size_t>(width) * 3 * 4);
        // Neighbouring bytes differ by 29 modulo 256, so the first pixel is 5, 34, 63, 92 and no
        // two of its channels agree.
        for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::byte>(i * 29 + 5);
        rawRgba8ToWorld(raw, world);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x) {
                const PF_Pixel p = world.pixel8(x, y);
                // The packed rows have no padding: at width 7, pixel (2,1) starts at byte (7 + 2)
                // * 4 = 36.
                const std::byte *v = &raw[(static_cast<size_t>(y) * width + x) * 4];
                EXPECT_THAT((std::array{p.red, p.green, p.blue, p.alpha}),
                            ::testing::ElementsAre(
                                std::to_integer<A_u_char>(v[0]), std::to_integer<A_u_char>(v[1]),
                                std::to_integer<A_u_char>(v[2]), std::to_integer<A_u_char>(v[3])))
                    << width << " wide, pixel " << x << "," << y;
            }
        std::vector<std::byte> back(raw.size());
        worldToRawRgba(world, back);
        EXPECT_EQ(back, raw) << width << " wide";
    }
}

TEST(BuiltinImages, DamagedPamIsAnInputErrorNotACrash) {
    const auto good = encodePam(gradient(4, 4), 16);
    // One byte short is the smallest possible cut: only the second half of the last 16-bit sample
    // is gone.
    std::vector<std::byte> cut(good.begin(), good.end() - 1);
    EXPECT_THAT(inputErrorOf(cut), HasSubstr("bad.pam: the PAM image is cut short"));
    EXPECT_THAT(inputErrorOf(bytesOf("P6\n1 1 255\n")), HasSubstr("no P7 signature"));
    // No pixel data follows this header, yet the expected message is about the size. The limit
    // must thus be checked before the data is measured or 40 billion bytes are requested.
    EXPECT_THAT(
        inputErrorOf(bytesOf("P7\nWIDTH 100000\nHEIGHT 100000\nDEPTH 4\nMAXVAL 255\nENDHDR\n")),
        HasSubstr("larger than 16384 pixels on a side"));
    EXPECT_THAT(inputErrorOf(bytesOf("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\n")),
                HasSubstr("DEPTH must be 1 to 4"));
    EXPECT_THAT(inputErrorOf(bytesOf("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\n")),
                HasSubstr("the header does not end"));
}

TEST(BuiltinImages, PngOfOurOwnReadsBackAndIsAValidPng) {
    const Image image = gradient(300, 260);  // more than one stored block at 16 bits
    // Each row is 300 * 8 bytes and a filter byte, so the image data is 260 * 2401 = 624260 bytes.
    // A stored deflate block holds at most 65535, which makes at least ten blocks.
    EXPECT_EQ(decodePng(encodePng(image, 16), "a.png").rgba, image.rgba);
    const Image eight = decodePng(encodePng(image, 8), "a.png");
    for (size_t i = 0; i < image.rgba.size(); ++i)
        ASSERT_EQ(eight.rgba[i], from8(to8(image.rgba[i])));
#if defined(VELUMO_HAVE_OIIO)
    // OpenImageIO reads ours, and ours reads OpenImageIO's: compressed, with every row filter.
    const auto ours = encodePng(image, 16);
    EXPECT_EQ(decodeImage(ours, ImageFormat::Png, "a.png").rgba, image.rgba);
    for (int bits : {8, 16}) {
        std::vector<unsigned char> theirs;
        OIIO::Filesystem::IOVecOutput writer(theirs);
        // The attribute below takes the address of this pointer, so both it and `writer` must stay
        // alive until the output is closed.
        void *proxy = &writer;
        OIIO::ImageSpec layout(image.width, image.height, 4,
                               bits == 8 ? OIIO::TypeDesc::UINT8 : OIIO::TypeDesc::UINT16);
        layout.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &proxy);
        // Marks the colours as not multiplied by alpha; otherwise OpenImageIO would divide them by
        // alpha when writing the PNG.
        layout.attribute("oiio:UnassociatedAlpha", 1);
        layout.attribute("png:compressionLevel", 9);
        layout.attribute("png:filter", 0xF8);  // libpng picks among all five filters per row
        auto out = OIIO::ImageOutput::create("png");
        ASSERT_TRUE(out->open("b.png", layout) &&
                    out->write_image(OIIO::TypeDesc::UINT16, image.rgba.data()) && out->close());
        const auto bytes = std::as_bytes(std::span(theirs.data(), theirs.size()));
        // Compared with OpenImageIO's own reading and not with `image`, so the 8-bit pass does not
        // depend on how the library rounds 16-bit samples.
        EXPECT_EQ(decodePng(bytes, "b.png").rgba,
                  decodeImage(bytes, ImageFormat::Png, "b.png").rgba)
            << bits;
    }
#endif
}

TEST(BuiltinImages, DamagedPngIsAnInputErrorNotACrash) {
    const auto good = encodePng(gradient(20, 10), 8);
    auto errorOf = [](std::vector<std::byte> bytes) {
        try {
            decodePng(bytes, "bad.png");
        } catch (const CliError &error) {
            return std::string(error.what());
        }
        return std::string("(no error)");
    };
    auto flipped = good;
    // The signature takes 8 bytes and the IHDR chunk 25, so byte 60 lies beyond the header; a
    // single changed bit must be enough for the chunk's checksum to fail.
    flipped[60] ^= std::byte{1};
    EXPECT_THAT(errorOf(flipped), HasSubstr("bad.png: not a readable PNG image (damaged chunk)"));
    // The closing IEND chunk is 12 bytes long, so this also removes the last 8 bytes of the chunk
    // before it.
    EXPECT_THAT(errorOf({good.begin(), good.end() - 20}), HasSubstr("cut short"));
    EXPECT_THAT(errorOf(bytesOf("GIF89a")), HasSubstr("no PNG signature"));
}

TEST(FrameNames, TheLastRunOfHashesIsTheFrameNumber) {
    EXPECT_EQ(framePath("out/c.####.png", 12), std::filesystem::path("out/c.0012.png"));
    // The number of hashes is a minimum width: 123 is written in full rather than cut to one
    // digit.
    EXPECT_EQ(framePath("c.#.png", 123), std::filesystem::path("c.123.png"));
    EXPECT_EQ(framePath("take#2/c_##.tif", 7), std::filesystem::path("take#2/c_07.tif"));
    EXPECT_EQ(framePath("still.png", 7), std::filesystem::path("still.png"));
    // A hash in a folder name does not make a frame field.
    EXPECT_FALSE(hasFrameField("take#2/still.png"));
}

TEST(AtomicFiles, AFileAppearsWholeOrNotAtAll) {
    ScratchFolder folder;
    writeFileAtomically(folder / "a.txt", std::string("complete"));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"a.txt"});  // no temporary left behind
    writeFileAtomically(folder / "a.txt", std::string("replaced"));
    std::ifstream in(folder / "a.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "replaced");

    std::string message;
    try {
        // The parent folder does not exist, and the write is expected to fail rather than create
        // it.
        writeFileAtomically(folder / "missing/b.txt", std::string("x"));
    } catch (const CliError &error) {
        EXPECT_EQ(error.status(), ExitStatus::Output);
        message = error.what();
    }
    EXPECT_THAT(message, HasSubstr("cannot write"));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"a.txt"});

    // Without this, the message of the previous failure would remain if the next call did not
    // throw.
    message.clear();
    try {
        ensureWritableFolder(folder / "a.txt");
    } catch (const CliError &error) {
        message = error.what();
    }
    EXPECT_THAT(message, HasSubstr("cannot create the output folder"));
}

TEST(ProgressLine, ShowsFrameRateAndTimeLeft) {
    // 12 frames in 2 s are 6 fps, and the remaining 113 need 18.8 s, shown as 0:19.
    EXPECT_EQ(progressLine(12, 125, 2.0, 10), "[#---------] 12/125  6.0 fps  0:19 left");
    // With no frame done there is no rate to divide by, so speed and time left are omitted.
    EXPECT_EQ(progressLine(0, 125, 0.0, 4), "[----] 0/125");
    EXPECT_EQ(progressLine(50, 100, 1.0, 4), "[##--] 50/100  50.0 fps  0:01 left");
    // 990 frames at 0.1 fps take 9900 s; minutes run on past 60 instead of turning into hours.
    EXPECT_EQ(progressLine(10, 1000, 100.0, 2), "[--] 10/1000  0.1 fps  165:00 left");
}
