// The real velumo program where a render could lose a file or report a failure as success:
// outputs that are inputs, frames that cannot be drawn, frame numbers without a host time and
// memory that runs out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "tests/app/support/RunVelumo.h"

using ::testing::HasSubstr;
using velumo::test::ProgramResult;
using velumo::test::runVelumo;
using velumo::test::runVelumoUnder;
using velumo::test::ScratchFolder;

namespace {

namespace fs = std::filesystem;

std::vector<std::string> smallRender(const std::string &variant, const std::string &output,
                                     std::vector<std::string> more = {}) {
    std::vector<std::string> args{"render", variant,         "--size", "32x18",
                                  "--set",  "Mesh size X=6", "--set",  "Mesh size Y=6",
                                  "-o",     output,          "--quiet"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::string readAll(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A 2 x 1 picture in our own format, different for each seed.
std::string tinyPam(int seed) {
    std::string pixels = {char(seed), 2, 3, char(255), 4, char(seed), 6, char(255)};
    return "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" + pixels;
}

std::string shown(const std::vector<std::string> &args) {
    std::string text;
    for (const auto &a : args) text += a + " ";
    return text;
}

}  // namespace

// Every output compared with every input as files: by another spelling of its path, through a
// link, as a frame of a sequence, or as the preset. Nothing is written, every input stays whole.
TEST(VelumoSafety, NoOutputMayBeAnInputFile) {
    ScratchFolder folder;
    fs::create_directories(folder.path() / "sub");
    std::map<std::string, std::string> inputs;
    int seed = 10;
    for (const char *name : {"velvet.pam", "plate.0000.pam", "plate.0001.pam", "clip.pam"})
        inputs[name] = tinyPam(seed++);
    for (const auto &[name, bytes] : inputs) writeText(folder / name, bytes);
    ProgramResult saved =
        runVelumo(smallRender("theatre", "null:", {"--save-preset", folder / "look.json"}));
    ASSERT_EQ(saved.status, 0) << saved.err;
    inputs["look.json"] = readAll(folder / "look.json");
    std::error_code noLinks;
    fs::create_hard_link(folder / "velvet.pam", folder / "sub/hard.pam", noLinks);
    const std::string velvet = folder / "velvet.pam", plate = folder / "plate.####.pam";
    const std::string other = (folder.path() / "sub" / ".." / "clip.pam").string();
    struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {smallRender("theatre", folder / "out.pam", {"--texture", velvet, "--save-preset", velvet}),
         "--save-preset"},
        {smallRender("tableau", (folder.path() / "." / "plate.####.pam").string(),
                     {"--input", plate, "--frames", "0-1"}),
         "would overwrite --input"},
        {smallRender("drape", folder / "clip.pam", {"--input", other}), "would overwrite --input"},
        {smallRender("drape", folder / "out.pam",
                     {"--bump", folder / "clip.pam", "--save-preset", folder / "clip.pam"}),
         "would overwrite --bump"},
        {{"export", "drape", "--size", "32x18", "--set", "Mesh size X=4", "--set", "Mesh size Y=4",
          "-o", folder / "m.obj", "--picture", velvet, "--texture", velvet},
         "--picture"},
        {smallRender("theatre", folder / "look.json", {"--preset", folder / "look.json"}),
         "would overwrite --preset"},
        {smallRender("theatre", folder / "new.pam", {"--save-preset", folder / "new.pam"}),
         "another output writes too"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    if (!noLinks)
        all.push_back({smallRender("theatre", folder / "sub/hard.pam", {"--opacity", velvet}),
                       "would overwrite --opacity"});
    const std::vector<std::string> before = folder.names();
    for (const Case &c : all) {
        ProgramResult result = runVelumo(c.args);
        EXPECT_EQ(result.status, 2) << shown(c.args) << "\n" << result.err;
        EXPECT_THAT(result.err, HasSubstr(c.message)) << shown(c.args);
        EXPECT_EQ(folder.names(), before) << shown(c.args) << ": nothing may be written";
        for (const auto &[name, bytes] : inputs)
            EXPECT_EQ(readAll(folder / name), bytes) << shown(c.args) << ": " << name;
    }
    // Saving the preset the run loaded updates it, as a person does on purpose.
    ProgramResult updated =
        runVelumo(smallRender("theatre", folder / "out.pam",
                              {"--preset", folder / "look.json", "--save-preset",
                               folder / "look.json", "--set", "Weight=2.5"}));
    EXPECT_EQ(updated.status, 0) << updated.err;
    EXPECT_NE(readAll(folder / "look.json"), inputs["look.json"]);
    EXPECT_THAT(readAll(folder / "look.json"), HasSubstr("2.5"));
}

// A host time counts ticks of a frame in 32 bits: a frame past that would wrap to another time.
TEST(VelumoSafety, AFrameWithoutAHostTimeIsRefusedUpFront) {
    ScratchFolder folder;
    for (const char *frames : {"2147484-2147484", "2147483-2147483", "0-2147484"}) {
        ProgramResult result =
            runVelumo(smallRender("theatre", folder / "f.#######.pam", {"--frames", frames}));
        EXPECT_EQ(result.status, 2) << frames << "\n" << result.err;
        EXPECT_THAT(result.err, HasSubstr("past the last frame a host can time, 2147482"));
        EXPECT_EQ(folder.names(), std::vector<std::string>{});
    }
}

// A frame the plug-in cannot draw stops the render with the host's status and that frame's
// number; the frames before it are written, it and those after are not.
TEST(VelumoSafety, AFrameThatCannotBeDrawnStopsTheRenderNamingIt) {
    ScratchFolder folder;
    // The eleventh page allocation of the module falls in the second frame.
    const char *refusal = "VELUMO_FAIL_PAGE_ALLOC=11";
#if defined(_WIN32)
    _putenv(refusal);
#endif
    ProgramResult result =
        runVelumo(smallRender("theatre", folder / "f.#.pam", {"--frames", "0-4"}), {refusal});
#if defined(_WIN32)
    _putenv("VELUMO_FAIL_PAGE_ALLOC=0");
#endif
    EXPECT_EQ(result.status, 5) << result.err;
    std::smatch named;
    ASSERT_TRUE(
        std::regex_search(result.err, named, std::regex("out of memory\\) for frame (\\d)")))
        << result.err;
    const int failed = std::stoi(named[1]);
    EXPECT_GT(failed, 0);
    std::vector<std::string> written;
    for (int frame = 0; frame < failed; ++frame)
        written.push_back("f." + std::to_string(frame) + ".pam");
    EXPECT_EQ(folder.names(), written);
#if !defined(_WIN32)
    // A movie is whole or absent: stopped by an error as by a signal, it leaves nothing.
    if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) return;
    ScratchFolder movies;
    result = runVelumo(smallRender("theatre", movies / "f.mp4", {"--frames", "0-4"}), {refusal});
    EXPECT_EQ(result.status, 5) << result.err;
    EXPECT_EQ(movies.names(), std::vector<std::string>{});
#endif
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// Memory that runs out in the program itself has a status and a message of its own. An address
// space limit stands in for a small machine: a 16-bit world of 16384 x 16384 is 2 GiB.
TEST(VelumoSafety, RunningOutOfMemoryIsItsOwnStatus) {
    ScratchFolder folder;
    const std::vector<std::string> shell{"/bin/sh", "-c", "ulimit -v 1500000; exec \"$0\" \"$@\""};
    ProgramResult result =
        runVelumoUnder(shell, {"render", "drape", "--size", "16384x16384", "--depth", "16", "-o",
                               folder / "f.pam", "--quiet"});
    EXPECT_EQ(result.status, 6) << result.err;
    EXPECT_THAT(result.err, HasSubstr("velumo: error: not enough memory"));
    EXPECT_THAT(result.err, ::testing::Not(HasSubstr("internal error")));
    EXPECT_EQ(folder.names(), std::vector<std::string>{});
}
#endif
