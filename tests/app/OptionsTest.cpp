// The command-line options: every spelling the table lists, with the value attached or apart, and
// the help that the same table prints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "app/cli/CliError.h"
#include "app/cli/RenderOptions.h"

using namespace velumo::cli;
using ::testing::HasSubstr;

namespace {

// A CliError is not caught here, so a case that should parse but does not ends its test with the
// exception.
RenderOptions parsed(const std::string &command, std::vector<std::string> words) {
    return parseRenderOptions(words, command);
}

// Returns the message of the error that parsing throws, for the caller to match. Exceptions of
// other types pass through and fail the test.
std::string usageError(const std::string &command, std::vector<std::string> words) {
    try {
        parseRenderOptions(words, command);
    } catch (const CliError &error) {
        // An ASSERT would not compile in a function that returns a value. With EXPECT the message
        // is also still returned when the status is wrong, so both faults are reported.
        EXPECT_EQ(error.status(), ExitStatus::Usage) << error.what();
        return error.what();
    }
    // Reached only when parsing succeeds. No expected message is contained in this text, so a
    // mistake that slips through fails the match and shows up as accepted.
    return "(accepted)";
}

}  // namespace

// Each case pairs a command line with a predicate on the parsed result, and the rows mix the
// attached and the separate form of a value. A predicate looks only at the fields its row sets, so
// defaults of other fields are not checked here.
TEST(RenderOptions, EverySpellingReachesItsField) {
    struct Case {
        std::vector<std::string> words;
        std::function<bool(const RenderOptions &)> holds;
    } cases[] = {
        {{"theatre", "--size", "320x180", "-o", "a.png"},
         [](const RenderOptions &o) { return o.width == 320 && o.height == 180 && o.sizeGiven; }},
        {{"drape", "--size=64X48", "--output=b.png"},
         [](const RenderOptions &o) {
             // The capital X in 64X48 must separate width and height just as the small x does in
             // the row above.
             return o.variant == "drape" && o.width == 64 && o.height == 48 && o.output == "b.png";
         }},
        {{"theatre", "--frames", "3-9", "-o", "a.png", "-q"},
         [](const RenderOptions &o) { return o.firstFrame == 3 && o.lastFrame == 9 && o.quiet; }},
        {{"theatre", "--frame=7", "--quiet", "-o", "a.png"},
         [](const RenderOptions &o) { return o.firstFrame == 7 && o.lastFrame == 7 && o.quiet; }},
        {{"theatre", "--texture", "t.png", "--bump=b.png", "--opacity", "o.png", "--reflection",
          "r.png", "--input", "i.png", "-o", "a.png"},
         [](const RenderOptions &o) {
             return o.texture == "t.png" && o.bump == "b.png" && o.opacity == "o.png" &&
                    o.reflection == "r.png" && o.input == "i.png";
         }},
        {{"theatre", "--set", "Weight=2", "--set=Gravity force=3", "--key", "Weight=0:1,10:2",
          "-o", "a.png"},
         [](const RenderOptions &o) { return o.sets.size() == 2 && o.keys.size() == 1; }},
        {{"theatre", "--depth", "16", "--quality=LOW", "--fps", "30", "-o", "a.png"},
         [](const RenderOptions &o) { return o.bits == 16 && !o.highQuality && o.fps == FrameRate{30, 1}; }},
        {{"theatre", "--preset", "p.json", "--save-preset", "q.json", "-o", "a.png"},
         [](const RenderOptions &o) { return o.preset == "p.json" && o.savePreset == "q.json"; }},
    };
    for (const Case &c : cases) {
        const RenderOptions options = parsed("render", c.words);
        EXPECT_TRUE(c.holds(options)) << ::testing::PrintToString(c.words);
    }
    // The option depends on the command: export takes --picture, while the first case of the next
    // test expects render to refuse it.
    EXPECT_EQ(parsed("export", {"drape", "-o", "m.obj", "--picture", "p.png"}).picture, "p.png");
}

// Matching a part of the message leaves the wording around it free to change.
TEST(RenderOptions, MistakesAreUsageErrorsThatSayWhatIsWrong) {
    // Apart from its mistake a row is kept valid, usually by giving an output, so that no other
    // error is reported first. The last row lacks both variant and output, which fixes the order:
    // the missing variant is reported before the missing output.
    const std::pair<std::vector<std::string>, const char *> cases[] = {
        {{"theatre", "--picture", "p.png", "-o", "a.png"}, "unknown option --picture"},
        {{"theatre", "--quiet=yes", "-o", "a.png"}, "--quiet takes no value"},
        {{"theatre", "-o"}, "-o needs a value"},
        {{"theatre", "--frames", "9-3", "-o", "a.png"}, "ends before it starts"},
        {{"theatre", "--size", "0x10", "-o", "a.png"}, "--size width must be"},
        {{"theatre", "--depth", "12", "-o", "a.png"}, "--depth takes 8 or 16"},
        {{"theatre", "stray", "-o", "a.png"}, "unexpected argument stray"},
        {{"theatre", "--size", "10x10"}, "needs an output"},
        {{"--size", "10x10"}, "needs a variant"},
    };
    for (const auto &[words, message] : cases)
        EXPECT_THAT(usageError("render", words), HasSubstr(message));
}

TEST(OptionHelp, NamesInAColumnAndLongOnesAbove) {
    // The second row has an empty description, so it shares the line and the text of the row after
    // it.
    const OptionHelp rows[] = {
        {"-o, --output", "OUT", "the output"},
        {"--texture", "FILE", ""},
        {"--bump", "FILE", "two layers\nexplained together"},
        {"--a-rather-long-option", "VALUE", "below"},
    };
    // Descriptions start at column 25. The first row's names take 2 + 16 characters and are padded
    // with 7 spaces. The joined names need 2 + 27 and the long option 2 + 28, so both stand on a
    // line of their own with the text below, and each line of a description is indented alike.
    EXPECT_EQ(formatOptionHelp(rows),
              "  -o, --output OUT       the output\n"
              "  --texture FILE, --bump FILE\n"
              "                         two layers\n"
              "                         explained together\n"
              "  --a-rather-long-option VALUE\n"
              "                         below\n");
    // Every option the parser takes is in the help it prints.
    const std::string help = optionHelp(renderOptionTable("export"));
    for (const auto &row : renderOptionTable("export"))
        EXPECT_THAT(help, HasSubstr(std::string(row.names))) << row.names;
}
