// Rendering over real footage: the frame rate and the frames follow the input, sequences count
// from their first file, and input frames are taken by time when the rates differ.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <tuple>

#include "app/cli/AtomicFile.h"
#include "app/cli/BuiltinCodec.h"
#include "app/cli/BuiltinPresets.h"
#include "app/cli/FramePattern.h"
#include "app/cli/FrameRate.h"
#include "app/cli/ImageFiles.h"
#include "app/cli/VideoFiles.h"
#include "tests/app/support/RunVelumo.h"

using namespace velumo::cli;
using ::testing::HasSubstr;
using velumo::test::ProgramResult;
using velumo::test::runVelumo;
using velumo::test::ScratchFolder;

TEST(FrameRates, AreKeptAsTheFractionsEditorsUse) {
    const std::pair<const char *, std::optional<FrameRate>> cases[] = {
        {"25", FrameRate{25, 1}},
        {"30000/1001", FrameRate{30000, 1001}},
        {"29.97", FrameRate{30000, 1001}},
        {"23.976", FrameRate{24000, 1001}},
        {"23.98", FrameRate{24000, 1001}},
        {"59.94", FrameRate{60000, 1001}},
        {"24000/1001", FrameRate{24000, 1001}},
        {"50/2", FrameRate{25, 1}},
        {"12.5", FrameRate{25, 2}},
        {"30.0", FrameRate{30, 1}},
        {"0", std::nullopt},
        {"1/0", std::nullopt},
        {"2000", std::nullopt},
        {"fast", std::nullopt},
    };
    for (const auto &[text, rate] : cases) EXPECT_EQ(parseFrameRate(text), rate) << text;
    EXPECT_EQ(FrameRate(30000, 1001).text(), "30000/1001");
    // 25 fps over 30 fps footage: one second is 25 frames showing 30, none skipped twice.
    EXPECT_EQ(renderFramesOf(30, FrameRate{25, 1}, FrameRate{30, 1}), 25);
    EXPECT_EQ(renderFramesOf(30, FrameRate{30, 1}, FrameRate{25, 1}), 36);
    EXPECT_EQ(sourceFrameAt(29, FrameRate{30000, 1001}, FrameRate{30000, 1001}), 29);
}

TEST(FramePatterns, TakeHashesAndPrintfFields) {
    EXPECT_EQ(framePath("out/a.####.png", 12).generic_string(), "out/a.0012.png");
    EXPECT_EQ(framePath("out/a.%04d.png", 12).generic_string(), "out/a.0012.png");
    EXPECT_EQ(framePath("out/a.%d.png", 12).generic_string(), "out/a.12.png");
    EXPECT_EQ(framePath("take#2/a.%03d.png", 7).generic_string(), "take#2/a.007.png");
    EXPECT_FALSE(hasFrameField("out/100%.png"));
    EXPECT_TRUE(hasFrameField("a.%d.exr"));
}

#if !defined(_WIN32)

namespace {

// Frame N of every clip here is one flat colour that names N: red 8N, green 255 - 8N.
Image codedFrame(int n) {
    Image image(48, 32);
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = static_cast<std::uint16_t>(8 * n * 257);
        image.rgba[i + 1] = static_cast<std::uint16_t>((255 - 8 * n) * 257);
        image.rgba[i + 2] = 128 * 257;
        image.rgba[i + 3] = 65535;
    }
    return image;
}

int codeOf(const Image &image) {
    const auto p = image.pixel(2, 2);
    const int n = static_cast<int>(std::lround(p[0] / 257.0 / 8));
    EXPECT_NEAR(p[1] / 257.0, 255 - 8 * n, 2.0) << "not a coded frame";
    return n;
}

Image readPam(const std::string &path) {
    const std::string bytes = readWholeFile(path, "image");
    return decodePam(std::as_bytes(std::span(bytes.data(), bytes.size())), path);
}

// A lossless clip of `frames` coded frames at `rate`, made by ffmpeg from our own PNGs.
std::string codedClip(const ScratchFolder &folder, const std::string &name, int frames,
                      const std::string &rate) {
    for (int n = 0; n < frames; ++n)
        saveImage(framePath(folder / "src.####.png", n), codedFrame(n), 8);
    const std::string clip = folder / name;
    const std::string make = "ffmpeg -v error -y -framerate " + rate + " -i '" +
                             folder / "src.%04d.png" + "' -c:v qtrle '" + clip + "'";
    EXPECT_EQ(std::system(make.c_str()), 0) << make;
    return clip;
}

// The cloth shrunk to a speck in the middle: the corners are the input layer.
std::vector<std::string> overInput(const std::string &input, const std::string &output,
                                   std::vector<std::string> more = {}) {
    std::vector<std::string> args{"render", "drape",         "--input", input,
                                  "--set",  "Scale X=0.001", "--set",   "Scale Y=0.001",
                                  "--set",  "Mesh size X=4", "--set",   "Mesh size Y=4",
                                  "-o",     output,          "--quiet"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::string probe(const std::string &file, const std::string &entries) {
    return velumo::test::commandOutput(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=" + entries +
        " -of csv=p=0 '" + file + "'");
}

}  // namespace

// With nothing but --input and -o, a clip renders whole at its own rate, frame N over frame N.
TEST(FootageRender, AClipRendersWholeAtItsOwnRate) {
    for (const char *rate : {"25", "30", "30000/1001"}) {
        ScratchFolder folder;
        const std::string clip = codedClip(folder, "clip.mov", 30, rate);
        ProgramResult run = runVelumo(overInput(clip, folder / "out/f.####.pam"));
        ASSERT_EQ(run.status, 0) << rate << ": " << run.err;
        const auto names = folder.names("out");
        ASSERT_EQ(names.size(), 30u) << rate;
        for (int n = 0; n < 30; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "out/f.%04d.pam", n);
            EXPECT_EQ(codeOf(readPam(folder / name)), n) << rate << " frame " << n;
        }
        ProgramResult movie = runVelumo(overInput(clip, folder / "out.mov"));
        ASSERT_EQ(movie.status, 0) << movie.err;
        const std::string exact = std::string(rate).find('/') == std::string::npos
                                      ? std::string(rate) + "/1"
                                      : std::string(rate);
        EXPECT_EQ(probe(folder / "out.mov", "r_frame_rate,nb_read_frames"), exact + ",30\n")
            << "the movie keeps the clip's rate and length";
    }
}

// At another rate the input is sampled by time: 30 fps footage under a 25 fps render shows the
// frame on screen at each instant, and one second of footage is one second of render.
TEST(FootageRender, AnotherRateTakesInputFramesByTime) {
    ScratchFolder folder;
    const std::string clip = codedClip(folder, "clip.mov", 30, "30");
    ProgramResult run = runVelumo(overInput(clip, folder / "out/f.%d.pam", {"--fps", "25"}));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(folder.names("out").size(), 25u);
    for (int n = 0; n < 25; ++n)
        EXPECT_EQ(codeOf(readPam(folder / ("out/f." + std::to_string(n) + ".pam"))), n * 30 / 25)
            << "frame " << n;
    ProgramResult same = runVelumo(overInput(codedClip(folder, "ntsc.mov", 30, "30000/1001"),
                                             folder / "same/f.%d.pam", {"--fps", "29.97"}));
    ASSERT_EQ(same.status, 0) << same.err;
    ASSERT_EQ(folder.names("same").size(), 30u) << "29.97 is the clip's own 30000/1001";
    EXPECT_EQ(codeOf(readPam(folder / "same/f.29.pam")), 29);
}

// A render that needs only the start of a clip says nothing of the frames it left unread: the
// reader is not left to find its pipe closed.
TEST(FootageRender, StoppingBeforeTheEndOfAClipIsQuiet) {
    ScratchFolder folder;
    const std::string clip = codedClip(folder, "clip.mov", 30, "25");
    for (const char *frames : {"0-0", "0-4"}) {
        ProgramResult run =
            runVelumo(overInput(clip, folder / "out/f.####.pam", {"--frames", frames}));
        EXPECT_EQ(run.status, 0) << frames << ": " << run.err;
        EXPECT_EQ(run.err, "") << frames;
    }
}

// A lossless clip of 8-bit samples comes in as the pictures it was made of: every value of each
// channel, alpha too, and each widened as an 8-bit file's is.
TEST(FootageRender, EightBitRgbClipsComeInExactly) {
    ScratchFolder folder;
    Image picture(256, 4);
    for (int x = 0; x < 256; ++x)
        for (int c = 0; c < 4; ++c) {
            auto p = picture.pixel(x, c);
            for (int k = 0; k < 4; ++k) p[k] = from8(k == c ? x : (k == 3 ? 255 : 255 - x));
        }
    saveImage(folder / "src.png", picture, 8);
    for (const char *codec : {"qtrle", "png"}) {
        const std::string clip = folder / (std::string(codec) + ".mov");
        const std::string make = "ffmpeg -v error -y -i '" + folder / "src.png" +
                                 "' -pix_fmt argb -c:v " + codec + " '" + clip + "'";
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        VideoDecoder decoder(clip);
        const std::optional<Image> frame = decoder.frame(0);
        ASSERT_TRUE(frame) << codec;
        size_t wrong = 0;
        for (size_t i = 0; i < picture.rgba.size(); ++i) wrong += frame->rgba[i] != picture.rgba[i];
        EXPECT_EQ(wrong, 0u) << codec << ": samples that differ from the file's";
    }
}

// A sequence numbered from 0001 is one layer whose first file is frame 0; the output numbers
// are the render's unless --start-number moves them; ranges past its end are refused up front.
TEST(FootageRender, ASequenceCountsFromItsFirstFile) {
    ScratchFolder folder;
    for (int n = 1; n <= 10; ++n)
        saveImage(framePath(folder / "seq.####.png", n), codedFrame(n), 8);
    const std::string input = folder / "seq.####.png";
    ProgramResult whole = runVelumo(overInput(input, folder / "a/f.%04d.pam"));
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_EQ(folder.names("a").size(), 10u);
    EXPECT_EQ(folder.names("a").front(), "f.0000.pam");
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(codeOf(readPam(framePath(folder / "a/f.####.pam", n))), n + 1) << n;

    ProgramResult moved =
        runVelumo(overInput(input, folder / "b/f.####.pam", {"--start-number", "1"}));
    ASSERT_EQ(moved.status, 0) << moved.err;
    EXPECT_EQ(folder.names("b").front(), "f.0001.pam");
    EXPECT_EQ(folder.names("b").back(), "f.0010.pam");

    ProgramResult listed =
        runVelumo(overInput(input, folder / "c/f.####.pam", {"--frames", "2-3,7"}));
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(folder.names("c"),
              (std::vector<std::string>{"f.0002.pam", "f.0003.pam", "f.0007.pam"}));
    EXPECT_EQ(codeOf(readPam(folder / "c/f.0007.pam")), 8);

    ProgramResult past = runVelumo(overInput(input, folder / "d/f.####.pam", {"--frames", "5-12"}));
    EXPECT_EQ(past.status, 2);
    EXPECT_THAT(past.err, HasSubstr("it has 10 frames (0-9)"));
    EXPECT_TRUE(folder.names("d").empty()) << "nothing drawn before the refusal";
}

// A list renders each of its frames as a render of the whole range shows it.
TEST(FootageRender, AFrameListMatchesTheWholeRender) {
    ScratchFolder folder;
    auto args = [&](const std::string &name, const std::string &frames) {
        return std::vector<std::string>{
            "render", "theatre",       "--size",   "96x54", "--set", "Mesh size X=8",
            "--set",  "Mesh size Y=8", "--frames", frames,  "-o",    folder / (name + ".####.pam"),
            "--quiet"};
    };
    ASSERT_EQ(runVelumo(args("whole", "0-24")).status, 0);
    ProgramResult listed = runVelumo(args("list", "3-4,20,24"));
    ASSERT_EQ(listed.status, 0) << listed.err;
    for (const char *frame : {"0003", "0004", "0020", "0024"})
        EXPECT_EQ(readWholeFile(folder / ("list." + std::string(frame) + ".pam"), "image"),
                  readWholeFile(folder / ("whole." + std::string(frame) + ".pam"), "image"))
            << frame;
    EXPECT_NE(readWholeFile(folder / "whole.0020.pam", "image"),
              readWholeFile(folder / "whole.0005.pam", "image"))
        << "the cloth moves between them";
}

TEST(VelumoProgram, SaysItsVersionAndSumsUpARender) {
    ProgramResult version = runVelumo({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_THAT(version.out, ::testing::MatchesRegex("velumo [0-9]+\\.[0-9]+(\\.[0-9]+)?\n"));
    ScratchFolder folder;
    auto args = [&](const std::string &name, std::vector<std::string> more) {
        std::vector<std::string> words{"render",   "drape", "--size", "96x54",
                                       "--frames", "0-2",   "-o",     folder / (name + ".#.pam")};
        words.insert(words.end(), more.begin(), more.end());
        return words;
    };
    ProgramResult plain = runVelumo(args("a", {}));
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_THAT(plain.err,
                ::testing::ContainsRegex("velumo: 3 frames at 25 fps in [0-9.]+ s \\([0-9.]+ "
                                         "frames a second\\) to .*a\\.#\\.pam"));
    // One thread for the cloth and the rasteriser draws the same frames, bit for bit.
    ProgramResult one = runVelumo(args("b", {"--threads", "1", "--quiet"}));
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.err, "") << "--quiet keeps the summary back too";
    EXPECT_EQ(readWholeFile(folder / "b.2.pam", "image"),
              readWholeFile(folder / "a.2.pam", "image"));
    ProgramResult none = runVelumo(args("c", {"--threads", "0"}));
    EXPECT_EQ(none.status, 2);
    EXPECT_THAT(none.err, HasSubstr("--threads takes 1 to 256"));
}

// Without ffmpeg the person is told what to install, with a status of its own, not that the
// output is unwritable; nothing is left behind.
TEST(VelumoProgram, AMissingFfmpegIsReportedAsSuch) {
    ScratchFolder folder;
    saveImage(folder / "still.png", codedFrame(1), 8);
    std::ofstream(folder / "clip.mp4") << "x";
    const std::vector<std::vector<std::string>> runs = {
        {"render", "drape", "--size", "64x36", "-o", folder / "out.mp4"},
        {"render", "drape", "--input", folder / "clip.mp4", "-o", folder / "out.png"},
    };
    for (const auto &args : runs) {
        ProgramResult run = runVelumo(args, {"PATH=/nonexistent"}, true);
        EXPECT_EQ(run.status, 7) << run.err;
        EXPECT_THAT(run.err, HasSubstr("needs the ffmpeg program"));
        EXPECT_THAT(run.err, HasSubstr("not installed"));
    }
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"clip.mp4", "still.png"}));
}

// The corrected spellings reach the same control as the declared ones, and params shows them
// with each control's unit, whether it takes keys, and colours as a person picks them.
TEST(VelumoControls, CorrectedSpellingsAreTheDeclaredControls) {
    ScratchFolder folder;
    auto frame = [&](const std::string &variant, const std::string &set) {
        const std::string out = folder / ("f" + std::to_string(folder.names().size()) + ".pam");
        ProgramResult run =
            runVelumo({"render", variant, "--size", "64x36", "--set", "Mesh size X=6", "--set",
                       "Mesh size Y=6", "--frame", "3", "--set", set, "-o", out, "--quiet"});
        EXPECT_EQ(run.status, 0) << set << ": " << run.err;
        return readWholeFile(out, "image");
    };
    const std::tuple<const char *, const char *, const char *> pairs[] = {
        {"tableau", "Blind rrequency=3", "Blind frequency=3"},
        {"theatre", "Transparancy=60", "Transparency=60"},
        {"theatre", "Accelerator=70", "Acceleration=70"},
        {"drape", "Acceleration=70", "Accelerator=70"},
        {"drape", "Drape fixation=Top tired", "Drape fixation=top tied"},
    };
    for (const auto &[variant, declared, corrected] : pairs)
        EXPECT_EQ(frame(variant, corrected), frame(variant, declared)) << corrected;

    ProgramResult params = runVelumo({"params", "theatre"});
    ASSERT_EQ(params.status, 0);
    EXPECT_THAT(params.out, HasSubstr("also \"Transparency\""));
    EXPECT_THAT(params.out, ::testing::ContainsRegex("\"Scale X\" +FIX_SLIDER +percent +yes"));
    EXPECT_THAT(params.out, ::testing::ContainsRegex("\"Diffuse\" +COLOR +none +no +#808080\n"));
    EXPECT_THAT(params.out, HasSubstr("the cloth's centre in the frame"));
    EXPECT_THAT(runVelumo({"params", "drape"}).out, HasSubstr("\"tied\" is taken for \"tired\""));
}

// Every built-in preset is listed, loads for its own variant and changes the picture; used
// with another variant it is refused as a preset file would be.
TEST(VelumoControls, BuiltInPresetsRenderTheirVariant) {
    ProgramResult list = runVelumo({"presets"});
    ASSERT_EQ(list.status, 0);
    ASSERT_GE(builtinPresets().size(), 4u);
    ScratchFolder folder;
    auto render = [&](const std::string &variant, std::vector<std::string> more) {
        const std::string out = folder / ("f" + std::to_string(folder.names().size()) + ".pam");
        std::vector<std::string> args{"render", variant, "--size", "64x36",  "--frame",
                                      "20",     "-o",    out,      "--quiet"};
        args.insert(args.end(), more.begin(), more.end());
        ProgramResult run = runVelumo(args);
        EXPECT_EQ(run.status, 0) << run.err;
        return readWholeFile(out, "image");
    };
    for (const BuiltinPreset &preset : builtinPresets()) {
        const std::string name(preset.name), variant(preset.variant);
        EXPECT_THAT(list.out, ::testing::ContainsRegex(name + " +" + variant + " +[a-z]")) << name;
        EXPECT_NE(render(variant, {"--preset", name}), render(variant, {})) << name;
        const std::string other = variant == "drape" ? "theatre" : "drape";
        ProgramResult wrong = runVelumo({"render", other, "--preset", name, "-o", "null:"});
        EXPECT_EQ(wrong.status, 3) << name;
        EXPECT_THAT(wrong.err, HasSubstr("made for " + variant)) << name;
    }
}

#endif
