// The real velumo program, run as a person runs it: control listings, renders of each variant,
// every bad input with its message and exit status, and nothing half-written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cmath>
#include <fstream>
#include <sstream>

#include "app/cli/AtomicFile.h"
#include "app/cli/BuiltinCodec.h"
#include "app/cli/ImageFiles.h"
#include "app/cli/JsonText.h"
#include "tests/app/support/RunVelumo.h"

#if defined(VELUMO_HAVE_OIIO)
#include <OpenImageIO/imageio.h>
#endif

using namespace velumo::cli;
using ::testing::HasSubstr;
using velumo::test::ProgramResult;
using velumo::test::runVelumo;
using velumo::test::runVelumoUnder;
using velumo::test::ScratchFolder;

namespace {

// Shared loops pass these names straight to the command line, so a control that such a loop sets,
// as Mesh size X is set by smallRender, has to exist in all three variants. Their lists are not
// alike: drape has 45 controls, the other two 47.
const char *const kVariants[] = {"theatre", "tableau", "drape"};

// A small render: a coarse mesh keeps every run well under a second.
std::vector<std::string> smallRender(const std::string &variant, const std::string &output,
                                     std::vector<std::string> more = {}) {
    // The size is what the pixel counts in the tests rest on: 96 x 54 is 5184 pixels and, at four
    // samples a pixel, 20736 samples. Change it and those thresholds move too.
    std::vector<std::string> args{"render", variant,         "--size", "96x54",
                                  "--set",  "Mesh size X=8", "--set",  "Mesh size Y=8",
                                  "-o",     output,          "--quiet"};
    // Extra arguments go after the defaults, so a case can add a second --set or an option the
    // base list lacks without rebuilding it.
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Reads a frame back through the program's own decoder. The byte view borrows from the string, so
// the string has to stay a named local that outlives the decode call.
Image readPam(const std::string &path) {
    const std::string bytes = readWholeFile(path, "image");
    return decodePam(std::as_bytes(std::span(bytes.data(), bytes.size())), path);
}

// Pixels with any cloth on them, over a transparent input.
long coveredPixels(const Image &image) {
    long count = 0;
    // Samples come four to a pixel with alpha last, so the walk starts at 3 and steps by 4: a
    // picture of two pixels looks at samples 3 and 7. Any alpha above zero counts, a faint edge as
    // much as solid cloth.
    for (size_t i = 3; i < image.rgba.size(); i += 4) count += image.rgba[i] != 0;
    return count;
}

// The unnamed stream closes at the end of the statement, so the file is complete on disk before a
// test starts velumo on it. Binary mode keeps the bytes as given on every platform.
void writeText(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A parse failure is recorded without throwing, with the first 200 characters of the text to
// identify it, and an empty Json goes back to the caller. Callers therefore check the shape before
// they index into it.
Json parsed(const std::string &text) {
    auto result = parseJson(text);
    EXPECT_TRUE(std::holds_alternative<Json>(result)) << text.substr(0, 200);
    return std::holds_alternative<Json>(result) ? std::get<Json>(result) : Json();
}

}  // namespace

TEST(VelumoParams, JsonListsTheModulesOwnControls) {
    // The index counts from 1, as the program reports it, and defaultJson is the exact text the
    // default takes when written as JSON, quotes included for a colour.
    struct Spot {
        const char *variant;
        int index;
        const char *name, *type, *defaultJson;
        int flags;
    } spots[] = {
        {"theatre", 6, "Motion speed ", "PF_Param_FIX_SLIDER", "2.5", 0},
        {"tableau", 3, "Blind rrequency", "PF_Param_POPUP", "1", 0},
        {"tableau", 6, "Motion speed", "PF_Param_FIX_SLIDER", "0", 0},
        {"theatre", 9, "Gravity force", "PF_Param_FIX_SLIDER", "9.8", 0},
        {"theatre", 11, "Wind direction XY", "PF_Param_ANGLE", "90", 0},
        {"theatre", 14, "Position", "PF_Param_POINT", "[50, 50]", 0},
        {"theatre", 20, "Check self intersection", "PF_Param_CHECKBOX", "false", 1},
        {"tableau", 20, "Check self intersection", "PF_Param_CHECKBOX", "true", 1},
        {"theatre", 23, "Diffuse", "PF_Param_COLOR", "\"#80808000\"", 1},
        {"drape", 3, "Drape fixation", "PF_Param_POPUP", "12", 0},
        {"drape", 6, "Weight", "PF_Param_FIX_SLIDER", "2.15", 0},
        {"drape", 18, "Check self intersection", "PF_Param_CHECKBOX", "true", 1},
        {"drape", 26, "Transparancy", "PF_Param_FIX_SLIDER", "0", 1},
    };
    // The lists are fetched once per variant and kept, so the spots below can mix variants without
    // starting the program again.
    std::map<std::string, Json> lists;
    for (const char *variant : kVariants) {
        ProgramResult result = runVelumo({"params", variant, "--json"});
        ASSERT_EQ(result.status, 0) << result.err;
        lists[variant] = parsed(result.out);
        ASSERT_TRUE(lists[variant].is_array());
        EXPECT_EQ(lists[variant].size(), std::string(variant) == "drape" ? 45u : 47u);
    }
    for (const Spot &spot : spots) {
        // The array counts from 0 and the control index from 1, so control 14 is read at position
        // 13. The next check confirms that the entry reports the same number itself.
        const Json &entry = lists[spot.variant].at(size_t(spot.index - 1));
        EXPECT_EQ(entry.value("index", -1), spot.index);
        EXPECT_EQ(entry.value("name", ""), spot.name) << spot.variant << " " << spot.index;
        EXPECT_EQ(entry.value("type", ""), spot.type);
        // writeJson ends its text with one character beyond the value. It is dropped so that a
        // default of 2.5 compares equal to the plain text 2.5.
        std::string shown = writeJson(entry.at("default"));
        shown.pop_back();
        EXPECT_EQ(shown, spot.defaultJson) << spot.name;
        EXPECT_EQ(entry.value("flags", -1), spot.flags) << spot.name;
        // Presence is all that is checked here, because the list mixes sliders with popups,
        // checkboxes and colours. The numbers are checked on one slider below.
        for (const char *key : {"valid_min", "valid_max", "slider_min", "slider_max", "precision"})
            EXPECT_TRUE(entry.contains(key)) << key;
    }
    // Position 14 is control 15, the one right after Position in theatre.
    const Json &scale = lists["theatre"].at(14);
    EXPECT_EQ(scale.value("valid_min", 0.0), 0.001);
    EXPECT_EQ(scale.value("slider_max", 0.0), 150);
    EXPECT_EQ(scale.value("precision", 0), 2);
    // Popup values count from 1 and the choices array from 0: the default 12 of control 3 is the
    // choice at position 11, the same label the text listing prints beside the number.
    EXPECT_EQ(lists["drape"].at(2).at("choices").at(11), "Left solid");

    ProgramResult text = runVelumo({"params", "drape"});
    EXPECT_EQ(text.status, 0);
    EXPECT_THAT(text.out, HasSubstr("\"Drape fixation\""));
    EXPECT_THAT(text.out, HasSubstr("12 (Left solid)"));
}

TEST(VelumoRender, EachVariantDrawsItsClothIntoOurOwnFormat) {
    for (const char *variant : kVariants) {
        // A new folder per variant keeps the exact list of names below free of the frames of the
        // variant before.
        ScratchFolder folder;
        ProgramResult result =
            runVelumo(smallRender(variant, folder / "f.####.pam", {"--frames", "0-2"}));
        ASSERT_EQ(result.status, 0) << variant << ": " << result.err;
        EXPECT_EQ(result.err, "") << "no progress line when standard error is not a terminal";
        // Four marks in the pattern give four digits. The list includes hidden names, so a
        // temporary left behind would fail this as well as a missing frame.
        EXPECT_EQ(folder.names(),
                  (std::vector<std::string>{"f.0000.pam", "f.0001.pam", "f.0002.pam"}));
        const Image frame = readPam(folder / "f.0002.pam");
        EXPECT_EQ(frame.width, 96);
        EXPECT_EQ(frame.height, 54);
        const long covered = coveredPixels(frame);
        // A tenth of 5184 pixels is 518, so an empty frame or a few stray pixels cannot pass as
        // cloth.
        EXPECT_GT(covered, 96 * 54 / 10) << variant << ": the cloth should cover part of the frame";
    }
}

TEST(VelumoRender, BadInputEndsInAClearErrorWithNothingWritten) {
    ScratchFolder folder;
    // The value after Weight is missing, so the parser stops at the closing brace, which is the
    // 43rd character of the line. The expected message below names that column, so editing this
    // text means counting again.
    writeText(folder / "broken.json", "{\"velumo_preset\": 1, \"values\": {\"Weight\": }");
    // The header promises 10 x 10 pixels of 4 bytes, 400 in all, and two bytes follow.
    writeText(folder / "garbage.pam", "P7\nWIDTH 10\nHEIGHT 10\nDEPTH 4\nMAXVAL 255\nENDHDR\nxx");
    // An ordinary file whose name the last case uses as a folder, which makes creating the output
    // folder fail whatever rights the test runs with.
    writeText(folder / "a-file", "");
    // The folder in this path does not exist yet, so a run that got as far as writing would first
    // have to create it.
    const std::string out = folder / "out/f.####.pam";
    // The status tells the kinds of failure apart: 2 for a command line that makes no sense, 3 for
    // an input file that is absent or cannot be read, 4 for an output that cannot be written.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *message;
    } cases[] = {
        {{"render", "theater", "-o", out}, 2, "unknown variant \"theater\"; did you mean theatre?"},
        {{"render", "drape", "--speed", "3", "-o", out}, 2, "unknown option --speed"},
        {{"render", "drape"}, 2, "needs an output"},
        {{"frobnicate"}, 2, "unknown command frobnicate"},
        {smallRender("theatre", out, {"--set", "Foldng speed=3"}), 2,
         "no control \"Foldng speed\" in theatre; did you mean \"Folding speed\"?"},
        {smallRender("drape", out, {"--set", "Motion speed=3"}), 2,
         "no control \"Motion speed\" in drape"},
        {smallRender("theatre", out, {"--set", "Mesh size X=1001"}), 2, "takes 2 to 1000"},
        {smallRender("theatre", out, {"--set", "Transparancy=-1"}), 2, "takes 0 to 100"},
        {smallRender("theatre", out, {"--key", "Folding speed=0:1,x:2"}), 2, "malformed keyframe"},
        {smallRender("theatre", out, {"--key", "Glass=0:on,3:off"}), 2, "cannot be animated"},
        {smallRender("theatre", out, {"--frames", "5-2"}), 2, "ends before it starts"},
        {smallRender("theatre", out, {"--depth", "12"}), 2, "--depth takes 8 or 16"},
        {smallRender("theatre", folder / "one.pam", {"--frames", "0-1"}), 2,
         "needs a frame number field"},
        {smallRender("theatre", folder / "f.bmp"), 2, "unknown output type"},
        {smallRender("theatre", out, {"--preset", folder / "none.json"}), 3,
         "none.json does not exist"},
        {smallRender("theatre", out, {"--preset", folder / "broken.json"}), 3,
         "broken.json: line 1, column 43: syntax error while parsing value"},
        {smallRender("theatre", out, {"--input", folder / "none.pam"}), 3,
         "none.pam does not exist"},
        {smallRender("theatre", out, {"--input", folder / "garbage.pam"}), 3,
         "garbage.pam: the PAM image is cut short"},
        {smallRender("theatre", out, {"--texture", folder / "t.####.pam"}), 3, "has no files"},
        {smallRender("theatre", folder / "a-file/f.####.pam"), 4,
         "cannot create the output folder"},
    };
    // The cases share one folder, and its names are compared after each run rather than once at
    // the end, so a stray file is blamed on the command that wrote it.
    for (const Case &c : cases) {
        ProgramResult result = runVelumo(c.args);
        std::string shown;
        for (const auto &a : c.args) shown += a + " ";
        EXPECT_EQ(result.status, c.status) << shown << "\n" << result.err;
        EXPECT_THAT(result.err, HasSubstr(c.message)) << shown;
        EXPECT_THAT(result.err, HasSubstr("velumo")) << shown;
        EXPECT_EQ(folder.names(),
                  (std::vector<std::string>{"a-file", "broken.json", "garbage.pam"}))
            << shown << ": nothing may be written";
    }
}

TEST(VelumoRender, KeyframesAndPresetsReachThePicture) {
    ScratchFolder folder;
    // Adds the same frame and preview setting to each run, so two pictures can differ only through
    // the arguments named at the call. The folder is shared because one run saves the preset that
    // a later one loads.
    auto render = [&](const std::string &name, std::vector<std::string> more) {
        more.insert(more.end(), {"--frame", "3", "--set", "Time dependent preview=on"});
        ProgramResult result = runVelumo(smallRender("theatre", folder / name, more));
        EXPECT_EQ(result.status, 0) << name << ": " << result.err;
        return readPam(folder / name).rgba;
    };
    // The reference: the speed is a plain 0, with no keys at all.
    const auto still = render("still.pam", {"--set", "Folding speed=0"});
    const auto keyed =
        render("keyed.pam", {"--key", "Folding speed=0:0,2:8", "--save-preset", folder / "p.json"});
    // Keys that stay at 0 must give the same samples as the plain 0. Without this, the difference
    // seen above could come from merely having keys and not from their values.
    const auto heldFlat = render("flat.pam", {"--key", "Folding speed=0:0,2:0"});
    EXPECT_NE(keyed, still) << "the keys must change the pre-roll";
    EXPECT_EQ(heldFlat, still) << "keys of one value are that value";
    // Has to come after the keyed run, which writes p.json. The keys are not repeated on this
    // command line, so they can reach the picture only through the preset.
    const auto fromPreset = render("preset.pam", {"--preset", folder / "p.json"});
    EXPECT_EQ(fromPreset, keyed) << "a saved preset renders the same picture";
}

namespace {

// The parts of an exported mesh that the tests compare. Face indices stay 1-based as in the file,
// while the first vertex of an object is a 0-based position in v, so one has to be subtracted
// before a face index is used on v.
struct ObjRead {
    struct Vertex {
        float x, y, z;
    };
    std::vector<Vertex> v;
    std::vector<std::array<float, 2>> vt;
    // A count is enough: the tests check that there are as many normals as vertices, not where
    // they point.
    size_t normals = 0;
    std::vector<std::array<int, 3>> faces;  // 1-based
    // Each object's name and the index of its first vertex.
    std::vector<std::pair<std::string, size_t>> objects;
};

// Sorts lines by their first word and passes over words it does not know. A file that cannot be
// opened yields an empty mesh and no error, so callers must assert the sizes before relying on
// loops over it.
ObjRead readObj(const std::filesystem::path &file) {
    ObjRead obj;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        if (tag == "o") {
            std::string name;
            words >> name;
            // The object line comes before its vertices, so the count so far is the position of
            // its first one: 0 for the first sheet and 30 for the second when a sheet has 30
            // nodes.
            obj.objects.emplace_back(name, obj.v.size());
        } else if (tag == "v") {
            ObjRead::Vertex vertex{};
            words >> vertex.x >> vertex.y >> vertex.z;
            obj.v.push_back(vertex);
        } else if (tag == "vt") {
            std::array<float, 2> uv{};
            words >> uv[0] >> uv[1];
            obj.vt.push_back(uv);
        } else if (tag == "vn") {
            ++obj.normals;
        } else if (tag == "f") {
            std::array<int, 3> face{};
            for (int &index : face) {
                std::string corner;
                words >> corner;
                // The conversion stops at the first slash, so 12/12/12 gives 12. The corner is
                // then rebuilt from that number to prove that position, texture coordinate and
                // normal share one index. A missing corner makes the conversion throw, which fails
                // the test.
                index = std::stoi(corner);
                EXPECT_EQ(corner, std::to_string(index) + "/" + std::to_string(index) + "/" +
                                      std::to_string(index));
                EXPECT_GE(index, 1);
            }
            obj.faces.push_back(face);
        }
    }
    return obj;
}

}  // namespace

TEST(VelumoExport, TheMeshIsTheOneThePictureShows) {
    ScratchFolder folder;
    // The texture is made with the program's own encoder, so the test needs no picture file beside
    // it.
    std::vector<std::byte> texture = encodePam(Image(8, 8), 8);
    std::ofstream(folder / "tex.pam", std::ios::binary)
        .write(reinterpret_cast<const char *>(texture.data()), std::streamsize(texture.size()));
    // These must match the --size argument below, because the projection back to pixels is
    // computed from them.
    const int width = 160, height = 90;
    // Mesh and picture come out of one run, so both show the same state of the cloth and can be
    // laid over each other.
    ProgramResult result = runVelumo({"export", "theatre", "--size", "160x90", "--frames", "0-2",
                                      "--set", "Mesh size X=8", "--set", "Mesh size Y=6", "--set",
                                      "Rotation Y=30", "--texture", folder / "tex.pam", "-o",
                                      folder / "m.####.obj", "--picture", folder / "p.#.pam"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{"m.0000.obj", "m.0001.obj", "m.0002.obj", "p.0.pam",
                                        "p.1.pam", "p.2.pam", "tex.pam"}));

    // The last of the three frames, so the cloth has had time to move and a mesh taken from the
    // first frame would be the wrong one.
    const ObjRead obj = readObj(folder / "m.0002.obj");
    const auto &v = obj.v;
    const auto &faces = obj.faces;
    // Two sheets of 8 x 6 nodes, textured, so every vertex has its texture coordinate and normal.
    ASSERT_GE(v.size(), 96u);
    // Faces use one index for position, texture coordinate and normal, so the three counts must
    // agree or an index valid for one would run past another.
    EXPECT_EQ(obj.vt.size(), v.size());
    EXPECT_EQ(obj.normals, v.size());
    // With no faces the loops below would have nothing to check and would pass.
    ASSERT_FALSE(faces.empty());
    // Indices start at 1, so one equal to the vertex count is the last valid one.
    for (const auto &face : faces)
        for (int index : face) EXPECT_LE(size_t(index), v.size());

    // Back from the file's units (the frame one unit high, y up, centred at the origin) into
    // Vexel3D's parallel camera: a point drawn at the centre pixel plus its x and y in pixels.
    const Image picture = readPam(folder / "p.2.pam");
    // Both axes scale by the height because the frame is one unit high, and y is subtracted
    // because pixel rows grow downwards. The point 0.5, 0.5 lands at 80 + 45 = 125 across and 45 -
    // 45 = 0 down, on the top edge.
    auto project = [&](const ObjRead::Vertex &p) {
        return std::pair{width / 2.0f + p.x * height, height / 2.0f - p.y * height};
    };
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const auto &p : v) {
        auto [x, y] = project(p);
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    int centroidsInside = 0, centroidsCovered = 0;
    // The centroid is the mean of the three projected corners. It lies inside its triangle, so the
    // picture should have cloth at that pixel.
    for (const auto &face : faces) {
        float cx = 0, cy = 0;
        for (int index : face) {
            auto [x, y] = project(v[size_t(index - 1)]);
            cx += x / 3, cy += y / 3;
        }
        // Cloth may hang outside the frame, where there is no pixel to look up. The test is made
        // before the conversion to int, which would turn -0.5 into column 0 and count it as
        // inside.
        if (cx < 0 || cy < 0 || cx >= width || cy >= height) continue;
        ++centroidsInside;
        centroidsCovered += picture.pixel(int(cx), int(cy))[3] != 0;
    }
    // Keeps the share below meaningful: with no centroid inside the frame, 0 of 0 would pass.
    EXPECT_GT(centroidsInside, 10);
    // Integer arithmetic: of 40 centroids inside, 38 must be covered.
    EXPECT_GE(centroidsCovered, centroidsInside * 95 / 100) << "the cloth is where the mesh says";
    // The other direction: the centroids show that the picture has cloth where the mesh is, this
    // shows that it has none beyond the bounds of the mesh. Two pixels are allowed on each side.
    long strayPixels = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x < minX - 2 || x > maxX + 2 || y < minY - 2 || y > maxY + 2)
                strayPixels += picture.pixel(x, y)[3] != 0;
    EXPECT_EQ(strayPixels, 0) << "nothing is drawn outside the mesh";
    // The limit is 192 pixels. Coordinates exported in pixels rather than frame units would be
    // multiplied by 90 once more and go far past it.
    EXPECT_LT(maxX - minX, width * 1.2f) << "the mesh is in pixels of this frame";
}

TEST(VelumoExport, MeshesAreYUpNamedPerSheetAndScaled) {
    // The sheet names stand in the order the file must list them, since they are compared by
    // position.
    struct Case {
        const char *variant;
        std::vector<std::string> sheets;
    };
    for (const Case &c : {Case{"theatre", {"left_curtain", "right_curtain"}},
                          Case{"tableau", {"tableau"}}}) {
        ScratchFolder folder;
        // Exports frame 4 of a grid of 6 by 5 nodes and reads it back. The name keeps the exports
        // of one variant apart in their shared folder.
        auto exportFrame = [&](const std::string &name, std::vector<std::string> more) {
            std::vector<std::string> args = {"export", c.variant, "--size", "160x90", "--frame",
                                             "4", "--set", "Mesh size X=6", "--set",
                                             "Mesh size Y=5", "-o", folder / (name + ".#.obj")};
            args.insert(args.end(), more.begin(), more.end());
            ProgramResult result = runVelumo(args);
            EXPECT_EQ(result.status, 0) << c.variant << ": " << result.err;
            return readObj(folder / (name + ".4.obj"));
        };
        const ObjRead unit = exportFrame("unit", {});
        const ObjRead twice = exportFrame("twice", {"--scale", "2"});
        // These sizes are asserted, not merely expected, because the loop below indexes by sheet
        // and node without further checks.
        ASSERT_EQ(unit.objects.size(), c.sheets.size()) << c.variant;
        const size_t perSheet = 6 * 5;
        // The exact count, 30 for one sheet and 60 for two, means that neighbouring triangles
        // share their nodes instead of repeating them.
        ASSERT_EQ(unit.v.size(), perSheet * c.sheets.size()) << c.variant;
        for (size_t s = 0; s < c.sheets.size(); ++s) {
            EXPECT_EQ(unit.objects[s].first, c.sheets[s]);
            EXPECT_EQ(unit.objects[s].second, s * perSheet);
            // The top hem is the grid's last row: the highest of the sheet, at the frame's top.
            float hem = -1e9f, rest = -1e9f;
            for (size_t k = 0; k < perSheet; ++k) {
                // Nodes run row by row, six to a row, so of 30 the nodes 24 to 29 are the last
                // row. The reference picks which of the two maxima this node may raise.
                float &highest = k >= perSheet - 6 ? hem : rest;
                highest = std::max(highest, unit.v[s * perSheet + k].y);
            }
            EXPECT_GT(hem, rest) << c.variant << " " << c.sheets[s] << ": y is up";
            // Centred and one unit high, the frame has its top at 0.5. The tolerance of 0.05 is
            // 4.5 pixels of the 90.
            EXPECT_NEAR(hem, 0.5f, 0.05f) << "the frame is one unit high, centred";
        }
        if (c.sheets.size() == 2) {
            // Compares the first node of one sheet with the first node of the other, the same
            // place in both grids.
            EXPECT_LT(unit.v[0].x, unit.v[perSheet].x) << "the left curtain comes first";
        }
        // Without --texture the grid's coordinates are still written, one per vertex.
        ASSERT_EQ(unit.vt.size(), unit.v.size());
        // The first and last nodes are opposite corners of the grid, so equal coordinates there
        // would mean placeholders rather than a real mapping.
        EXPECT_NE(unit.vt.front(), unit.vt.back());
        for (const auto &face : unit.faces)
            for (int index : face) EXPECT_LE(size_t(index), unit.v.size());
        ASSERT_EQ(twice.v.size(), unit.v.size());
        // Scaling multiplies all three axes about the origin with no shift, so doubling holds node
        // by node. It also shows that both exports keep the nodes in the same order.
        for (size_t k = 0; k < unit.v.size(); ++k) {
            EXPECT_NEAR(twice.v[k].x, 2 * unit.v[k].x, 1e-5f);
            EXPECT_NEAR(twice.v[k].y, 2 * unit.v[k].y, 1e-5f);
            EXPECT_NEAR(twice.v[k].z, 2 * unit.v[k].z, 1e-5f);
        }
        // The scale must not touch how triangles are joined or the order of their corners, which
        // decides the side they face.
        EXPECT_EQ(twice.faces, unit.faces);
        // A scale of 0 would collapse the mesh into a point, so it is refused as a bad argument.
        EXPECT_EQ(runVelumo({"export", c.variant, "--scale", "0", "-o", folder / "z.#.obj"}).status,
                  2);
    }
}

#if !defined(_WIN32)

TEST(VelumoRender, PngAndSixteenBitTiffReadBackWithOpenImageIO) {
    for (const char *variant : kVariants) {
        ScratchFolder folder;
        ASSERT_EQ(runVelumo(smallRender(variant, folder / "a.##.png", {"--frames", "1-2"})).status,
                  0);
        ASSERT_EQ(runVelumo(smallRender(variant, folder / "b.##.tif",
                                        {"--frames", "1-2", "--depth", "16"}))
                      .status,
                  0);
        for (const auto &[name, format] : {std::pair{"a.02.png", OIIO::TypeDesc::UINT8},
                                           std::pair{"b.02.tif", OIIO::TypeDesc::UINT16}}) {
            // Opened directly with the library and not through loadImage, to see the size and
            // sample type the file itself declares.
            auto in = OIIO::ImageInput::open(folder / name);
            ASSERT_TRUE(in) << name;
            EXPECT_EQ(in->spec().width, 96);
            EXPECT_EQ(in->spec().height, 54);
            EXPECT_EQ(in->spec().nchannels, 4);
            EXPECT_EQ(in->spec().format, format) << name;
        }
        // The same frame at both depths: the 16-bit world may only be finer, never different.
        const Image eight = loadImage(folder / "a.02.png"),
                    sixteen = loadImage(folder / "b.02.tif");
        ASSERT_EQ(eight.rgba.size(), sixteen.rgba.size());
        // Samples are compared on the 16-bit scale, where one 8-bit step is 257 because 255 x 257
        // is 65535. A sample counts as far when it is more than three such steps, 771, away.
        long far = 0;
        for (size_t i = 0; i < eight.rgba.size(); ++i)
            far += std::abs(int(eight.rgba[i]) - int(sixteen.rgba[i])) > 3 * 257;
        // One sample in a hundred is 207 of the 20736, so fewer than that may be far apart.
        EXPECT_LT(far, long(eight.rgba.size() / 100)) << variant;
        EXPECT_GT(coveredPixels(sixteen), 96 * 54 / 10) << variant;
    }
}

TEST(VelumoRender, ExrIsHalfFloatAndJpegIsEightBitColour) {
    ScratchFolder folder;
    ASSERT_EQ(runVelumo(smallRender("tableau", folder / "a.exr", {"--depth", "16"})).status, 0);
    ASSERT_EQ(runVelumo(smallRender("tableau", folder / "a.jpg")).status, 0);
    // The 16-bit TIFF of the same frame is the reference that the EXR is measured against below.
    ASSERT_EQ(runVelumo(smallRender("tableau", folder / "a.tif", {"--depth", "16"})).status, 0);
    auto exr = OIIO::ImageInput::open(folder / "a.exr");
    auto jpg = OIIO::ImageInput::open(folder / "a.jpg");
    // Both must have opened before their specs are read through the pointers.
    ASSERT_TRUE(exr && jpg);
    EXPECT_EQ(exr->spec().format, OIIO::TypeDesc::HALF);
    EXPECT_EQ(exr->spec().nchannels, 4);
    EXPECT_EQ(jpg->spec().format, OIIO::TypeDesc::UINT8);
    // JPEG has no alpha channel, so three channels remain of the four.
    EXPECT_EQ(jpg->spec().nchannels, 3);
    // Half floats hold the 16-bit frame to better than one 8-bit step.
    const Image half = loadImage(folder / "a.exr"), sixteen = loadImage(folder / "a.tif");
    ASSERT_EQ(half.rgba.size(), sixteen.rgba.size());
    // The worst single sample decides. Just below 1.0 neighbouring half floats are 1/2048 apart,
    // about 32 on the 16-bit scale, so staying under 257 leaves ample room.
    int worst = 0;
    for (size_t i = 0; i < half.rgba.size(); ++i)
        worst = std::max(worst, std::abs(int(half.rgba[i]) - int(sixteen.rgba[i])));
    EXPECT_LT(worst, 257);
}

TEST(VelumoRender, VideoOutAndInThroughFfmpeg) {
    ScratchFolder folder;
    // Makes the movie of five frames that the later renders in this test read, so it has to come
    // first.
    ASSERT_EQ(runVelumo(smallRender("theatre", folder / "c.mp4", {"--frames", "0-4"})).status, 0);
    ASSERT_EQ(
        runVelumo(smallRender("drape", folder / "d.mov", {"--frames", "0-2", "--depth", "16"}))
            .status,
        0);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"c.mp4", "d.mov"}));
    // The mp4 as the input layer of another render: its frames are read in order.
    ProgramResult reuse = runVelumo(smallRender("tableau", folder / "e.#.pam",
                                                {"--frames", "0-4", "--input", folder / "c.mp4"}));
    EXPECT_EQ(reuse.status, 0) << reuse.err;
    // The fifth output frame needs the fifth movie frame, so it shows that the input was read to
    // its end.
    const Image last = readPam(folder / "e.4.pam");
    // Nine tenths of 5184 is 4665 pixels. Cloth alone could leave gaps, but a movie has no
    // transparency to show through them.
    EXPECT_GT(coveredPixels(last), 96 * 54 * 9 / 10) << "an opaque input stays opaque";
    ProgramResult past = runVelumo(smallRender("tableau", folder / "g.#.pam",
                                               {"--frames", "4-5", "--input", folder / "c.mp4"}));
    // Frame 4 exists in the movie and frame 5 does not. The whole range is refused as a bad
    // argument, and the list of names below shows that not even frame 4 was written.
    EXPECT_EQ(past.status, 2);
    EXPECT_THAT(past.err, HasSubstr("it has 5 frames (0-4)"));
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{"c.mp4", "d.mov", "e.0.pam", "e.1.pam", "e.2.pam",
                                        "e.3.pam", "e.4.pam"}))
        << "refused before any frame is drawn";
    // The name says video and the content is not, so this is an unreadable input with status 3,
    // unlike the range past the end above, which is status 2.
    writeText(folder / "junk.mp4", "not a video at all");
    ProgramResult junk =
        runVelumo(smallRender("tableau", folder / "h.pam", {"--input", folder / "junk.mp4"}));
    EXPECT_EQ(junk.status, 3);
    EXPECT_THAT(junk.err, HasSubstr("junk.mp4: not a readable video"));
}

// The summary counts the frames written, not the span they lie in.
TEST(VelumoDemo, ItsSummaryCountsTheFramesOfAList) {
    ScratchFolder folder;
    // Frames 0 and 3 span four numbers but only two are drawn, so a summary computed from the ends
    // would say 4.
    ProgramResult listed = runVelumo({"demo", "--frames", "0,3", "-o", folder / "d.#.png"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_THAT(listed.err, HasSubstr("(2 frames, 1280x720, 25 fps)"));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"d.0.png", "d.3.png"}));
}

TEST(VelumoDemo, RendersTheExampleToVideoOrSaysWhyNot) {
    ScratchFolder folder;
    ProgramResult video = runVelumo({"demo", "--frames", "0-4", "-o", folder / "demo.mp4"});
    ASSERT_EQ(video.status, 0) << video.err;
    EXPECT_THAT(video.err,
                HasSubstr("wrote " + (folder / "demo.mp4") + " (5 frames, 1280x720, 25 fps)"));
    // The wrapper gets velumo's path as $1 and the file as $2; only ffprobe runs.
    ProgramResult probe =
        runVelumoUnder({"/bin/sh", "-c",
                        "ffprobe -v error -count_frames -show_entries "
                        "stream=codec_name,width,height,nb_read_frames -of csv=p=0 \"$2\"",
                        "probe"},
                       {folder / "demo.mp4"});
    // The fields are codec, width, height and frames. The last is counted by decoding the stream,
    // so it shows that five frames can really be read and not what a header claims.
    EXPECT_THAT(probe.out, HasSubstr("h264,1280,720,5"));

    // Without an encoder on PATH the demo still renders, to a PNG sequence, and says so.
    ProgramResult stills = runVelumo({"demo", "--frames", "0-1", "-o", folder / "plain.mp4"},
                                     {"PATH=/nonexistent"}, true);
    ASSERT_EQ(stills.status, 0) << stills.err;
    EXPECT_THAT(stills.err, HasSubstr("no H.264 encoder found"));
    // The movie name without its extension becomes a folder holding the numbered stills.
    EXPECT_EQ(folder.names("plain"), (std::vector<std::string>{"demo.0000.png", "demo.0001.png"}));
    const Image first = loadImage(folder / "plain/demo.0000.png");
    EXPECT_EQ(first.width, 1280);
    EXPECT_EQ(first.height, 720);
    // The L makes the product a long, the type coveredPixels returns. All 921600 pixels must have
    // some alpha.
    EXPECT_EQ(coveredPixels(first), 1280L * 720) << "the stage backdrop is opaque";
}

// A range that starts late shows the shot as a whole render would: its first frame is not a cloth
// just placed, and the frames after it follow on, the same bit for bit.
TEST(VelumoRender, ARangeThatStartsLateMatchesTheWholeRender) {
    ScratchFolder folder;
    // Both renders share everything but the file name and the frame range, so a difference between
    // them can come only from where the range starts.
    auto args = [&](const std::string &name, const std::string &frames) {
        return smallRender("theatre", folder / (name + ".####.pam"), {"--frames", frames});
    };
    ProgramResult whole = runVelumo(args("whole", "0-30"));
    ASSERT_EQ(whole.status, 0) << whole.err;
    ProgramResult late = runVelumo(args("late", "29-30"));
    ASSERT_EQ(late.status, 0) << late.err;
    // Frame 0 of the whole render is the cloth as first placed, the picture a late start would
    // wrongly begin with if the earlier motion were skipped.
    const std::string placed = readWholeFile(folder / "whole.0000.pam", "image");
    for (const char *frame : {"0029", "0030"}) {
        const std::string expected = readWholeFile(folder / ("whole." + std::string(frame) + ".pam"), "image");
        // Without this the comparison below would prove nothing: a cloth that never moved would
        // match at any frame.
        EXPECT_NE(expected, placed) << "the cloth moves by frame " << frame;
        // Whole files are compared, header and samples, so the frames before the range must be
        // simulated by the same steps as in a full render.
        EXPECT_EQ(readWholeFile(folder / ("late." + std::string(frame) + ".pam"), "image"), expected)
            << "frame " << frame;
    }
}

namespace {

// A wrapper that starts velumo and sends it `signal` once `folder` lists a name ending in
// `suffix` (hidden names too when `hidden`): a fixed wait would race a slow machine. It then
// reports how velumo ended.
std::vector<std::string> signalOnceListed(int signal, const ScratchFolder &folder,
                                          const std::string &suffix, bool hidden) {
    // The shell gets velumo's path as $0 and its arguments as $@, and starts it in the background.
    // It looks up to 600 times with 0.05 s between, at least 30 s, and sends the signal even if
    // the name never shows. Waiting on the process hands on its status, which is 128 plus the
    // signal number when a signal ended it.
    return {"/bin/sh", "-c",
            "\"$0\" \"$@\" & pid=$!; i=0; while [ $i -lt 600 ] && ! ls " +
                std::string(hidden ? "-A " : "") + "'" + folder.path().string() +
                "' | grep -q '" + suffix + "$'; do sleep 0.05; i=$((i+1)); done; sleep 0.3; kill -" +
                std::to_string(signal) + " $pid; wait $pid; exit $?"};
}

// The encoder's temporary movie is there.
std::vector<std::string> signalOnceEncoding(int signal, const ScratchFolder &folder) {
    // The temporary's name starts with a dot, which a plain ls leaves out, so the hidden names
    // have to be listed. It keeps the mp4 ending, which is what the suffix matches.
    return signalOnceListed(signal, folder, "mp4", true);
}

}  // namespace

TEST(VelumoRender, AStoppedRenderLeavesNoHalfFile) {
    // Stopped mid-video: the encoder's temporary file must go with it, whether the render was
    // stopped or its terminal hung up.
    for (const int signal : {SIGTERM, SIGHUP}) {
        ScratchFolder folder;
        // The range of 100001 frames is there so that the render is still running when the signal
        // arrives.
        ProgramResult result =
            runVelumoUnder(signalOnceEncoding(signal, folder),
                           {"render", "theatre", "--size", "320x180", "--frames", "0-100000", "-o",
                            folder / "long.mp4"});
        // That is 143 for SIGTERM and 129 for SIGHUP.
        EXPECT_EQ(result.status, 128 + signal) << result.err;
        EXPECT_EQ(folder.names(), std::vector<std::string>{}) << "signal " << signal;
    }
}

// A killed process runs no clean-up, so its hidden temporary stays until the next run into that
// folder, which removes the temporaries of processes that no longer exist and no others.
TEST(VelumoRender, TheNextRunRemovesTheTemporariesOfKilledRuns) {
    ScratchFolder folder;
    // SIGKILL cannot be caught, so velumo gets no chance to remove the temporary this test needs
    // left behind.
    ProgramResult killed = runVelumoUnder(
        signalOnceEncoding(SIGKILL, folder),
        {"render", "theatre", "--size", "320x180", "--frames", "0-100000", "-o", folder / "long.mp4",
         "--quiet"});
    ASSERT_EQ(killed.status, 128 + 9) << killed.err;
    const std::vector<std::string> left = folder.names();
    // Later steps take the name apart, so there must be exactly one file and, as checked next, a
    // hidden one.
    ASSERT_EQ(left.size(), 1u) << "the killed encoder's temporary";
    const std::string stale = left[0];
    ASSERT_EQ(stale.front(), '.');
    // The same dead process's number, but written by another machine sharing the folder, and a
    // temporary of this live test process: neither may go.
    const std::string owner = stale.substr(0, stale.rfind('-', stale.rfind('-') - 1));
    // The owner part was cut before the second hyphen from the end, so the tail keeps the last two
    // fields: a name ending in -123-0.mp4 would keep just that. Counting from the end still works
    // when a machine name has hyphens of its own.
    const std::string elsewhere = ".long.velumo-elsewhere" + stale.substr(owner.size());
    writeText(folder / elsewhere, "another machine's");
    // Must stay alive until the names are compared, since it stands for an output still being
    // written. Declared after the folder, it is destroyed before it.
    const PendingFile live(folder / "mine.png");
    writeText(live.temporaryPath().string(), "a live process's");

    // Another variant, file name and format than the killed run, so the clean-up has to go by the
    // folder and not by the output being written.
    ProgramResult next = runVelumo(smallRender("drape", folder / "next.pam"));
    ASSERT_EQ(next.status, 0) << next.err;
    std::vector<std::string> expected{elsewhere, live.temporaryPath().filename().string(),
                                      "next.pam"};
    // The names are compared as a sorted list, and the temporary's name is known only at run time,
    // so the expected list is sorted here too.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder.names(), expected);
}

// A killed process runs no clean-up at all: every frame file under its final name must still be
// whole, because it only gets that name once it is complete. Hidden temporaries may stay.
TEST(VelumoRender, AKilledRenderLeavesOnlyWholeFrames) {
    ScratchFolder folder;
    // Killed once the first frame has its final name.
    ProgramResult result = runVelumoUnder(
        signalOnceListed(SIGKILL, folder, "png", false), {"render", "theatre", "--size", "640x360", "--frames", "0-100000", "--depth", "16",
                "-o", folder / "f.#####.png", "--quiet"});
    // 128 + 9 is a process ended by SIGKILL; any other status would mean that the render ended by
    // itself or failed first.
    EXPECT_EQ(result.status, 128 + 9) << result.err;
    int whole = 0;
    for (const std::string &name : folder.names()) {
        // Hidden names are unfinished temporaries, which a killed run may leave, so they are not
        // held to the rule for final names.
        if (name.front() == '.') continue;
        const Image frame = loadImage(folder / name);  // throws on a truncated file
        EXPECT_EQ(frame.width, 640) << name;
        EXPECT_EQ(frame.height, 360) << name;
        ++whole;
    }
    // If no frame had its final name, the loop above would have checked nothing and still passed.
    EXPECT_GT(whole, 0) << "the render ran long enough to finish frames";
}

TEST(VelumoRender, AFullDiskIsAnOutputErrorThatLeavesNoHalfFile) {
    ScratchFolder folder;
    // A file size limit stands in for a full disk: writes past it fail with EFBIG. A 16-bit
    // 96x54 frame is 41 kB, twice the limit.
    const std::vector<std::string> shell{"/bin/sh", "-c",
                                         "trap '' XFSZ; ulimit -f 40; exec \"$0\" \"$@\""};
    // Ignoring XFSZ carries over the exec, so going past the limit makes the write fail with an
    // error that velumo can report. With the signal's default action the process would be killed
    // instead.
    ProgramResult result = runVelumoUnder(
        shell, smallRender("drape", folder / "f.#.pam", {"--frames", "0-3", "--depth", "16"}));
    EXPECT_EQ(result.status, 4) << result.err;
    // The first frame already exceeds the limit, so the message names frame 0, by its final path
    // and not that of a temporary.
    EXPECT_THAT(result.err, HasSubstr("cannot write " + (folder / "f.0.pam")));
    EXPECT_THAT(result.err, HasSubstr("disk full or size limit"));
    EXPECT_EQ(folder.names(), std::vector<std::string>{}) << "no temporary and no half frame";
}

#endif
