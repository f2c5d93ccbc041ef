// Colour as other programs read our files: OpenEXR in linear light, PNG tagged sRGB, video
// tagged and encoded BT.709 in video range.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "app/cli/ImageFiles.h"
#include "app/cli/PngEncoder.h"
#include "app/cli/SrgbCurve.h"
#include "tests/app/support/RunVelumo.h"

#if defined(VELUMO_HAVE_OIIO)
#include <OpenImageIO/imageio.h>
#endif

using namespace velumo::cli;
using ::testing::HasSubstr;
using velumo::test::ProgramResult;
using velumo::test::runVelumo;
using velumo::test::ScratchFolder;

namespace {

// The cloth shrunk to a speck in the middle: everything else is the input layer.
std::vector<std::string> plateRender(const std::string &input, const std::string &output,
                                     std::vector<std::string> more = {}) {
    std::vector<std::string> args{"render", "drape", "--input", input, "--set", "Scale X=0.001",
                                  "--set", "Scale Y=0.001", "-o", output, "--quiet"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Doubling the coordinates keeps the test in whole numbers, and the box is an eighth of the frame
// to each side of the middle. At 64x36 it covers x 25 to 39 and y 14 to 22, 135 pixels in all.
bool nearCentre(int x, int y, int width, int height) {
    return std::abs(2 * x - width) < width / 4 && std::abs(2 * y - height) < height / 4;
}

}  // namespace

TEST(SrgbCurve, MeetsTheStandardsFixedPoints) {
    EXPECT_FLOAT_EQ(srgbToLinear(0), 0);
    EXPECT_FLOAT_EQ(srgbToLinear(1), 1);
    EXPECT_NEAR(srgbToLinear(0.5f), 0.21404f, 1e-5);
    EXPECT_NEAR(srgbToLinear(0.04045f), 0.04045f / 12.92f, 1e-7) << "the straight foot";
    // 0.001 and 0.02 lie on the straight foot and the rest on the power curve, so the inverse is
    // tried on both branches.
    for (float v : {0.001f, 0.02f, 0.2f, 0.5f, 0.9f})
        EXPECT_NEAR(linearToSrgb(srgbToLinear(v)), v, 1e-6) << v;
    // NaN equals nothing, not even itself, so this fails if the NaN comes through instead of a
    // plain 0.
    EXPECT_EQ(srgbToLinear(std::nanf("")), 0) << "NaN reads as black";
}

#if defined(VELUMO_HAVE_OIIO)

TEST(ExrColour, AMidGreyFrameIsWrittenLinearAndReadsBackAsItWas) {
    ScratchFolder folder;
    Image grey(16, 8);
    // Every fourth value is alpha and stays opaque. 32768 of 65535 is the display value 0.5.
    for (size_t i = 0; i < grey.rgba.size(); ++i) grey.rgba[i] = i % 4 == 3 ? 65535 : 32768;
    saveImage(folder / "grey.exr", grey, 16);
    auto in = OIIO::ImageInput::open(folder / "grey.exr");
    ASSERT_TRUE(in);
    std::vector<float> raw(16 * 8 * 4);
    // The arguments are subimage 0, mip level 0 and channels 0 up to but not including 4,
    // converted to float whatever the file stores.
    ASSERT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, raw.data()));
    EXPECT_NEAR(raw[0], 0.21404f, 2e-4) << "linear light, not the display value 0.5";
    EXPECT_FLOAT_EQ(raw[3], 1.0f) << "alpha keeps its value";
    const Image back = loadImage(folder / "grey.exr");
    // Half floats near 0.214 are 2^-13 apart, so rounding to one costs up to 2^-14. Back on the
    // display curve that is about 4 of 65535 steps, which is why the values are compared within 8
    // and not exactly.
    for (size_t i = 0; i < back.rgba.size(); ++i)
        EXPECT_NEAR(back.rgba[i], grey.rgba[i], 8) << i;
}

// A linear plate with dark and bright values goes through the 16-bit worlds and out again
// within what a half float holds; a plate rendered to PNG shows its display values.
TEST(ExrColour, AnExrPlateGoesThroughARenderUnchanged) {
    ScratchFolder folder;
    const int w = 64, h = 36;
    std::vector<float> plate(w * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float *p = &plate[(y * w + x) * 4];
            // Red is cubed to crowd the columns into the dark end: column 1 is (1/63)^3, about
            // 4e-6, and column 63 is 1. Green climbs by rows to 0.5, so each pixel off the first
            // row and column has its own pair.
            p[0] = std::pow(x / float(w - 1), 3.0f);  // down to 1e-6
            p[1] = 0.5f * y / (h - 1);
            p[2] = 0.18f;
            p[3] = 1;
        }
    {
        auto out = OIIO::ImageOutput::create("exr");
        // The file holds half floats though the pixels are handed over as floats; write_image
        // converts them. The block ends before the program runs, so the file is closed and
        // complete when it is read.
        OIIO::ImageSpec spec(w, h, 4, OIIO::TypeDesc::HALF);
        ASSERT_TRUE(out->open(folder / "plate.exr", spec));
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, plate.data()));
        out->close();
    }
    ProgramResult exr = runVelumo(plateRender(folder / "plate.exr", folder / "out.exr"));
    ASSERT_EQ(exr.status, 0) << exr.err;
    auto in = OIIO::ImageInput::open(folder / "out.exr");
    ASSERT_TRUE(in);
    EXPECT_EQ(in->spec().format, OIIO::TypeDesc::HALF);
    std::vector<float> half(w * h * 4), sent(w * h * 4);
    ASSERT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, half.data()));
    {
        // The plate is read back from its file instead of using the floats it was made from, so
        // rounding to half on the way in is not charged to the render.
        auto again = OIIO::ImageInput::open(folder / "plate.exr");
        ASSERT_TRUE(again->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, sent.data()));
    }
    int compared = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The speck of cloth sits here, and its pixels are not the plate's.
            if (nearCentre(x, y, w, h)) continue;
            for (int c = 0; c < 4; ++c) {
                const float want = sent[(y * w + x) * 4 + c], got = half[(y * w + x) * 4 + c];
                // One step of a half float at this value; below 2^-14 the 16-bit world's own
                // step, 1 / 32768 / 12.92, is the finer limit.
                const float step = std::max(std::abs(want) / 1024.0f, 2.4e-6f);
                ASSERT_NEAR(got, want, step) << x << "," << y << " channel " << c;
                ++compared;
            }
        }
    // Guards against a loop that compares too little: 2304 pixels less the 135 skipped, times 4
    // channels, is 8676, above the 6912 asked for.
    EXPECT_GT(compared, w * h * 3);

    ProgramResult png = runVelumo(plateRender(folder / "plate.exr", folder / "out.png"));
    ASSERT_EQ(png.status, 0) << png.err;
    const Image shown = loadImage(folder / "out.png");
    // Blue 0.18 linear is 0.46 on the display: 118 of 255.
    EXPECT_NEAR(shown.pixel(2, 2)[2] / 257.0, 255 * linearToSrgb(0.18f), 1.0);
}

TEST(PngColour, FilesCarryTheSrgbChunk) {
    Image image(4, 2);
    const std::vector<std::byte> png = encodePng(image, 8);
    // The length is passed because PNG data holds zero bytes, at which a plain C string would end.
    const std::string text(reinterpret_cast<const char *>(png.data()), png.size());
    const size_t srgb = text.find("sRGB"), idat = text.find("IDAT");
    ASSERT_NE(srgb, std::string::npos);
    EXPECT_LT(srgb, idat) << "before the image data, as PNG requires";
    // A chunk's data follows its four-letter type directly, so the byte after the name is the
    // rendering intent.
    EXPECT_EQ(text[srgb + 4], 0) << "perceptual intent";
    ScratchFolder folder;
    saveImage(folder / "a.png", image, 8);
    auto in = OIIO::ImageInput::open(folder / "a.png");
    ASSERT_TRUE(in);
    EXPECT_EQ(in->spec().get_string_attribute("oiio:ColorSpace"), "sRGB");
}

#endif

#if !defined(_WIN32)

using velumo::test::commandOutput;

// Both kinds of movie say BT.709 and video range, and their pixels are BT.709: decoded with
// that matrix, a saturated colour comes back; the BT.601 matrix would shift green by 10 steps.
TEST(VideoColour, MoviesAreTaggedAndEncodedBt709) {
    ScratchFolder folder;
    Image flat(64, 36);
    for (size_t i = 0; i < flat.rgba.size(); i += 4) {
        // Multiplying by 257 repeats the byte in both halves of the 16-bit value (200 is 0xC8,
        // giving 0xC8C8), so saving at 8 bits gives back 200 exactly.
        flat.rgba[i] = 200 * 257;
        flat.rgba[i + 1] = 60 * 257;
        flat.rgba[i + 2] = 30 * 257;
        flat.rgba[i + 3] = 65535;
    }
    saveImage(folder / "flat.png", flat, 8);
    for (const char *name : {"m.mp4", "m.mov"}) {
        ProgramResult made =
            runVelumo(plateRender(folder / "flat.png", folder / name, {"--frames", "0-2"}));
        ASSERT_EQ(made.status, 0) << made.err;
        // The / binds before the +, so the folder and name are joined first and the whole path
        // lands between the shell's single quotes.
        const std::string tags = commandOutput(
            "ffprobe -v error -show_entries stream=color_range,color_space,color_transfer,"
            "color_primaries -of csv=p=0 '" + folder / name + "'");
        EXPECT_THAT(tags, HasSubstr("tv,bt709,bt709,bt709")) << name;
        // Takes the top left pixel of the first frame, which shows the input layer and not the
        // cloth. As raw rgb24 it is exactly three bytes, checked below before they are indexed.
        const std::string pixel = commandOutput(
            "ffmpeg -v error -i '" + folder / name +
            "' -frames:v 1 -vf scale=in_color_matrix=bt709:in_range=tv,crop=1:1:0:0 -f rawvideo "
            "-pix_fmt rgb24 -");
        ASSERT_EQ(pixel.size(), 3u) << name;
        // Where char is signed, 200 would read as -56 without the cast. The margin of 3 leaves
        // room for rounding to 8-bit video levels and for compression.
        EXPECT_NEAR(static_cast<unsigned char>(pixel[0]), 200, 3) << name;
        EXPECT_NEAR(static_cast<unsigned char>(pixel[1]), 60, 3) << name;
        EXPECT_NEAR(static_cast<unsigned char>(pixel[2]), 30, 3) << name;
    }
}

TEST(VideoColour, AnOddH264SizeIsPaddedWithAWarning) {
    ScratchFolder folder;
    ProgramResult odd = runVelumo({"render", "tableau", "--size", "63x35", "--set",
                                   "Mesh size X=8", "--set", "Mesh size Y=8", "-o",
                                   folder / "odd.mp4", "--quiet"});
    // Padding counts as success, and the warning is printed even under --quiet.
    ASSERT_EQ(odd.status, 0) << odd.err;
    EXPECT_THAT(odd.err, HasSubstr("warning: H.264 needs an even frame size; 63x35 is padded to 64x36"));
    EXPECT_THAT(commandOutput("ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" +
                              folder / "odd.mp4" + "'"),
                HasSubstr("64,36"));
}

#endif
