// Pictures from files whose headers cannot be trusted: sizes that overflow, claims far larger
// than the file, cut-off data and turned videos. Each is refused as a bad input (exit 3) before
// the memory is asked for, or read as it is shown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <zlib.h>

#include "app/cli/BuiltinCodec.h"
#include "app/cli/CliError.h"
#include "app/cli/ImageFiles.h"
#include "app/cli/PngEncoder.h"
#include "app/cli/VideoFiles.h"
#include "tests/app/support/RunVelumo.h"

using namespace velumo::cli;
using ::testing::HasSubstr;
using velumo::test::ScratchFolder;

namespace {

std::span<const std::byte> bytesOf(const std::string &text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

std::string pamHeader(const std::string &width, const std::string &height) {
    return "P7\nWIDTH " + width + "\nHEIGHT " + height + "\nDEPTH 4\nMAXVAL 255\nENDHDR\n";
}

// A small valid PNG whose header then claims another size, with its checksum mended.
std::string pngClaiming(std::uint32_t width, std::uint32_t height) {
    Image small(4, 4);
    const std::vector<std::byte> encoded = encodePng(small, 8);
    std::string png(reinterpret_cast<const char *>(encoded.data()), encoded.size());
    auto put32 = [&](size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    // Signature (8), then IHDR: length (4), type (4), width, height, ..., checksum at 29.
    put32(16, width);
    put32(20, height);
    put32(29, static_cast<std::uint32_t>(
                  crc32_z(0, reinterpret_cast<const Bytef *>(png.data() + 12), 17)));
    return png;
}

template <typename Read>
void expectRefused(Read read, const char *message, const std::string &what) {
    try {
        const Image image = read();
        ADD_FAILURE() << what << ": read as " << image.width << "x" << image.height;
    } catch (const CliError &error) {
        EXPECT_EQ(error.status(), ExitStatus::Input) << what;
        EXPECT_THAT(error.what(), HasSubstr(message)) << what;
    }
}

}  // namespace

TEST(UntrustedSizes, HeadersPastTheBudgetOrTheFileAreRefusedBeforeDecoding) {
    struct Case {
        std::string bytes;
        bool png;
        const char *message;
    } cases[] = {
        // 2^32 on each side: the product overflows 64 bits.
        {pamHeader("4294967296", "4294967296"), false, "larger than 16384 pixels on a side"},
        {pamHeader("-4294967296", "4"), false, "is not usable"},
        {pamHeader("16384", "16384") + "xx", false, "velumo reads pictures up to 1024 MiB"},
        {pamHeader("8192", "8192") + "xx", false, "cut short"},
        {pngClaiming(16384, 16384), true, "velumo reads pictures up to 1024 MiB"},
        {pngClaiming(8192, 8192), true, "cut short"},
        {pngClaiming(0x80000000u, 2), true, "larger than 16384 pixels on a side"},
    };
    for (const Case &c : cases) {
        expectRefused(
            [&] {
                return c.png ? decodePng(bytesOf(c.bytes), "f") : decodePam(bytesOf(c.bytes), "f");
            },
            c.message, c.bytes.substr(0, 40));
    }
}

#if defined(VELUMO_HAVE_OIIO)
namespace {

void writeBytes(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A 534-byte little-endian TIFF whose one strip claims 16384 x 16384 uncompressed RGBA.
std::string tiffClaiming(std::uint32_t width, std::uint32_t height) {
    std::string tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](unsigned v) { tiff += char(v & 0xFF), tiff += char(v >> 8); };
    auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    struct Entry {
        unsigned tag, type;
        std::uint32_t value;
    } entries[] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},
                   {259, 3, 1},     {262, 3, 2},      {273, 4, 200},
                   {277, 3, 4},     {278, 4, height}, {279, 4, width * height * 4},
                   {284, 3, 1},     {338, 3, 2}};
    put16(std::size(entries));
    for (const Entry &e : entries) {
        put16(e.tag), put16(e.type), put32(1);
        if (e.type == 3)
            put16(e.value), put16(0);
        else
            put32(e.value);
    }
    put32(0);
    tiff.resize(534, '\0');
    return tiff;
}

}  // namespace

TEST(UntrustedSizes, TiffsThatClaimMoreThanTheyHoldAreRefused) {
    ScratchFolder folder;
    writeBytes(folder / "claim.tif", tiffClaiming(16384, 16384));
    writeBytes(folder / "smaller.tif", tiffClaiming(4096, 4096));
    // A whole uncompressed TIFF of our own, then its first half alone.
    Image picture(64, 64);
    for (size_t i = 0; i < picture.rgba.size(); ++i)
        picture.rgba[i] = static_cast<std::uint16_t>(i * 977);
    const std::vector<std::byte> whole = encodeImage(picture, ImageFormat::Tiff, 16);
    saveImage(folder / "whole.tif", picture, 16);
    const Image back = loadImage(folder / "whole.tif");
    ASSERT_EQ(back.rgba, picture.rgba) << "the uncut file reads back whole";
    const std::string cut(reinterpret_cast<const char *>(whole.data()), whole.size() / 2);
    writeBytes(folder / "cut.tif", cut);
    for (const char *name : {"claim.tif", "smaller.tif", "cut.tif"})
        expectRefused([&] { return loadImage(folder / name); }, "", name);

    // The program reports it as a bad input file, exit 3, and asks for no gigabytes first. The
    // address sanitizer reserves terabytes of shadow at start, so its build runs without the limit.
#ifdef __SANITIZE_ADDRESS__
    const std::string limit;
#else
    const std::string limit = "ulimit -v 2000000; ";
#endif
    const velumo::test::ProgramResult result =
        velumo::test::runVelumoUnder({"/bin/sh", "-c", limit + "exec \"$0\" \"$@\""},
                                     {"render", "drape", "--input", folder / "claim.tif", "--size",
                                      "32x18", "-o", folder / "out.pam", "--quiet"});
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_THAT(result.err, HasSubstr("claim.tif"));
}

#if defined(VELUMO_HAVE_OIIO)
// OpenEXR sizes each header attribute from the length the file gives it: a few hundred bytes
// claiming a two-gigabyte string are refused before the library sees them.
TEST(UntrustedSizes, OpenExrAttributesLongerThanTheFileAreRefused) {
    Image picture(8, 4);
    for (size_t i = 0; i < picture.rgba.size(); ++i)
        picture.rgba[i] = static_cast<std::uint16_t>(i * 2731);
    const std::vector<std::byte> whole = encodeImage(picture, ImageFormat::Exr, 16);
    EXPECT_EQ(decodeImage(whole, ImageFormat::Exr, "whole.exr").width, 8) << "the file as written";
    // Magic and version (8 bytes), then the first attribute: its name, its type name, its size.
    const std::string text(reinterpret_cast<const char *>(whole.data()), whole.size());
    const size_t typeEnd = text.find('\0', text.find('\0', 8) + 1);
    ASSERT_NE(typeEnd, std::string::npos);
    for (const std::uint32_t claim : {0x7fffffffu, std::uint32_t(whole.size())}) {
        std::vector<std::byte> damaged = whole;
        for (int i = 0; i < 4; ++i) damaged[typeEnd + 1 + i] = std::byte(claim >> (8 * i));
        // Under any name: the library goes by what the file holds.
        for (const ImageFormat format : {ImageFormat::Exr, ImageFormat::Tiff})
            expectRefused([&] { return decodeImage(damaged, format, "claim.exr"); },
                          "claim.exr: the OpenEXR header is damaged", std::to_string(claim));
    }
    const std::vector<std::byte> cut(whole.begin(), whole.begin() + typeEnd);
    expectRefused([&] { return decodeImage(cut, ImageFormat::Exr, "cut.exr"); }, "cut.exr",
                  "cut inside the header");
}
#endif

// A phone video shot turned carries a rotation; its frames come in upright, as players show them.
TEST(UntrustedSizes, ATurnedVideoComesInUpright) {
    if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg";
    ScratchFolder folder;
    const std::string flat = folder / "flat.mov", turned = folder / "turned.mov";
    // 64 x 32, left half white, right half black, lossless so pixels compare exactly.
    const std::string make =
        "ffmpeg -v error -f lavfi -i color=white:size=32x32:rate=25 -f lavfi -i "
        "color=black:size=32x32:rate=25 -filter_complex hstack -frames:v 2 -c:v qtrle '" +
        flat + "' && ffmpeg -v error -i '" + flat + "' -c copy -metadata:s:v:0 rotate=90 '" +
        turned + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    VideoDecoder decoder(turned);
    const auto frame = decoder.frame(0);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width, 32);
    ASSERT_EQ(frame->height, 64);
    // A quarter turn puts the halves one above the other: rows are even, columns are not.
    const int top = frame->pixel(16, 8)[0], bottom = frame->pixel(16, 56)[0];
    EXPECT_GT(std::abs(top - bottom), 60000);
    EXPECT_EQ(frame->pixel(2, 8)[0], frame->pixel(29, 8)[0]);
    EXPECT_EQ(frame->pixel(2, 56)[0], frame->pixel(29, 56)[0]);
}
#endif
